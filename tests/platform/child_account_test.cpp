// The options a child that runs untrusted content gets: another account (when
// we are root), an environment of only what we give it, its output discarded
// and its process group ended when it exits; and a folder removal that never
// follows links.
#include "platform/child_process.h"
#include "platform/remove_tree.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zantro::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Options for running a script through /bin/sh with a 20-second deadline. Tests adjust the
// returned options before passing them on.
SpawnOptions account_shell(std::string script) {
    return SpawnOptions{.program = "/bin/sh", .arguments = {"-c", std::move(script)}, .deadline = 20s};
}

TEST(ChildAccount, TheChildGetsOnlyTheEnvironmentItIsGiven) {
    ::setenv("ZANTRO_CHILD_SECRET", "ours", 1);
    SpawnOptions options = account_shell("env | sort");
    // B is both set and removed, and removal wins. With inheritance off, the variable set in our
    // own environment above must not appear either; comparing the complete output catches any
    // extra entry.
    options.set_environment = {{"HOME", "/somewhere"}, {"B", "2"}};
    options.remove_environment = {"B"};
    options.inherit_environment = false;
    auto result = run_child(options);
    ::unsetenv("ZANTRO_CHILD_SECRET");
    ASSERT_TRUE(result) << result.error();
    // The shell adds PWD itself.
    EXPECT_EQ(result->output, "HOME=/somewhere\nPWD=" + fs::current_path().string() + "\n");
}

TEST(ChildAccount, DiscardedOutputIsNeverRead) {
    // The script writes to both streams and exits with 4. Both texts must come back empty, while
    // the exit code is still reported.
    SpawnOptions options = account_shell("echo out; echo err >&2; readlink /proc/$$/fd/1 > /dev/null; exit 4");
    options.discard_output = true;
    auto result = run_child(options);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->end, ChildEnd::exited);
    EXPECT_EQ(result->exit_code, 4);
    EXPECT_EQ(result->output, "");
    EXPECT_EQ(result->error_output, "");
}

TEST(ChildAccount, RootHandsTheChildToAnotherAccount) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can switch accounts";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Copied at once, because getpwnam returns storage that a later lookup may overwrite.
    const ChildAccount account{nobody->pw_uid, nobody->pw_gid};
    // Prints user, group, all groups, process group and process id. A single entry from id -G
    // shows that root's extra groups were dropped, and a process group equal to the process id
    // shows that the child leads its own group. tr removes the padding ps adds.
    SpawnOptions options = account_shell("echo $(id -u) $(id -g) $(id -G) $(ps -o pgid= -p $$ | tr -d ' ') $$");
    options.run_as = account;
    options.working_folder = "/";
    auto result = run_child(options);
    ASSERT_TRUE(result) << result.error();
    const std::string pid = std::to_string(result->pid);
    const std::string ids = std::to_string(account.uid) + " " + std::to_string(account.gid) + " ";
    EXPECT_EQ(result->output, ids + std::to_string(account.gid) + " " + pid + " " + pid + "\n");

    // A program it may not run is reported as the start's failure.
    const fs::path folder = fs::temp_directory_path() / ("zantro-account-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The script itself is runnable by everyone. It is the closed folder above it that stops the
    // other account.
    fs::permissions(folder, fs::perms(0700));
    std::ofstream(folder / "run.sh") << "#!/bin/sh\nexit 0\n";
    fs::permissions(folder / "run.sh", fs::perms(0755));
    auto refused = run_child({.program = folder / "run.sh", .run_as = account});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Permission denied");
    fs::remove_all(folder);
}

TEST(RemoveTree, LinksAreRemovedNeverEntered) {
    const fs::path root = fs::temp_directory_path() / ("zantro-remove-" + std::to_string(::getpid()));
    fs::create_directories(root / "outside");
    std::ofstream(root / "outside" / "keep.txt") << "keep";
    const fs::path tree = root / "tree";
    // Places links to a folder and to a file, and a fifo, at different depths, so removal meets
    // each kind while walking down.
    fs::create_directories(tree / "a" / "b" / "c");
    std::ofstream(tree / "a" / "b" / "c" / "file") << "x";
    fs::create_directory_symlink(root / "outside", tree / "a" / "link");
    fs::create_symlink(root / "outside" / "keep.txt", tree / "a" / "b" / "file-link");
    ::mkfifo((tree / "fifo").c_str(), 0600);
    ASSERT_TRUE(remove_tree(tree));
    // Looks at the path itself without following it, so even a dangling link left behind would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::exists(root / "outside" / "keep.txt"));

    // The folder itself may not be a link.
    fs::create_directory_symlink(root / "outside", root / "alias");
    // Removing through a link to a folder is refused, and the folder it points to keeps its
    // content.
    auto refused = remove_tree(root / "alias");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Not a directory");
    EXPECT_TRUE(fs::exists(root / "outside" / "keep.txt"));
    fs::remove_all(root);
}

}  // namespace
}  // namespace zantro::platform
