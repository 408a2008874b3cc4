/*
 * Checks reading text from the File Box: tests put raw bytes on disk under `box`, then call `read`
 * with a relative path, an offset and a limit. A success is a JSON object with the slice and the
 * position to continue from, and a refusal is an exact error string. Offsets, limits and totals
 * count Unicode characters, while the size cap counts bytes. Several cases break two rules at
 * once, so they also fix the order in which the checks run.
 */
#include "files_box_fixture.h"

namespace zantro::files_box::testing {
namespace {

const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600, four bytes, one character

std::string repeat(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

TEST_F(ZantroFilesBox, ReadsSlicesCountedInCharacters) {
    write_file(box / "long.txt", std::string(30000, 'x'));
    auto first = read("long.txt", 0, 12000);
    // The text after << is built only when the assertion fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ((*first)["path"], "long.txt");
    EXPECT_EQ((*first)["text"].get<std::string>().size(), 12000u);
    EXPECT_EQ((*first)["offset"], 0);
    EXPECT_EQ((*first)["nextOffset"], 12000);
    EXPECT_EQ((*first)["totalCharacters"], 30000);

    // 24000 + 12000 goes past the end at 30000, so the slice is cut to the 6000 characters left
    // and a null nextOffset marks the end.
    auto last = read("long.txt", 24000, 12000);
    ASSERT_TRUE(last);
    EXPECT_EQ((*last)["text"].get<std::string>().size(), 6000u);
    EXPECT_TRUE((*last)["nextOffset"].is_null());

    // 10000 + 20000 lands exactly on the end, which must also give null rather than 30000, or a
    // caller would fetch one more empty slice.
    auto exact_end = read("long.txt", 10000, 20000);
    ASSERT_TRUE(exact_end);
    EXPECT_TRUE((*exact_end)["nextOffset"].is_null());

    // An offset equal to the length is still valid and gives empty text. The refusal starts one
    // later, at 30001.
    auto at_end = read("long.txt", 30000, 5);
    ASSERT_TRUE(at_end);
    EXPECT_EQ((*at_end)["text"], "");

    auto huge = read("long.txt", 29999, 20000);
    ASSERT_TRUE(huge);
    EXPECT_EQ((*huge)["text"], "x");

    auto past = read("long.txt", 30001, 5);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error(), "Read offset exceeds file length.");
}

TEST_F(ZantroFilesBox, LimitMustBeOneToTwentyThousand) {
    write_file(box / "a.txt", "abc");
    // These are the nearest values outside the inclusive range 1 to 20000. The file has only three
    // characters, so the limit alone causes the refusal.
    for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{20001}}) {
        auto refused = read("a.txt", 0, limit);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "Read between 1 and 20,000 characters at a time.");
    }
    EXPECT_TRUE(read("a.txt", 0, 20000));
    // The sum of offset and limit saturates.
    auto far = read("a.txt", UINT64_MAX, 20000);
    // With wrapping arithmetic the sum would be 19999, an end that lies before the offset.
    ASSERT_FALSE(far);
    EXPECT_EQ(far.error(), "Read offset exceeds file length.");
}

TEST_F(ZantroFilesBox, EmojiAreOneCharacterAndSlicesNeverSplitThem) {
    write_file(box / "emoji.txt", "ab" + repeat(kGrin, 10));
    // The file holds 42 bytes, 2 letters plus 10 emoji of 4 bytes, but counts as 2 + 10 = 12
    // characters.
    auto all = read("emoji.txt", 0, 100);
    ASSERT_TRUE(all);
    EXPECT_EQ((*all)["totalCharacters"], 12);

    // The slice boundary falls right after the first emoji.
    auto head = read("emoji.txt", 0, 3);
    ASSERT_TRUE(head);
    EXPECT_EQ((*head)["text"], "ab" + kGrin);
    EXPECT_EQ((*head)["nextOffset"], 3);
    // Continuing from the nextOffset of the previous slice must neither skip nor repeat a
    // character: offset 3 with limit 2 covers characters 3 and 4.
    auto middle = read("emoji.txt", 3, 2);
    ASSERT_TRUE(middle);
    EXPECT_EQ((*middle)["text"], kGrin + kGrin);
    EXPECT_EQ((*middle)["nextOffset"], 5);
}

TEST_F(ZantroFilesBox, ReadsCrLfTabsAndByteOrderMarks) {
    write_file(box / "dos.txt", "one\r\ntwo\tcol\r\n");
    auto dos = read("dos.txt", 0, 100);
    ASSERT_TRUE(dos);
    EXPECT_EQ((*dos)["text"], "one\r\ntwo\tcol\r\n");
    // CR and LF count separately and are not folded into one: 5 characters in the first line and 9
    // in the second.
    EXPECT_EQ((*dos)["totalCharacters"], 14);

    write_file(box / "bom.txt", "\xEF\xBB\xBFhi");
    auto bom = read("bom.txt", 0, 100);
    ASSERT_TRUE(bom);
    // The byte order mark is three bytes but one character, and it stays in the text, so the total
    // is 1 + 2.
    EXPECT_EQ((*bom)["totalCharacters"], 3);
    EXPECT_EQ((*bom)["text"], "\xEF\xBB\xBFhi");

    write_file(box / "empty.txt", "");
    auto empty = read("empty.txt", 0, 1);
    ASSERT_TRUE(empty);
    // Comparing the whole object also catches a field that is added or dropped. Offset 0 is valid
    // here because it equals the length.
    EXPECT_EQ(*empty, (nlohmann::json{{"path", "empty.txt"},
                                      {"text", ""},
                                      {"offset", 0},
                                      {"nextOffset", nullptr},
                                      {"totalCharacters", 0}}));
    auto past_empty = read("empty.txt", 1, 1);
    ASSERT_FALSE(past_empty);
    EXPECT_EQ(past_empty.error(), "Read offset exceeds file length.");
}

TEST_F(ZantroFilesBox, RefusesWhatIsNotCleanText) {
    const std::string not_utf8 = "This is not a UTF-8 text file. A format-specific reader is required.";
    const std::string binary = "This appears to be a binary file; a format-specific reader is required.";
    const std::string by_extension = "This binary format requires an image or format-specific reader.";
    const std::string too_big = "Text reading supports regular UTF-8 files up to 2 MiB.";
    struct Case {
        std::string name;
        std::string bytes;
        std::string error;
    };
    // Strings with a NUL need an explicit length, since the conversion from a plain literal would
    // stop at it. The C1 control is valid UTF-8 and so counts as binary, not as bad encoding. The
    // extension cases hold plain text, so the name alone refuses them, whatever its letter case.
    // The 3 MiB zip is also over the size cap, which shows that the extension is checked before
    // the size.
    const Case cases[] = {
        {"zero.txt", std::string("a\0b", 3), binary},
        {"feed.txt", "page\fbreak", binary},
        {"c1.txt", "x\xC2\x85y", binary},
        {"overlong.txt", "a\xC0\xAF", not_utf8},
        {"surrogate.txt", "a\xED\xA0\x80", not_utf8},
        {"beyond.txt", "a\xF4\x90\x80\x80", not_utf8},
        {"cut.txt", "ab" + kGrin.substr(0, 3), not_utf8},
        // An invalid sequence decides before an earlier control character.
        {"both.txt", std::string("\0\xFF", 2), not_utf8},
        {"Report.PDF", "plain text", by_extension},
        {"photo.JPG", "plain text", by_extension},
        {"sheet.xlsx", "plain text", by_extension},
        {"movie.mov", "plain text", by_extension},
        {"big.zip", std::string(3 * 1024 * 1024, 'x'), by_extension},
    };
    for (const Case& c : cases) {
        write_file(box / c.name, c.bytes);
        auto refused = read(c.name, 0, 10);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error(), c.error) << c.name;
    }

    // A name that is only a dot and letters has no extension, so the content is read.
    write_file(box / ".pdf", "a dot file");
    auto dot_file = read(".pdf", 0, 100);
    ASSERT_TRUE(dot_file);
    EXPECT_EQ((*dot_file)["text"], "a dot file");

    fs::create_directory(box / "folder.txt");
    // The empty path is the File Box root. Both folders get the message for anything that is not a
    // regular file within the size cap.
    for (const std::string& path : {std::string("folder.txt"), std::string()}) {
        auto folder = read(path, 0, 10);
        ASSERT_FALSE(folder);
        EXPECT_EQ(folder.error(), too_big);
    }

    // The file system's not-found text comes before the extension check.
    auto missing = read("missing.pdf", 0, 10);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

// Plain ASCII is checked eight bytes at a time: a control, a non-ASCII
// character and a slice bound must count wherever they fall in such a word.
TEST_F(ZantroFilesBox, ControlsAndSliceBoundsCountAtEveryPlace) {
    const std::string binary = "This appears to be a binary file; a format-specific reader is required.";
    // The one-character constructor is needed because a "\0" literal would give an empty string.
    // The last control takes two bytes, so it can also straddle two words.
    for (const std::string control : {std::string(1, '\0'), std::string("\x1F"), std::string("\x7F"),
                                      std::string("\x08"), std::string("\xC2\x9F")}) {
        // Positions 0 to 17 cover two whole eight-byte words and the start of a third.
        for (std::size_t at = 0; at < 18; ++at) {
            write_file(box / "c.txt", std::string(at, 'a') + control + std::string(9, 'b'));
            auto refused = read("c.txt", 0, 10);
            ASSERT_FALSE(refused) << at;
            EXPECT_EQ(refused.error(), binary) << at;
        }
    }

    const std::string text = "line one\tand tab\r\n\xC3\xA9" + std::string(13, 'x') + kGrin + std::string(7, 'y') + "\n";
    std::vector<std::size_t> starts;  // byte index of each character, then the end
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have 10 as their top two bits, so any other byte starts a
        // character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    // Taken before the end index is added, so starts[total] is text.size() and offset == total
    // gives an empty slice. Here 41 characters fill 45 bytes.
    const std::size_t total = starts.size();
    starts.push_back(text.size());
    write_file(box / "mixed.txt", text);
    for (std::size_t offset = 0; offset <= total; ++offset) {
        for (std::size_t limit : {1, 3, 9}) {
            auto slice = read("mixed.txt", offset, limit);
            ASSERT_TRUE(slice) << offset;
            // For offset 18 and limit 3, last is 21 and the bytes run from 18 to 22: the two-byte
            // letter and two x.
            const std::size_t last = std::min(total, offset + limit);
            EXPECT_EQ((*slice)["text"], text.substr(starts[offset], starts[last] - starts[offset])) << offset << "+" << limit;
            EXPECT_EQ((*slice)["totalCharacters"], total);
        }
    }
}

TEST_F(ZantroFilesBox, ReadsUpToTwoMebibytes) {
    constexpr std::size_t kLimit = 2 * 1024 * 1024;
    write_file(box / "exact.txt", std::string(kLimit, 'y'));
    write_file(box / "over.txt", std::string(kLimit + 1, 'y'));
    // The cap applies to the whole file, not to the slice. Starting at the last character leaves
    // one to return, while over.txt is refused although only ten are asked for.
    auto exact = read("exact.txt", kLimit - 1, 10);
    ASSERT_TRUE(exact) << exact.error();
    EXPECT_EQ((*exact)["text"], "y");
    EXPECT_EQ((*exact)["totalCharacters"], kLimit);
    auto over = read("over.txt", 0, 10);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "Text reading supports regular UTF-8 files up to 2 MiB.");
}

}  // namespace
}  // namespace zantro::files_box::testing
