/*
 * Checks that files::write_file_atomically puts either the complete new content or the old one
 * under the target's name. Each test works in a new folder under /tmp and reads the target back;
 * two also count the folder's entries to find leftover temporaries. The last test forks a child
 * that rewrites one file without pause and kills it at random moments.
 */
#include "common/atomic_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zantro;

namespace {

class ZantroAtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zantro-atomic-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // A missing file and an empty one both give an empty string.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }

    fs::path m_folder;
};

}  // namespace

TEST_F(ZantroAtomicFile, ReplacesTheWholeFileAndLeavesNoTemporary) {
    fs::path target = m_folder / "settings.bin";
    ASSERT_TRUE(files::write_file_atomically(target, std::string_view("first, longer content")));
    // The second text is shorter, so writing over the first in place would leave a visible tail.
    ASSERT_TRUE(files::write_file_atomically(target, std::string_view("second")));
    EXPECT_EQ(read(target), "second");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);
}

TEST_F(ZantroAtomicFile, UsesTheNamedTemporary) {
    fs::path target = m_folder / "market-opensea.dpapi";
    ASSERT_TRUE(files::write_file_atomically(target, std::string_view("key"), {.temporary = m_folder / "market-opensea.tmp"}));
    EXPECT_EQ(read(target), "key");
    EXPECT_FALSE(fs::exists(m_folder / "market-opensea.tmp"));
}

TEST_F(ZantroAtomicFile, FailureLeavesTheOldFile) {
    fs::path target = m_folder / "keep.json";
    ASSERT_TRUE(files::write_file_atomically(target, std::string_view("old")));
    // The target's name is taken by a folder: the rename fails.
    fs::path blocked = m_folder / "blocked";
    // A non-empty folder cannot be replaced by a file.
    fs::create_directories(blocked / "inner");
    Status failed = files::write_file_atomically(blocked, std::string_view("new"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Is a directory");
    EXPECT_EQ(read(target), "old");
    // The two entries are keep.json and blocked; a third would be the failed write's temporary.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 2);

    // Missing parent folders are reported, not created.
    Status missing = files::write_file_atomically(m_folder / "absent" / "x.json", std::string_view("new"));
    EXPECT_EQ(missing.error(), "No such file or directory");
}

// A writer killed at any moment leaves the old content or the new one under
// the target's name, never a mix or a cut-off file.
TEST_F(ZantroAtomicFile, KilledWriterNeverLeavesAPartialFile) {
    fs::path target = m_folder / "secret.dpapi";
    const std::string initial(1000, '0');
    // The three contents differ in letter and length (1000, 1048576 and 1572864 bytes), so no mix
    // or cut-off piece equals any of them.
    const std::string versions[] = {std::string(1 << 20, 'a'), std::string(3 << 19, 'b')};
    ASSERT_TRUE(files::write_file_atomically(target, std::string_view(initial)));

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(0, 20000);
    int kills_during_writes = 0;
    for (int round = 0; round < 60; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (unsigned i = 0;; ++i) {
                // _exit ends the child at once, without running the exit handlers and buffers it
                // shares with the parent's test run.
                if (!files::write_file_atomically(target, std::string_view(versions[i % 2]))) ::_exit(1);
            }
        }
        ::usleep(delay_us(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that stopped through _exit(1) was not ended by a signal, so a failed write shows
        // up here.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";
        ++kills_during_writes;

        std::string content = read(target);
        // The initial content stays valid for a child killed before its first write finished. The
        // child has been reaped, so nothing writes during the read.
        bool whole = content == initial || content == versions[0] || content == versions[1];
        ASSERT_TRUE(whole) << "round " << round << ": " << content.size() << " bytes";
    }
    EXPECT_EQ(kills_during_writes, 60);
}
