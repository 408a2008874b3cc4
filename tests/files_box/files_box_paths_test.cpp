/*
 * Checks that paths cannot lead out of the File Box: which names are valid, how links, special
 * files, mounts and replaced entries are refused, and how a free name is found. Some tests call
 * the command bodies through the fixture; others open the root with files_box_root and pass it to
 * resolve_files_box_path, or its descriptor to unique_entry_path. Refusals are mostly compared
 * with their exact text, and some also with a snapshot of the tree taken beforehand. The lock and
 * mount tests use a child process, because what they change belongs to a whole process.
 */
#include "files_box/files_box_lock.h"
#include "files_box/files_box_paths.h"
#include "files_box_fixture.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace zantro::files_box::testing {
namespace {

// The length limit counts UTF-8 bytes, not characters: 240 letters pass and 241 fail, while 80
// euro signs of three bytes each reach exactly 240 and pass.
TEST(ZantroFilesBoxNames, FollowTheEntryNameRule) {
    struct Case {
        std::string name;
        bool valid;
    };
    // Reserved device names are refused in any letter case and with any extension, judged by the
    // part before the first dot: "com1.tar.gz" fails, but "CON .txt" passes because that part ends
    // in a space. Only the digits 1 to 9 make COM and LPT reserved, so COM0 and COM10 are ordinary
    // names.
    const Case cases[] = {
        {"a.txt", true},
        {std::string(240, 'a'), true},
        {std::string(241, 'a'), false},
        {[] {
             std::string s;
             for (int i = 0; i < 80; ++i) s += "\xE2\x82\xAC";  // 80 euro signs, 240 bytes
             return s;
         }(),
         true},
        {"", false},
        {".", false},
        {"..", false},
        {"trailing.", false},
        {"trailing ", false},
        {" leading", true},
        {".hidden", true},
        {"CON", false},
        {"con", false},
        {"con.txt", false},
        {"Aux.txt", false},
        {"com1.tar.gz", false},
        {"Lpt9.log", false},
        {"CON .txt", true},
        {"COM0", true},
        {"COM10", true},
        {"LPT0", true},
        {"console", true},
        {"a<b", false},
        {"a>b", false},
        {"a:b", false},
        {"a\"b", false},
        {"a/b", false},
        {"a\\b", false},
        {"a|b", false},
        {"a?b", false},
        {"a*b", false},
        {std::string("a\0b", 3), false},
        {"tab\there", false},
        {"del\x7F", false},
        {"c1\xC2\x85x", false},     // U+0085, a C1 control
        {"nbsp\xC2\xA0x", true},    // U+00A0 is printable
        {"bad\xC0\xAFutf8", false}, // overlong "/"
        {"emoji\xF0\x9F\x98\x80", true},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong row.
    for (const Case& c : cases) EXPECT_EQ(is_valid_entry_name(c.name), c.valid) << c.name;
}

// Every hostile path is refused with its sentence by every command, and the
// disk is exactly as it was.
TEST_F(ZantroFilesBox, HostilePathsAreRefusedAndTouchNothing) {
    fs::create_directories(box / "docs");
    write_file(box / "docs" / "a.txt", "inside");
    write_file(outside / "secret.txt", "outside");
    // The links cover a folder at the top, a folder further down, a file and a missing target, so
    // a link is met both as the last component and on the way to it.
    fs::create_directory_symlink(outside, box / "link");
    fs::create_directory_symlink(outside, box / "docs" / "deeper");
    fs::create_symlink(outside / "secret.txt", box / "docs" / "secret.txt");
    fs::create_symlink(outside / "missing", box / "docs" / "dangling");
    // Opening a FIFO for reading normally waits for a writer, so a command that opened it without
    // care would hang here instead of failing.
    ASSERT_EQ(::mkfifo((box / "pipe.txt").c_str(), 0600), 0);
    {
        // bind() creates the socket's entry on disk, and closing the descriptor does not remove
        // it. The length check is strict because strcpy also writes a terminating NUL into
        // sun_path.
        int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string socket_path = (box / "sock.txt").string();
        ASSERT_LT(socket_path.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, socket_path.c_str());
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(s);
    }
    const std::string invalid(kInvalidPath);
    const std::string link(kSymbolicLinks);
    const std::string special(kReparsePoints);
    struct Case {
        std::string path;
        std::string error;
    };
    // The rows ending in "outside" or starting with "/" are refused for their form, before any
    // question of what they point to. "docs/" and "docs//a.txt" contain an empty component.
    // "link/secret.txt" fails at its first component and "docs/secret.txt" at its last, both with
    // the link sentence.
    const Case cases[] = {
        {"..", invalid},
        {"docs/../../outside", invalid},
        {"/etc", invalid},
        {"/docs", invalid},
        {"docs/", invalid},
        {"docs//a.txt", invalid},
        {".", invalid},
        {"docs\\a.txt", invalid},
        {"CON", invalid},
        {"docs/nul.txt", invalid},
        {"docs.", invalid},
        {"docs ", invalid},
        {std::string(241, 'x'), invalid},
        {"link", link},
        {"link/secret.txt", link},
        {"docs/deeper", link},
        {"docs/deeper/secret.txt", link},
        {"docs/secret.txt", link},
        {"docs/dangling", link},
        {"pipe.txt", special},
        {"sock.txt", special},
    };
    // Taken after all entries exist and before the first command, so any later difference comes
    // from the commands.
    const auto before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto listed = list(c.path);
        ASSERT_FALSE(listed);
        EXPECT_EQ(listed.error(), c.error);
        auto read_text = read(c.path, 0, 100);
        ASSERT_FALSE(read_text);
        EXPECT_EQ(read_text.error(), c.error);
        auto previewed = preview(c.path);
        ASSERT_FALSE(previewed);
        EXPECT_EQ(previewed.error(), c.error);
        // Some of these paths exist already, yet the answer must be the path's own refusal and not
        // "File exists": checking comes before creating.
        auto created = make_folder(c.path);
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error(), c.error);
        // Only failure is required here; the sentence is not compared for the longer path.
        auto created_below = make_folder(c.path + "/new");
        EXPECT_FALSE(created_below);
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ZantroFilesBox, RootThatIsALinkIsRefused) {
    // fs::remove deletes a folder only when it is empty, which the box still is at this point.
    fs::remove(box);
    fs::create_directory_symlink(outside, box);
    write_file(outside / "secret.txt", "outside");
    const auto before = snapshot();
    // The empty path names the root itself and the other an entry below it, so both ways of
    // reaching the linked root are covered.
    for (const std::string& path : {std::string(), std::string("secret.txt")}) {
        auto listed = list(path);
        ASSERT_FALSE(listed);
        EXPECT_EQ(listed.error(), kSymbolicLinks);
        auto text = read(path, 0, 10);
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error(), kSymbolicLinks);
    }
    auto created = make_folder("new");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), kSymbolicLinks);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ZantroFilesBox, RootIsCreatedOnFirstUse) {
    // A listing is enough to bring the root back; CreateRoot::Never, tested further down, is the
    // opposite case.
    fs::remove(box);
    auto listed = list("");
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(*listed, nlohmann::json::array());
    EXPECT_TRUE(fs::is_directory(box));
}

TEST_F(ZantroFilesBox, ResolvesMissingLastComponentOnlyWhenAllowed) {
    fs::create_directories(box / "a");
    auto root = files_box_root(m_app);
    ASSERT_TRUE(root) << root.error();
    // The root's path is canonical, so later expectations are built from root->path and not from
    // box, which may contain links above the data folder.
    EXPECT_EQ(root->path, fs::canonical(box));

    // A missing last component is a success without an entry: exists() is false, but name and path
    // are filled in for a caller that is about to create it.
    auto missing = resolve_files_box_path(*root, "a/new", LastComponent::MayBeMissing);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->exists());
    EXPECT_EQ(missing->name, "new");
    EXPECT_EQ(missing->path, root->path / "a" / "new");

    // not_found() lets callers recognise this case without comparing the error text.
    auto refused = resolve_files_box_path(*root, "a/new", LastComponent::MustExist);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().not_found());
    EXPECT_EQ(refused.error().text(), "No such file or directory (os error 2)");

    // MayBeMissing covers the last component only; here "b" is missing before it, so the path is
    // refused.
    auto earlier = resolve_files_box_path(*root, "b/new", LastComponent::MayBeMissing);
    ASSERT_FALSE(earlier);
    EXPECT_TRUE(earlier.error().not_found());

    write_file(box / "a" / "file.txt", "x");
    // A file used as a folder gives its own error, distinct from a missing entry.
    auto below_file = resolve_files_box_path(*root, "a/file.txt/x", LastComponent::MayBeMissing);
    ASSERT_FALSE(below_file);
    EXPECT_EQ(below_file.error().text(), "Not a directory (os error 20)");

    // The empty path means the root, so it resolves even with MustExist.
    auto empty = resolve_files_box_path(*root, "", LastComponent::MustExist);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->path, root->path);
    EXPECT_TRUE(empty->metadata->is_folder());
}

// The services other subsystems use: they act on a path later, so the reopen
// must notice when the checked entry was replaced.
TEST_F(ZantroFilesBox, PathServicesRefuseLinksAndSwappedEntries) {
    write_file(box / "rec.wav", "inside");
    write_file(outside / "other.wav", "outside");
    auto root = files_box_root(m_app, CreateRoot::Never);
    ASSERT_TRUE(root) << root.error();
    auto resolved = resolve_files_box_path(*root, "rec.wav", LastComponent::MustExist);
    ASSERT_TRUE(resolved);
    auto metadata = checked_metadata(resolved->path);
    ASSERT_TRUE(metadata);
    // same_entry compares a fresh look at the path with the metadata from resolving it, and an
    // untouched file must match.
    EXPECT_TRUE(metadata->same_entry(*resolved->metadata));

    auto same = reopen_checked(resolved->path, *resolved->metadata, O_RDONLY);
    ASSERT_TRUE(same);

    // The original is renamed, not deleted, so its inode stays in use. The file copied in later
    // must then get another inode and cannot be mistaken for the original.
    fs::rename(box / "rec.wav", box / "old.wav");
    fs::create_symlink(outside / "other.wav", box / "rec.wav");
    auto link_metadata = checked_metadata(resolved->path);
    ASSERT_FALSE(link_metadata);
    EXPECT_EQ(link_metadata.error().text(), kSymbolicLinks);
    auto through_link = reopen_checked(resolved->path, *resolved->metadata, O_RDONLY);
    ASSERT_FALSE(through_link);
    EXPECT_EQ(through_link.error().text(), kSymbolicLinks);

    // Removes the link, not its target. The path now holds a regular file, so the link check has
    // nothing to object to, and only the comparison with the earlier metadata can notice the
    // exchange.
    fs::remove(box / "rec.wav");
    fs::copy_file(outside / "other.wav", box / "rec.wav");
    auto replaced = reopen_checked(resolved->path, *resolved->metadata, O_RDONLY);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().text(), kLeavesFilesBox);
}

// With CreateRoot::Never a missing box is an error, and asking for it must not leave a folder
// behind.
TEST_F(ZantroFilesBox, MissingRootIsNotCreatedForOtherSubsystems) {
    fs::remove(box);
    auto root = files_box_root(m_app, CreateRoot::Never);
    ASSERT_FALSE(root);
    EXPECT_EQ(root.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(box));
}

TEST_F(ZantroFilesBox, UniqueEntryPathNumbersDuplicates) {
    auto root = files_box_root(m_app);
    ASSERT_TRUE(root);
    // The descriptor still belongs to root, which must stay alive while fd is used. The results
    // are bare names within that folder.
    const int fd = root->fd.get();
    EXPECT_EQ(*unique_entry_path(fd, "photo.png"), "photo.png");
    // The numbers 1 and 2 are taken, one by a file and one by a folder; any kind of entry blocks a
    // name, so the answer is 3.
    write_file(box / "photo.png", "");
    write_file(box / "photo (1).png", "");
    fs::create_directory(box / "photo (2).png");
    EXPECT_EQ(*unique_entry_path(fd, "photo.png"), "photo (3).png");
    write_file(box / "archive.tar.gz", "");
    // The number goes before the last extension only, so ".tar" stays part of the stem. A name
    // with no extension, or with just a leading dot as in ".env", gets the number at its end.
    EXPECT_EQ(*unique_entry_path(fd, "archive.tar.gz"), "archive.tar (1).gz");
    write_file(box / "notes", "");
    EXPECT_EQ(*unique_entry_path(fd, "notes"), "notes (1)");
    write_file(box / ".env", "");
    EXPECT_EQ(*unique_entry_path(fd, ".env"), ".env (1)");
    // A link blocks its name like any other entry.
    fs::create_symlink(outside, box / "taken");
    EXPECT_EQ(*unique_entry_path(fd, "taken"), "taken (1)");

    // The wanted name is checked against the entry name rule, although no entry called "bad:name"
    // exists.
    auto refused = unique_entry_path(fd, "bad:name");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), kUnsupportedFileName);

    write_file(box / "many", "");
    // With the plain name and the numbers 1 to 9999 all in use, the search gives up with an error
    // instead of counting on.
    for (int n = 1; n <= 9999; ++n) write_file(box / ("many (" + std::to_string(n) + ")"), "");
    auto exhausted = unique_entry_path(fd, "many");
    ASSERT_FALSE(exhausted);
    EXPECT_EQ(exhausted.error().text(), kTooManyDuplicates);
}

// A component is swapped for a link (and back) while reads and listings run:
// no answer may ever show what lies outside.
TEST_F(ZantroFilesBox, SwappingAComponentForALinkNeverEscapes) {
    fs::create_directories(box / "a");
    write_file(box / "a" / "secret.txt", "inside");
    // Both folders hold a secret.txt with different text, so the content shows which one was read.
    // The second outside file makes a listing of the wrong folder two entries long.
    write_file(outside / "secret.txt", "outside");
    write_file(outside / "only-outside.txt", "outside");
    fs::create_directory_symlink(outside, box / "b");

    // Between two calls.
    auto first = read("a/secret.txt", 0, 100);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["text"], "inside");
    // RENAME_EXCHANGE swaps both names in one atomic step, so "a" exists at every moment, as
    // either the folder or the link. That is why a refusal must be the link sentence and "No such
    // file" would be wrong.
    ASSERT_EQ(::renameat2(AT_FDCWD, (box / "a").c_str(), AT_FDCWD, (box / "b").c_str(), RENAME_EXCHANGE), 0);
    auto second = read("a/secret.txt", 0, 100);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), kSymbolicLinks);
    // Puts the real folder back under "a" before the concurrent part begins.
    ASSERT_EQ(::renameat2(AT_FDCWD, (box / "a").c_str(), AT_FDCWD, (box / "b").c_str(), RENAME_EXCHANGE), 0);

    // While the calls run.
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop) ::renameat2(AT_FDCWD, (box / "a").c_str(), AT_FDCWD, (box / "b").c_str(), RENAME_EXCHANGE);
    });
    // How the rounds divide between reads and refusals depends on scheduling, so neither outcome
    // needs a minimum count of its own.
    int inside_reads = 0;
    int refusals = 0;
    for (int i = 0; i < 3000; ++i) {
        auto text = read("a/secret.txt", 0, 100);
        if (text) {
            ASSERT_EQ((*text)["text"], "inside");
            ++inside_reads;
        } else {
            ASSERT_EQ(text.error(), kSymbolicLinks);
            ++refusals;
        }
        auto listed = list("a");
        if (listed) {
            // One entry means the inside folder was listed; the outside folder would give two.
            ASSERT_EQ(listed->size(), 1u);
            ASSERT_EQ((*listed)[0]["name"], "secret.txt");
        } else {
            ASSERT_EQ(listed.error(), kSymbolicLinks);
        }
    }
    stop = true;
    swapper.join();
    EXPECT_GT(inside_reads + refusals, 0);
}

// Poisoning is for the life of the process, so it is shown in a child.
TEST_F(ZantroFilesBox, FailureInsideTheLockPoisonsEveryLaterCommand) {
    // The exit code carries the result: 0 when all three commands report the poisoned lock and no
    // folder was made, 1 when one of them does not, and 2 when the lock could not be taken at
    // first.
    EXPECT_EXIT(
        {
            try {
                auto lock = lock_files_box();
                if (!lock) std::_Exit(2);
                // Thrown while lock is in scope, so its destructor runs during unwinding, before
                // the handler is entered. Leaving the scope this way is what marks the lock as
                // poisoned.
                throw std::runtime_error("failure while holding the lock");
            } catch (const std::exception&) {
            }
            auto listed = list("");
            auto text = read("x.txt", 0, 1);
            auto created = make_folder("x");
            const bool poisoned = !listed && listed.error() == kPoisonedLock && !text &&
                                  text.error() == kPoisonedLock && !created && created.error() == kPoisonedLock;
            std::_Exit(poisoned && !fs::exists(box / "x") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // This process's lock is untouched, and a lock released normally stays usable.
    { auto lock = lock_files_box(); ASSERT_TRUE(lock); }
    EXPECT_TRUE(list(""));
}

}  // namespace
}  // namespace zantro::files_box::testing

namespace zantro::files_box::testing {
namespace {

// A file system mounted inside the tree (a bind mount of an outside folder on
// the same device included) is never entered. Mounting needs a private mount
// namespace, so the check runs in a child; without the privilege it is skipped.
TEST_F(ZantroFilesBox, MountsInsideTheTreeAreRefused) {
    // Must differ from 0 and 1, so that the parent can tell a lacking privilege from a passed or
    // failed check.
    constexpr int kCannotMount = 77;
    fs::create_directory(box / "bind");
    fs::create_directory(box / "tmp");
    write_file(outside / "secret.txt", "outside");
    // The child gets the new mount namespace alone, and its mounts vanish with it, so nothing has
    // to be unmounted before TearDown deletes the tree.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Making every mount private comes before the first new one; otherwise the mounts could
        // propagate back to the namespace the child came from.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(outside.c_str(), (box / "bind").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount("tmpfs", (box / "tmp").c_str(), "tmpfs", 0, nullptr) != 0) {
            std::_Exit(kCannotMount);
        }
        // Written after mounting, so the file lies on the tmpfs and not in the folder beneath it.
        write_file(box / "tmp" / "x.txt", "mounted");
        bool ok = true;
        // Tries each mount point itself and a file below it, since both must be refused.
        for (const char* path : {"bind", "bind/secret.txt", "tmp", "tmp/x.txt"}) {
            auto listed = list(path);
            auto text = read(path, 0, 10);
            ok = ok && !listed && listed.error() == kReparsePoints && !text && text.error() == kReparsePoints;
        }
        // The two mount points are the only entries in the box, so an empty listing shows that
        // they are left out without making the listing fail.
        auto root = list("");
        ok = ok && root && root->empty();
        // A delete that entered the bind mount would remove the outside file, so that file has to
        // survive the refusal.
        auto deleted = remove({"bind"});
        ok = ok && !deleted && fs::exists(outside / "secret.txt");
        // _Exit skips destructors and the test framework's own ending, so the child neither
        // deletes the shared temporary folder nor reports results. That is why the checks are
        // gathered in ok instead of using EXPECT.
        std::_Exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Tested before the final comparison, which would otherwise count the missing privilege as a
    // failure.
    if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace zantro::files_box::testing
