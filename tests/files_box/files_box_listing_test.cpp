/*
 * Checks what the list, folder and preview commands return for entries placed on disk directly. A
 * test builds its files, links and times under box, calls the command through the fixture, and
 * compares the JSON or the exact error sentence. The fixture gives every test an empty box, so the
 * entries a test creates are all that a listing can show.
 */
#include "files_box/files_box_errors.h"
#include "files_box_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace zantro::files_box::testing {
namespace {

// Keeps the order of the listing, so comparing the result checks sorting as well as content.
std::vector<std::string> names_of(const nlohmann::json& listing) {
    std::vector<std::string> names;
    for (const auto& entry : listing) names.push_back(entry["name"]);
    return names;
}

// Sets access and modification time to a whole second, on a link itself and not on its target. It
// returns void because ASSERT macros can only be used in such functions.
void set_modified(const fs::path& path, std::int64_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST_F(ZantroFilesBox, ListsFoldersFirstThenByLowerCasedName) {
    write_file(box / "b.txt", "bb");
    write_file(box / "a.txt", "a");
    write_file(box / "C.png", "ccc");
    fs::create_directory(box / "A");
    fs::create_directory(box / "zeta");
    // Full case mapping: "É" sorts as "é", after every ASCII letter.
    write_file(box / "\xC3\x89t\xC3\xA9.txt", "");
    write_file(box / "e.txt", "");

    // By byte value "C.png" would come before "a.txt"; compared in lower case it falls between
    // "b.txt" and "e.txt". Both folders precede all files, even "zeta".
    auto listed = list("");
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(names_of(*listed), (std::vector<std::string>{"A", "zeta", "a.txt", "b.txt", "C.png", "e.txt",
                                                           "\xC3\x89t\xC3\xA9.txt"}));
}

TEST_F(ZantroFilesBox, ListingRowsCarryPathSizeAndTime) {
    fs::create_directories(box / "Projects" / "Sub");
    write_file(box / "Projects" / "notes.txt", "hello");
    set_modified(box / "Projects" / "notes.txt", 1700000000);
    write_file(box / "Projects" / "old.txt", "");
    // Five seconds before 1970: such a time is reported as 0, not as a negative number.
    set_modified(box / "Projects" / "old.txt", -5);

    auto listed = list("Projects");
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 3u);
    // The time of Sub is not pinned, so its fields are checked one by one and "modified" is left
    // alone.
    const auto& folder = (*listed)[0];
    EXPECT_EQ(folder["name"], "Sub");
    EXPECT_EQ(folder["path"], "Projects/Sub");
    EXPECT_EQ(folder["folder"], true);
    const auto& notes = (*listed)[1];
    // Comparing the whole object also fails on an unexpected extra key. Size 5 is the length of
    // "hello".
    EXPECT_EQ(notes, (nlohmann::json{
                         {"name", "notes.txt"},
                         {"path", "Projects/notes.txt"},
                         {"folder", false},
                         {"size", 5},
                         {"modified", 1700000000},
                     }));
    EXPECT_EQ((*listed)[2]["modified"], 0);

    auto root_listing = list("");
    ASSERT_TRUE(root_listing);
    EXPECT_EQ((*root_listing)[0]["path"], "Projects");

    auto empty = list("Projects/Sub");
    ASSERT_TRUE(empty);
    // An empty folder gives an empty array, not null.
    EXPECT_EQ(*empty, nlohmann::json::array());
}

TEST_F(ZantroFilesBox, ListingLeavesOutStagingLinksAndSpecialEntries) {
    // Only the first name has the complete staging form with an identifier. The second merely
    // begins alike, so it counts as a user's folder and stays visible.
    fs::create_directory(box / ".zantro-import-3f2a9c1e-0000-4000-8000-000000000000");
    fs::create_directory(box / ".zantro-importX");
    write_file(box / "kept.txt", "");
    fs::create_directory_symlink(outside, box / "link");
    fs::create_symlink(outside / "nothing", box / "dangling");
    ASSERT_EQ(::mkfifo((box / "pipe").c_str(), 0600), 0);

    auto listed = list("");
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(names_of(*listed), (std::vector<std::string>{".zantro-importX", "kept.txt"}));
}

TEST_F(ZantroFilesBox, ListingFailsOnFilesMissingFoldersAndNonUnicodeNames) {
    write_file(box / "file.txt", "");
    auto of_file = list("file.txt");
    ASSERT_FALSE(of_file);
    EXPECT_EQ(of_file.error(), "Not a directory (os error 20)");

    auto missing = list("nowhere");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    // The byte 0xFF cannot occur in UTF-8. One such name makes the whole listing fail instead of
    // being left out silently.
    fs::create_directory(box / "odd");
    write_file(box / "odd" / "bad\xFFname", "");
    auto odd = list("odd");
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error(), "Unsupported file name");
}

TEST_F(ZantroFilesBox, CreatesOneFolderWithExistingParents) {
    fs::create_directory(box / "Projects");
    auto created = make_folder("Projects/New");
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(*created, nullptr);
    EXPECT_TRUE(fs::is_directory(box / "Projects" / "New"));

    // Creating a folder is not idempotent: an existing one is an error, so a caller learns that
    // the name was taken.
    auto again = make_folder("Projects/New");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "File exists (os error 17)");

    // Only the last component is ever created; the check on "Missing" shows that no parent was
    // left behind.
    auto no_parent = make_folder("Missing/New");
    ASSERT_FALSE(no_parent);
    EXPECT_EQ(no_parent.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(box / "Missing"));

    auto empty = make_folder("");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "Enter a folder name.");
}

TEST_F(ZantroFilesBox, PreviewsImagesAsDataUrls) {
    write_file(box / "photo.JPEG", "abc");
    write_file(box / "pic.png", std::string("\x89PNG\r\n", 6));
    write_file(box / "drawing.Svg", "<svg/>");
    write_file(box / "notes.txt", "text");
    // A leading dot alone does not start an extension, so ".png" is no image, and neither is the
    // folder "x.png". Such entries give a successful null, while a missing file is an error.
    write_file(box / ".png", "x");
    write_file(box / "noext", "x");
    fs::create_directory(box / "x.png");

    // The extension is matched without regard to case. Three bytes become four base64 characters,
    // so "abc" is "YWJj" without padding.
    EXPECT_EQ(*preview("photo.JPEG"), "data:image/jpeg;base64,YWJj");
    EXPECT_EQ(*preview("pic.png"), "data:image/png;base64,iVBORw0K");
    EXPECT_EQ(*preview("drawing.Svg"), "data:image/svg+xml;base64,PHN2Zy8+");
    EXPECT_EQ(*preview("notes.txt"), nullptr);
    EXPECT_EQ(*preview(".png"), nullptr);
    EXPECT_EQ(*preview("noext"), nullptr);
    EXPECT_EQ(*preview("x.png"), nullptr);

    auto missing = preview("missing.png");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

// The limit is inclusive: 16777216 bytes are still encoded, and one more gives null, not an error.
TEST_F(ZantroFilesBox, PreviewStopsAtSixteenMebibytes) {
    constexpr std::size_t kLimit = 16 * 1024 * 1024;
    write_file(box / "exact.png", std::string(kLimit, 'x'));
    write_file(box / "over.png", std::string(kLimit + 1, 'x'));
    auto exact = preview("exact.png");
    ASSERT_TRUE(exact);
    const std::string url = *exact;
    EXPECT_TRUE(url.starts_with("data:image/png;base64,eHh4"));
    // Base64 writes four characters for each started group of three bytes: (16777216 + 2) / 3 is
    // 5592406, times 4 is 22369624 characters after the prefix.
    EXPECT_EQ(url.size(), std::string("data:image/png;base64,").size() + (kLimit + 2) / 3 * 4);
    EXPECT_EQ(*preview("over.png"), nullptr);
}

}  // namespace
}  // namespace zantro::files_box::testing
