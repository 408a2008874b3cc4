/*
 * Checks the operations that change the folder tree: move, delete, import and export, including
 * the policy for outside paths and a race against a folder being swapped. Tests build trees with
 * std::filesystem under `box` and `outside`, call an operation, then compare both the reply and
 * what is on disk. A problem either fails the whole call with one error string or is listed in the
 * reply's "errors" as "name: reason", and the tests fix which of the two applies. The outside path
 * policy outlives the call that sets it, so tests that install one clear it before their first
 * assertion.
 */
#include "files_box/files_box_errors.h"
#include "files_box/files_box_transfer.h"
#include "files_box_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace zantro::files_box::testing {
namespace {

// Delete returns this as the error of the whole call, while import puts it after the name of the
// entry.
const std::string kTooDeep = "Folder nesting exceeds 64 levels.";

TEST_F(ZantroFilesBox, MovesAndRenamesWithoutReplacing) {
    fs::create_directory(box / "Docs");
    write_file(box / "Docs" / "notes.txt", "notes");
    ASSERT_TRUE(move("Docs/notes.txt", "Docs/todo.txt"));
    EXPECT_EQ(read_file(box / "Docs" / "todo.txt"), "notes");
    EXPECT_FALSE(fs::exists(box / "Docs" / "notes.txt"));

    write_file(box / "Docs" / "other.txt", "other");
    // A taken name is refused and both files keep their content; a move does not pick a free name
    // as import does.
    auto taken = move("Docs/other.txt", "Docs/todo.txt");
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), "A file or folder with that name already exists.");
    EXPECT_EQ(read_file(box / "Docs" / "todo.txt"), "notes");
    EXPECT_EQ(read_file(box / "Docs" / "other.txt"), "other");

    // Moving an entry onto its own path succeeds instead of reporting the name as taken.
    EXPECT_TRUE(move("Docs/todo.txt", "Docs/todo.txt"));
    ASSERT_TRUE(move("Docs/todo.txt", "todo.txt"));
    EXPECT_TRUE(fs::exists(box / "todo.txt"));

    fs::create_directories(box / "A" / "B");
    // The target name is free and its parent exists, so the refusal can only come from the target
    // lying inside the source.
    auto into_itself = move("A", "A/B/A");
    ASSERT_FALSE(into_itself);
    EXPECT_EQ(into_itself.error(), "A folder cannot be moved into itself.");
    // The empty path stands for the root and is refused as source and as target alike.
    for (auto [from, to] : {std::pair{"", "x"}, std::pair{"A", ""}}) {
        auto root = move(from, to);
        ASSERT_FALSE(root);
        EXPECT_EQ(root.error(), "The File Box root cannot be moved.");
    }
    // Linux itself allows a question mark in a name, so this is the File Box's own naming rule.
    auto bad_name = move("todo.txt", "todo?.txt");
    ASSERT_FALSE(bad_name);
    EXPECT_EQ(bad_name.error(), kInvalidPath);

    // A link is refused both as a folder on the way to the target and as the entry being moved.
    // The checks below confirm that neither attempt changed anything.
    fs::create_directory_symlink(outside, box / "out");
    auto through_link = move("todo.txt", "out/todo.txt");
    ASSERT_FALSE(through_link);
    EXPECT_EQ(through_link.error(), kSymbolicLinks);
    auto moving_link = move("out", "moved");
    ASSERT_FALSE(moving_link);
    EXPECT_EQ(moving_link.error(), kSymbolicLinks);
    EXPECT_TRUE(fs::exists(box / "todo.txt"));
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(ZantroFilesBox, DeletesSelectedEntriesOnce) {
    fs::create_directories(box / "A" / "sub");
    write_file(box / "A" / "b.txt", "b");
    write_file(box / "A" / "sub" / "c.txt", "c");
    write_file(box / "keep.txt", "k");
    write_file(box / "gone.txt", "g");

    // "A/b.txt" lies inside "A", which is also selected, so only "A" is reported, and the repeated
    // "gone.txt" counts once. Otherwise the later removal would find its entry already gone. The
    // reply keeps the order of the request.
    auto deleted = remove({"A/b.txt", "gone.txt", "A", "gone.txt"});
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_EQ(*deleted, (nlohmann::json{{"deleted", {"gone.txt", "A"}}, {"errors", nlohmann::json::array()}}));
    EXPECT_EQ(raw_names(box), (std::vector<std::string>{"keep.txt"}));
}

// Every requested path and tree is checked before anything is removed.
TEST_F(ZantroFilesBox, DeleteRefusesTheWholeRequestBeforeRemovingAnything) {
    fs::create_directories(box / "A" / "inner");
    write_file(box / "keep.txt", "k");
    write_file(outside / "target.txt", "outside");
    // The link sits two folders down, so it is found only by walking the whole tree of "A".
    fs::create_symlink(outside / "target.txt", box / "A" / "inner" / "link");
    fs::create_directory(box / "P");
    // The named pipe stands for entries that are neither file, folder nor link. They are reported
    // with the reparse point message.
    ASSERT_EQ(::mkfifo((box / "P" / "pipe").c_str(), 0600), 0);
    make_nested(box / "Deep", 64);

    struct Case {
        std::vector<std::string> paths;
        std::string error;
    };
    const std::string select = "Select between 1 and 500 File Box entries.";
    // "keep.txt" comes first in the mixed requests, so removing entries while still checking would
    // delete it and change the snapshot. The 501 equal paths show that the count is tested before
    // duplicates are merged.
    const Case cases[] = {
        {{"keep.txt", "A"}, std::string(kSymbolicLinks)},
        {{"keep.txt", "P"}, std::string(kReparsePoints)},
        {{"keep.txt", "Deep"}, kTooDeep},
        {{"keep.txt", ""}, "The File Box root cannot be deleted."},
        {{"keep.txt", "missing"}, "No such file or directory (os error 2)"},
        {{"keep.txt", "../outside"}, std::string(kInvalidPath)},
        {{}, select},
        {std::vector<std::string>(501, "keep.txt"), select},
    };
    // One snapshot serves all the cases, because no refusal may change anything.
    const auto before = snapshot();
    for (const Case& c : cases) {
        auto refused = remove(c.paths);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.error);
    }
    EXPECT_EQ(snapshot(), before);

    // One level less deep is fine.
    fs::rename(box / "Deep" / "d", box / "Shallow");
    EXPECT_TRUE(remove({"Shallow"}));
}

TEST_F(ZantroFilesBox, ImportsCopiesUnderFreeNames) {
    write_file(outside / "report.pdf", "pdf");
    fs::create_directories(outside / "Album" / "inner");
    write_file(outside / "Album" / "inner" / "x.txt", "x");
    fs::create_directory(box / "In");

    // The trailing slash on the folder must not lead to an empty name: it still arrives as
    // "Album".
    auto first = import("In", {(outside / "report.pdf").string(), (outside / "Album").string() + "/"});
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, (nlohmann::json{{"imported", {"report.pdf", "Album"}}, {"errors", nlohmann::json::array()}}));
    auto second = import("In", {(outside / "report.pdf").string()});
    ASSERT_TRUE(second);
    // Braces around one string make a one-element JSON array here, which matches the list in the
    // reply.
    EXPECT_EQ((*second)["imported"], (nlohmann::json{"report (1).pdf"}));
    EXPECT_EQ(read_file(box / "In" / "report (1).pdf"), "pdf");
    EXPECT_EQ(read_file(box / "In" / "Album" / "inner" / "x.txt"), "x");
    // Import copies, so the source must still be there.
    EXPECT_EQ(read_file(outside / "report.pdf"), "pdf");
    EXPECT_EQ(raw_names(box / "In"), (std::vector<std::string>{"Album", "report (1).pdf", "report.pdf"}));

    // An empty import is a success with empty lists, whereas an empty delete is refused.
    auto none = import("In", {});
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, (nlohmann::json{{"imported", nlohmann::json::array()}, {"errors", nlohmann::json::array()}}));
    // Too many entries or a missing target folder fails the whole call, unlike a bad source, which
    // is listed under "errors".
    auto too_many = import("In", std::vector<std::string>(501, (outside / "report.pdf").string()));
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error(), "Import at most 500 entries at once.");
    auto no_folder = import("Missing", {(outside / "report.pdf").string()});
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error(), "No such file or directory (os error 2)");
    EXPECT_EQ(raw_names(box / "In").size(), 3u);
}

// A bad entry fails alone, leaves nothing behind, and the others still copy.
TEST_F(ZantroFilesBox, ImportRefusesLinksSpecialFilesAndDeepTrees) {
    fs::create_directories(outside / "Linked" / "a" / "b");
    // A valid file beside the bad branch: the final listing of the box shows that no half-copied
    // "Linked" remains.
    write_file(outside / "Linked" / "a" / "ok.txt", "ok");
    fs::create_symlink("/etc/passwd", outside / "Linked" / "a" / "b" / "passwd");
    fs::create_directories(outside / "Piped");
    ASSERT_EQ(::mkfifo((outside / "Piped" / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((outside / "top-fifo").c_str(), 0600), 0);
    fs::create_symlink(outside / "Linked", outside / "link-itself");
    fs::create_directories(outside / "Odd");
    // Linux allows the colon, but import applies the File Box naming rule inside folders too, and
    // one bad name refuses the whole folder.
    write_file(outside / "Odd" / "bad:name.txt", "x");
    // These two sit on either side of the depth limit: the top folder counts as a level, so 63
    // below it pass and 64 do not.
    make_nested(outside / "Deep64", 63);
    make_nested(outside / "Deep65", 64);
    write_file(outside / "fine.txt", "fine");
    write_file(outside / "bad\xFFname.txt", "x");

    // The eleven sources give two imports and nine errors, each list in request order. "/" has no
    // last component, so its message starts with an empty name. The 0xFF byte is not valid UTF-8
    // and is shown as U+FFFD, which keeps the reply valid JSON.
    auto result = import("", {(outside / "Linked").string(), (outside / "Piped").string(),
                              (outside / "top-fifo").string(), (outside / "link-itself").string(),
                              (outside / "Odd").string(), (outside / "Deep64").string(),
                              (outside / "Deep65").string(), (outside / "missing").string(),
                              (outside / "fine.txt").string(), (outside / "bad\xFFname.txt").string(), "/"});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ((*result)["imported"], (nlohmann::json{"Deep64", "fine.txt"}));
    EXPECT_EQ((*result)["errors"], (nlohmann::json{
                                       "Linked: Symbolic links are not supported.",
                                       "Piped: Reparse points are not supported.",
                                       "top-fifo: Reparse points are not supported.",
                                       "link-itself: Symbolic links are not supported.",
                                       "Odd: Unsupported file name.",
                                       "Deep65: " + kTooDeep,
                                       "missing: No such file or directory (os error 2)",
                                       "bad\xEF\xBF\xBDname.txt: Invalid source name.",
                                       ": Invalid source name.",
                                   }));
    EXPECT_EQ(raw_names(box), (std::vector<std::string>{"Deep64", "fine.txt"}));
}

TEST_F(ZantroFilesBox, ExportsCopiesAndKeepsEarlierOnesWhenAPathFails) {
    fs::create_directories(box / "Album" / "Sub");
    write_file(box / "Album" / "a.txt", "a");
    write_file(box / "b.txt", "b");
    fs::create_directory(outside / "To");

    auto exported = export_to({"Album", "b.txt"}, (outside / "To").string());
    ASSERT_TRUE(exported) << exported.error();
    // Export replies in the same shape as import, so the copied names are under "imported" here as
    // well.
    EXPECT_EQ(*exported, (nlohmann::json{{"imported", {"Album", "b.txt"}}, {"errors", nlohmann::json::array()}}));
    EXPECT_EQ(read_file(outside / "To" / "Album" / "a.txt"), "a");

    // A missing destination is reported per entry and the call succeeds, while a missing source
    // inside the box fails the call, as shown next.
    auto nowhere = export_to({"Album", "b.txt"}, (outside / "Nowhere").string());
    ASSERT_TRUE(nowhere);
    EXPECT_EQ((*nowhere)["errors"], (nlohmann::json{"Album: No such file or directory (os error 2)",
                                                    "b.txt: No such file or directory (os error 2)"}));

    // Entries are handled in order. "b.txt" is copied first, as "b (1).txt" because the earlier
    // export took the name, then the missing path ends the call before "Album" is reached. The
    // finished copy is not rolled back.
    auto partly = export_to({"b.txt", "missing.txt", "Album"}, (outside / "To").string());
    ASSERT_FALSE(partly);
    EXPECT_EQ(partly.error(), "No such file or directory (os error 2)");
    EXPECT_TRUE(fs::exists(outside / "To" / "b (1).txt"));
    EXPECT_FALSE(fs::exists(outside / "To" / "Album (1)"));

    // Into one of its own folders, reached through the File Box's outside path.
    auto itself = export_to({"Album"}, (box / "Album" / "Sub").string());
    ASSERT_TRUE(itself);
    EXPECT_EQ((*itself)["errors"], (nlohmann::json{"Album: Cannot copy a folder into itself."}));
    // The refusal has to come before anything is created in the destination, so not even a
    // temporary folder may remain.
    EXPECT_TRUE(fs::is_empty(box / "Album" / "Sub"));

    fs::create_directory_symlink(outside / "To", outside / "ToLink");
    auto link_destination = export_to({"b.txt"}, (outside / "ToLink").string());
    ASSERT_TRUE(link_destination);
    EXPECT_EQ((*link_destination)["errors"], (nlohmann::json{"b.txt: Symbolic links are not supported."}));
    // With a trailing slash the system follows the link, so a check on the path as given would see
    // an ordinary folder. The slash must not hide the link.
    auto link_with_slash = export_to({"b.txt"}, (outside / "ToLink").string() + "/");
    ASSERT_TRUE(link_with_slash);
    EXPECT_EQ((*link_with_slash)["errors"], (nlohmann::json{"b.txt: Symbolic links are not supported."}));

    auto too_many = export_to(std::vector<std::string>(501, "b.txt"), (outside / "To").string());
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error(), "Export at most 500 entries at once.");
    // This prefix marks unfinished copies. None may remain under it, whether the export succeeded
    // or failed.
    for (const auto& name : raw_names(outside / "To")) EXPECT_FALSE(name.starts_with(".zantro-import-"));
}

TEST_F(ZantroFilesBox, OutsidePathPolicyGatesImportsAndExports) {
    write_file(outside / "picked.txt", "p");
    write_file(outside / "other.txt", "o");
    write_file(box / "b.txt", "b");
    const std::string picked = (outside / "picked.txt").string();
    // The policy gets the outside path and returns whether it may be used. This one accepts a
    // single exact path.
    set_outside_path_policy([&](const fs::path& path) { return path == picked; });

    auto imported = import("", {picked, (outside / "other.txt").string()});
    // The policy is asked about the destination folder here. Its refusal fails the whole export,
    // whereas import lists a refused source and carries on.
    auto exported = export_to({"b.txt"}, outside.string());
    // Cleared before the first ASSERT, because a failed one returns at once and would leave a
    // policy set that refers to local variables of this test.
    set_outside_path_policy(nullptr);

    ASSERT_TRUE(imported);
    EXPECT_EQ((*imported)["imported"], (nlohmann::json{"picked.txt"}));
    EXPECT_EQ((*imported)["errors"], (nlohmann::json{"other.txt: This location was not chosen in a file dialog."}));
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error(), "This location was not chosen in a file dialog.");
    EXPECT_FALSE(fs::exists(outside / "b.txt"));
}

TEST_F(ZantroFilesBox, OutsidePathWithANulIsNotThePickedPath) {
    fs::create_directory(outside / "Picked");
    write_file(outside / "secret.txt", "s");
    const std::string folder = (outside / "Picked").string();
    set_outside_path_policy([&](const fs::path& path) { return path.string().starts_with(folder + "/"); });
    // The 15 bytes include the NUL. The full string starts with the picked folder and so passes
    // the policy, but a system call given the part before the file name would stop at the NUL and
    // open "Picked/..", which is `outside` itself. "secret.txt" would then be found there, so the
    // path has to be refused.
    auto imported = import("", {folder + std::string("/..\0/secret.txt", 15)});
    set_outside_path_policy(nullptr);

    ASSERT_TRUE(imported);
    EXPECT_EQ((*imported)["imported"], nlohmann::json::array());
    EXPECT_FALSE(fs::exists(box / "secret.txt"));
}

}  // namespace
}  // namespace zantro::files_box::testing

namespace zantro::files_box::testing {
namespace {

// Writes, stores, folder creation, moves and deletes while a folder is swapped
// for a link to the outside and back: nothing outside ever changes.
TEST_F(ZantroFilesBox, ChangesNeverLandOutsideWhileAFolderIsSwappedForALink) {
    fs::create_directories(box / "a");
    write_file(outside / "keep.txt", "outside");
    fs::create_directory_symlink(outside, box / "b");
    const auto outside_before = raw_names(outside);

    std::atomic<bool> stop{false};
    // RENAME_EXCHANGE swaps the two names in one step, so "a" exists throughout and is either the
    // real folder or the link. No ASSERT may stand between here and join(), since destroying a
    // thread that is still joinable ends the program.
    std::thread swapper([&] {
        while (!stop) ::renameat2(AT_FDCWD, (box / "a").c_str(), AT_FDCWD, (box / "b").c_str(), RENAME_EXCHANGE);
    });
    // Results are ignored because each call may hit either state of "a". "keep.txt" was created
    // only outside, so its loss would show that a delete went through the link.
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        (void)write("zantro_files_box_write_text", "a/t" + n + ".txt", "x");
        (void)put("a", "p" + n + ".bin", "eA==");
        (void)make_folder("a/f" + n);
        (void)move("a/t" + n + ".txt", "a/m" + n + ".txt");
        (void)remove({"a/keep.txt", "a/p" + n + ".bin"});
    }
    stop = true;
    // Joining first keeps the names still while the checks below look at them.
    swapper.join();
    EXPECT_EQ(raw_names(outside), outside_before);
    EXPECT_EQ(read_file(outside / "keep.txt"), "outside");
    // Some of the changes did go through, inside.
    const fs::path real = fs::is_symlink(box / "a") ? box / "b" : box / "a";
    // After an odd number of swaps the real folder is called "b", so the checks use whichever name
    // is not the link.
    EXPECT_FALSE(raw_names(real).empty());
    for (const auto& name : raw_names(real)) EXPECT_FALSE(name.starts_with(".zantro-import-"));
}

}  // namespace
}  // namespace zantro::files_box::testing
