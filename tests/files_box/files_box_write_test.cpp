/*
 * Checks writing into the File Box: `write` creates or updates text and JSON files, and `put`
 * stores base64 data under a free name. The first argument of `write` selects the tool, and an
 * optional fourth one holds the text the caller expects to find. Without it the call creates a
 * file and refuses a taken name; with it the call updates a file only if the stored bytes match.
 * After refusals the tests look at the disk as well, for changed content, stray files or leftover
 * staging entries.
 */
#include "files_box/files_box_errors.h"
#include "files_box_fixture.h"

#include <sys/stat.h>

namespace zantro::files_box::testing {
namespace {

const char* kText = "zantro_files_box_write_text";
const char* kJson = "zantro_files_box_write_json";
const std::string kTextExists =
    "A file or folder with that name already exists. Use Write File Box Text for requested edits.";
const std::string kTextChanged = "The text file has changed. Read it again before updating.";
const std::string kBadText = "Text must be UTF-8 without binary controls, at most 256 KiB.";
const std::string kBadTextName =
    "Use a supported text, HTML, code or document filename. Use JSON tools for .json files.";

// Looks only at direct children, so it must be given the very folder that was written to.
bool has_staging(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".zantro-import-")) return true;
    }
    return false;
}

TEST_F(ZantroFilesBox, CreatesTextOnceAndNeverReplacesByAccident) {
    auto created = write(kText, "notes.txt", "caf\xC3\xA9\n");
    ASSERT_TRUE(created) << created.error();
    // The reply counts bytes, not characters: 3 letters, 2 bytes for the accented one and 1 line
    // feed make 6.
    EXPECT_EQ(*created, (nlohmann::json{{"path", "notes.txt"}, {"created", true}, {"bytes", 6}}));
    EXPECT_EQ(read_file(box / "notes.txt"), "caf\xC3\xA9\n");

    auto again = write(kText, "notes.txt", "other");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), kTextExists);
    // A folder under the name blocks creation with the same message as a file.
    fs::create_directory(box / "taken.md");
    auto over_folder = write(kText, "taken.md", "x");
    ASSERT_FALSE(over_folder);
    EXPECT_EQ(over_folder.error(), kTextExists);
    EXPECT_EQ(read_file(box / "notes.txt"), "caf\xC3\xA9\n");

    // Missing parent folders are not created on the way.
    auto no_parent = write(kText, "Missing/notes.txt", "x");
    ASSERT_FALSE(no_parent);
    EXPECT_EQ(no_parent.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(box / "Missing"));

    // A link under the target name is refused, and what it points at is kept.
    write_file(outside / "victim.txt", "keep");
    fs::create_symlink(outside / "victim.txt", box / "link.txt");
    // The expected text equals what the link points at, so a content check would pass and only the
    // link itself can cause the refusal.
    auto through_link = write(kText, "link.txt", "x", "keep");
    ASSERT_FALSE(through_link);
    EXPECT_EQ(through_link.error(), kSymbolicLinks);
    EXPECT_EQ(read_file(outside / "victim.txt"), "keep");
    EXPECT_FALSE(has_staging(box));
}

TEST_F(ZantroFilesBox, UpdatesOnlyWhileTheStoredBytesAreExpected) {
    fs::create_directory(box / "Docs");
    write_file(box / "Docs" / "a.txt", "line\n");
    auto updated = write(kText, "Docs/a.txt", "new\r\n", "line\n");
    ASSERT_TRUE(updated) << updated.error();
    // "created" is false for an update, and the 5 bytes are three letters plus CR and LF.
    EXPECT_EQ(*updated, (nlohmann::json{{"path", "Docs/a.txt"}, {"created", false}, {"bytes", 5}}));
    EXPECT_EQ(read_file(box / "Docs" / "a.txt"), "new\r\n");

    // Line ends are compared byte for byte.
    auto stale = write(kText, "Docs/a.txt", "newer", "new\n");
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error(), kTextChanged);
    EXPECT_EQ(read_file(box / "Docs" / "a.txt"), "new\r\n");

    // An empty expected text still means update, not create, so a missing file is an error and is
    // not made.
    auto missing = write(kText, "Docs/b.txt", "x", "");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    fs::create_directory(box / "Docs" / "dir.txt");
    // An update of a folder fails as not being a regular file, while creating over one reports the
    // name as taken.
    auto folder = write(kText, "Docs/dir.txt", "x", "");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "text updates support regular files up to 256 KiB.");
    EXPECT_FALSE(has_staging(box / "Docs"));
}

TEST_F(ZantroFilesBox, TextWritesCheckSizeControlsAndExtensions) {
    constexpr std::size_t kLimit = 256 * 1024;
    EXPECT_TRUE(write(kText, "exact.txt", std::string(kLimit, 'a')));
    auto too_long = write(kText, "long.txt", std::string(kLimit + 1, 'a'));
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error(), kBadText);
    // The expected text has its own size check and message, even though the new content is a
    // single byte.
    auto long_expected = write(kText, "exact.txt", "a", std::string(kLimit + 1, 'a'));
    ASSERT_FALSE(long_expected);
    EXPECT_EQ(long_expected.error(), "Previous text exceeds 256 KiB.");
    // Written straight to disk because the tool itself would refuse this size. Updates limit the
    // stored file too.
    write_file(box / "big.txt", std::string(kLimit + 1, 'a'));
    auto big_target = write(kText, "big.txt", "a", "a");
    ASSERT_FALSE(big_target);
    EXPECT_EQ(big_target.error(), "text updates support regular files up to 256 KiB.");

    struct Case {
        std::string path;
        std::string content;
        std::string error;  // empty: accepted
    };
    // Only the last extension counts, in any letter case, so "a.txt.bak" is refused, and ".txt"
    // alone has none. In "late.txt" the control is at index 12, inside the second group of eight
    // bytes, while "mixed.txt" shows that longer characters between plain runs are accepted.
    const Case cases[] = {
        {"tabs.txt", "a\tb\r\nc", ""},
        {"zero.txt", std::string("a\0b", 3), kBadText},
        {"feed.txt", "a\fb", kBadText},
        {"c1.txt", "a\xC2\x85z", kBadText},
        // Past the first eight bytes, among plain runs.
        {"late.txt", "abcdefghijkl\x7Fm", kBadText},
        {"mixed.txt", "abcdefghij \xC3\xA9 \xE2\x82\xAC klmnopqrstu\n", ""},
        {"Index.HTML", "<p>", ""},
        {"app.MJS", "export {}", ""},
        {"data.YAML", "a: 1", ""},
        {"data.json", "{}", kBadTextName},
        {"noext", "x", kBadTextName},
        {"a.txt.bak", "x", kBadTextName},
        {".txt", "x", kBadTextName},
        {"", "x", kBadTextName},
    };
    for (const Case& c : cases) {
        auto written = write(kText, c.path, c.content);
        if (c.error.empty()) {
            EXPECT_TRUE(written) << c.path << ": " << written.error();
        } else {
            ASSERT_FALSE(written) << c.path;
            EXPECT_EQ(written.error(), c.error) << c.path;
        }
    }
    EXPECT_FALSE(has_staging(box));
}

TEST_F(ZantroFilesBox, JsonWritesNeedAnObjectOrArrayInAJsonFile) {
    auto created = write(kJson, "DATA.JSON", "  {\"b\": 1,\n \"a\": [2]} ");
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ((*created)["created"], true);
    // Stored exactly as sent.
    EXPECT_EQ(read_file(box / "DATA.JSON"), "  {\"b\": 1,\n \"a\": [2]} ");

    const std::string scalar = "JSON must contain an object or array.";
    const std::string invalid = "Content must be valid JSON.";
    struct Case {
        std::string content;
        std::string error;
    };
    // The explicit lengths keep the NUL inside the content. The 200 nested brackets are
    // well-formed JSON, so their refusal shows a limit on nesting depth.
    for (const Case& c : {Case{"42", scalar}, Case{"\"text\"", scalar}, Case{"true", scalar}, Case{"null", scalar},
                          Case{"", invalid}, Case{"{\"a\":}", invalid}, Case{"{} {}", invalid},
                          // The parser would stop at the NUL as if the text ended there.
                          Case{std::string("{}\0 tail", 7), invalid}, Case{std::string("[1]\n\0", 5), invalid},
                          Case{std::string(200, '[') + std::string(200, ']'), invalid}}) {
        auto refused = write(kJson, "new.json", c.content);
        ASSERT_FALSE(refused) << c.content;
        EXPECT_EQ(refused.error(), c.error) << c.content;
    }
    auto name = write(kJson, "data.txt", "{}");
    ASSERT_FALSE(name);
    EXPECT_EQ(name.error(), "Use a .json filename.");
    // A bare ".json" is accepted as a JSON filename, although the text tool refuses a bare ".txt".
    EXPECT_TRUE(write(kJson, ".json", "[]"));

    auto exists = write(kJson, "DATA.JSON", "[]");
    ASSERT_FALSE(exists);
    EXPECT_EQ(exists.error(),
              "A file or folder with that name already exists. Use Update File Box JSON for requested edits.");

    // The current text must itself be a JSON object or array to be replaced.
    write_file(box / "odd.json", "not json");
    // The expected text matches the file exactly, so it is the stored content, not a mismatch,
    // that is refused.
    auto odd = write(kJson, "odd.json", "[]", "not json");
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error(), invalid);

    auto stale = write(kJson, "DATA.JSON", "[]", "{}");
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error(), "The JSON file has changed. Read it again before updating.");
    // The expected text has to repeat the stored spaces and line break, since equal JSON with
    // other spacing would not match.
    auto updated = write(kJson, "DATA.JSON", "[1]", "  {\"b\": 1,\n \"a\": [2]} ");
    ASSERT_TRUE(updated) << updated.error();
    EXPECT_EQ(read_file(box / "DATA.JSON"), "[1]");
    EXPECT_FALSE(has_staging(box));
}

TEST_F(ZantroFilesBox, PutStoresUnderAFreeName) {
    fs::create_directory(box / "Drops");
    // The same name is stored three times. The number goes before the extension, and the reply is
    // the name actually used.
    for (const char* expected : {"photo.png", "photo (1).png", "photo (2).png"}) {
        auto stored = put("Drops", "photo.png", "aGVsbG8=");
        ASSERT_TRUE(stored) << stored.error();
        EXPECT_EQ(*stored, expected);
        EXPECT_EQ(read_file(box / "Drops" / expected), "hello");
    }
    auto empty = put("", "empty.bin", "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(read_file(box / "empty.bin"), "");

    auto missing = put("Nowhere", "a.bin", "");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    // A file given as the target folder is reported differently from a missing one.
    auto into_file = put("empty.bin", "a.bin", "");
    ASSERT_FALSE(into_file);
    EXPECT_EQ(into_file.error(), "Not a directory (os error 20)");

    // Linux would accept "con.txt" and "name.", so the File Box's own naming rule refuses them.
    // The data is valid base64, which leaves the name as the only cause.
    for (const char* name : {"con.txt", "a/b.png", "name.", ""}) {
        auto refused = put("", name, "aGVsbG8=");
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error(), "Unsupported file name.") << name;
    }
    // Strict base64: no line breaks, padding required and canonical.
    for (const char* text : {"aGVs\nbG8=", "aGVsbG8", "aGVsbG9=", "aGVsbG8==", "aGVs_G8="}) {
        // "aGVsbG9=" differs from the valid text only in bits that decoding would drop, and "_"
        // belongs to the URL variant of the alphabet.
        auto refused = put("", "bad.bin", text);
        ASSERT_FALSE(refused) << text;
        // Only the presence of a message is required here, so its wording may change freely.
        EXPECT_FALSE(refused.error().empty());
    }
    EXPECT_FALSE(fs::exists(box / "bad.bin"));
    EXPECT_EQ(raw_names(box), (std::vector<std::string>{"Drops", "empty.bin"}));
}

TEST_F(ZantroFilesBox, PutRefusesMoreThanSixtyFourMebibytes) {
    // The length of base64 for 64 MiB: 67,108,864 bytes need 22,369,622 groups of three, and each
    // group takes four characters.
    const std::size_t limit = 89'478'488;
    // One character over is refused by the text length, and the different message below shows that
    // the decoded size is checked separately.
    auto too_long = put("", "big.bin", std::string(limit + 1, 'A'));
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error(), "Dropped file exceeds 64 MiB. Use Import Files.");
    // At the length limit the text decodes to two bytes more than 64 MiB.
    auto too_big = put("", "big.bin", std::string(limit, 'A'));
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error(), "Dropped file exceeds 64 MiB.");
    EXPECT_FALSE(fs::exists(box / "big.bin"));
}

}  // namespace
}  // namespace zantro::files_box::testing
