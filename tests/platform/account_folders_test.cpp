// What the preview account may use: which path of a checkout it cannot read
// (root's home is mode 0700), the short private folders made for it, and the
// readable copy of a program folder.
#include "platform/account_folders.h"
#include "platform/remove_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zantro::platform {
namespace {

namespace fs = std::filesystem;

// An account that owns nothing here and is in none of its groups.
constexpr ChildAccount kStranger{.uid = 4'000'001, .gid = 4'000'001};

class AccountFolders : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = make_private_folder("zantro-account-test-");
        ASSERT_TRUE(made) << made.error();
        m_root = *made;
    }
    void TearDown() override { (void)remove_tree(m_root); }

    fs::path file(const fs::path& path, const std::string& text, unsigned mode) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }

    fs::path m_root;
};

TEST_F(AccountFolders, PrivateFoldersAreShortAndClosedToOthers) {
    struct stat info {};
    ASSERT_EQ(::stat(m_root.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(m_root.parent_path(), fs::path("/tmp"));
    // Room for a browser's socket below it: the folder plus about 47 bytes.
    EXPECT_LT(m_root.string().size() + 47, 108u);
    EXPECT_EQ(first_unreadable_path(m_root, kStranger), m_root);
}

TEST_F(AccountFolders, NamesTheFirstPathTheAccountCannotUse) {
    ::chmod(m_root.c_str(), 0755);
    const fs::path script = file(m_root / "home" / "clone" / "worker.mjs", "run", 0644);
    const fs::path tool = file(m_root / "home" / "clone" / "node", "#!/bin/sh\n", 0744);
    fs::permissions(m_root / "home", fs::perms(0755));
    fs::permissions(m_root / "home" / "clone", fs::perms(0755));
    EXPECT_EQ(first_unreadable_path(script, kStranger), std::nullopt);
    EXPECT_EQ(first_unreadable_path(tool, kStranger, true), tool);  // readable, not runnable by others

    fs::permissions(m_root / "home", fs::perms(0700));  // as root's home is
    EXPECT_EQ(first_unreadable_path(script, kStranger), m_root / "home");
    // The owner and its group still pass.
    struct stat info {};
    ASSERT_EQ(::stat((m_root / "home").c_str(), &info), 0);
    EXPECT_EQ(first_unreadable_path(script, ChildAccount{.uid = info.st_uid, .gid = info.st_gid}), std::nullopt);

    fs::permissions(m_root / "home", fs::perms(0755));
    ::chmod(script.c_str(), 0600);
    EXPECT_EQ(first_unreadable_path(script, kStranger), script);
}

TEST_F(AccountFolders, TheCopyIsReadableByAllAndKeepsLinksAndRunnableFiles) {
    const fs::path source = m_root / "runtime";
    file(source / "worker.mjs", "worker", 0600);
    file(source / "node_modules" / "pkg" / "cli.js", "cli", 0700);
    fs::permissions(source / "node_modules", fs::perms(0700));
    fs::create_directories(source / "node_modules" / ".bin");
    fs::create_symlink("../pkg/cli.js", source / "node_modules" / ".bin" / "cli");
    const fs::path copy = m_root / "copy";
    ASSERT_TRUE(copy_readable_tree(source, copy));

    const auto mode = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    };
    EXPECT_EQ(mode(copy), 0755u);
    EXPECT_EQ(mode(copy / "worker.mjs"), 0644u);
    EXPECT_EQ(mode(copy / "node_modules"), 0755u);
    EXPECT_EQ(mode(copy / "node_modules" / "pkg" / "cli.js"), 0755u);
    EXPECT_EQ(fs::read_symlink(copy / "node_modules" / ".bin" / "cli"), fs::path("../pkg/cli.js"));
    std::ifstream in(copy / "worker.mjs");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "worker");
    EXPECT_FALSE(copy_readable_tree(source, copy)) << "an existing target is refused";
}

}  // namespace
}  // namespace zantro::platform
