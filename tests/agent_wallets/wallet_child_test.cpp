// Wallet runtime children with real processes: finding node on PATH, the
// fixed failure sentences with their exit suffix, and what never reaches a
// child from our environment.
#include "agent_wallets/wallet_child.h"
#include "agent_wallets_fixture.h"

#include <csignal>
#include <sys/stat.h>

namespace zantro::agent_wallets::testing {
namespace {

using namespace std::chrono_literals;

// The expected sentences are written out here instead of being taken from the code under test, so
// a change of wording there fails the tests. Each one serves both the plain mapping cases and the
// cases with an exit suffix.
constexpr std::string_view kDownload =
    "A required download failed. Check internet access, proxy and certificates, then retry.";
constexpr std::string_view kAccess =
    "Windows blocked access to the wallet support files. Check folder permissions and Windows Security, then retry.";
constexpr std::string_view kOther = "Wallet support failed. Retry setup; existing wallet data was kept.";

// Replaces the mode after writing, so the file ends with read, write and execute for its owner and
// nothing for group or others. Without the execute bit the file could not be started as a program.
void make_executable(const fs::path& path, std::string_view script) {
    write_text(path, script);
    fs::permissions(path, fs::perms::owner_all);
}

// These tests change environment variables, which belong to the whole process, so the fixture
// keeps PATH and puts it back after each test.
class WalletChildTest : public AgentWalletsTest {
protected:
    void SetUp() override {
        AgentWalletsTest::SetUp();
        const char* path = std::getenv("PATH");
        // getenv answers null for an unset variable, and a std::string cannot be built from null;
        // an unset PATH is therefore kept as an empty string.
        m_path = path ? path : "";
    }
    // Runs even after a failed assertion, so a test may leave PATH, NODE_OPTIONS or
    // XVERSE_PASSWORD changed and the next one still starts without them.
    void TearDown() override {
        ::setenv("PATH", m_path.c_str(), 1);
        ::unsetenv("NODE_OPTIONS");
        ::unsetenv("XVERSE_PASSWORD");
        AgentWalletsTest::TearDown();
    }
    // The whole script is one argument after -c, so redirections, `$$` and `&` are handled by the
    // shell. The 20 seconds are real time and end a child that hangs.
    static WalletChild shell(std::string script) {
        return WalletChild{.program = "/bin/sh", .arguments = {"-c", std::move(script)}, .deadline = 20s};
    }
    // Folds both results into one string for the tables. The "ok:" prefix keeps printed output
    // from passing as an error sentence with the same words.
    static std::string outcome(const WalletChild& child) {
        auto ran = run_wallet_child(child);
        return ran ? "ok:" + *ran : ran.error();
    }
    std::string m_path;
};

TEST_F(WalletChildTest, FindsTheFirstNodeFileOnPath) {
    // "b/node" makes a folder named node, which must not count as the program. Folder a holds just
    // a link under another name at first, so the first real match is in c, ahead of the one in d.
    for (const char* folder : {"a", "b/node", "c", "d"}) fs::create_directories(temp / folder);
    make_executable(temp / "c" / "node", "#!/bin/sh\n");
    make_executable(temp / "d" / "node", "#!/bin/sh\n");
    fs::create_symlink(temp / "c" / "node", temp / "a" / "link");

    ::setenv("PATH",
             ("::" + (temp / "a").string() + ":" + (temp / "b").string() + "::" + (temp / "c").string() + ":" +
              (temp / "d").string())
                 .c_str(),
             1);
    auto found = find_node();
    ASSERT_TRUE(found) << found.error();
    // Compared in canonical form because the temporary folder may itself be reached through a
    // link.
    EXPECT_EQ(*found, fs::canonical(temp / "c" / "node"));

    // A link named node resolves to its target.
    fs::rename(temp / "a" / "link", temp / "a" / "node");
    found = find_node();
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, fs::canonical(temp / "c" / "node"));

    // Empty entries never mean the working folder.
    const fs::path before = fs::current_path();
    // Folder d holds a usable node, so a search that took an empty entry for the working folder
    // would succeed here instead of failing.
    fs::current_path(temp / "d");
    ::setenv("PATH", ":", 1);
    EXPECT_EQ(find_node().error(), kNodeRequired);
    fs::current_path(before);
    ::unsetenv("PATH");
    // An unset PATH gives the same answer as one without a match.
    EXPECT_EQ(find_node().error(), kNodeRequired);
}

TEST_F(WalletChildTest, NpmOutputMapsToTheFirstMatchingRow) {
    // The order of the rows decides, not the order in the text: with EPERM on the first line and
    // ENOTFOUND on the second, the download sentence still wins over the access one. Letter case
    // does not matter, bytes that are not UTF-8 do not stop the match, and text without a known
    // code, even empty text, gets the general sentence.
    struct Case {
        std::string output;
        std::string_view sentence;
    } cases[] = {
        {"npm ERR! code EBADENGINE",
         "The installed Node.js version is unsupported. Install Node.js 22 or newer and restart Zantro."},
        {"npm error code EPERM\nnpm error errno ENOTFOUND", kDownload},
        {"eperm then EnotFound", kDownload},
        {"npm error code EACCES", kAccess},
        {"npm ERR! 403 Forbidden - GET",
         "A dependency download was blocked (HTTP 403). Check access to npm and GitHub release downloads, then retry."},
        {"ENOSPC: no space left", "There is not enough disk space for wallet support."},
        {"MODULE_NOT_FOUND: Wallet runtime dependency unavailable.",
         "A wallet runtime dependency is missing or incompatible. Retry setup to repair it."},
        {"gyp ERR! build error",
         "The native password-hashing dependency could not be installed. Check GitHub download access and use a "
         "supported Node.js LTS installation."},
        {"Wallet operation failed.", kOther},
        {"\xff\xfe EACCES", kAccess},
        {"", kOther},
    };
    for (const auto& c : cases) EXPECT_EQ(map_npm_error(c.output), c.sentence) << c.output;
}

TEST_F(WalletChildTest, FailuresAreFixedSentencesWithTheExitSuffix) {
    // Printed text comes back only on exit 0; on failure it merely selects a sentence, so "private
    // details" is absent from the answer. ENOTFOUND printed on standard output selects a row just
    // as EACCES on standard error does. A child killed by a signal reports 128 plus its number, so
    // signal 9 gives 137. A program that cannot be started has no exit code and no suffix.
    struct Case {
        WalletChild child;
        std::string answer;
    } cases[] = {
        {shell("printf secret-output; exit 0"), "ok:secret-output"},
        {shell("echo 'npm error code EACCES' >&2; exit 1"), std::string(kAccess) + " (exit 1)"},
        {shell("echo private details; exit 1"), std::string(kOther) + " (exit 1)"},
        {shell("echo ENOTFOUND; exit 2"), std::string(kDownload) + " (exit 2)"},
        {shell("kill -9 $$"), std::string(kOther) + " (exit 137)"},
        {WalletChild{.program = temp / "no-node"}, "Could not start wallet support."},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.child), c.answer);
}

TEST_F(WalletChildTest, OutputIsKeptUpToTheCap) {
    // Writing 3,000,000 bytes must neither fail the run nor block the child. The two bounds below
    // accept a kept size from the cap down to 8191 bytes under it.
    auto ran = run_wallet_child(shell("head -c 3000000 /dev/zero"));
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_LE(ran->size(), kMaxWalletChildOutput);
    EXPECT_GT(ran->size(), kMaxWalletChildOutput - 8192);
}

TEST_F(WalletChildTest, TheDeadlineAndAnInputThatCannotBeDelivered) {
    auto late = shell("sleep 30");
    late.deadline = 10s;
    const auto origin = std::chrono::steady_clock::now();
    int readings = 0;
    // The first reading fixes the start and each later one is 10.001 seconds on, just past the 10
    // second deadline. The timeout is thus reached without waiting for the 30 second sleep.
    late.clock = [&] { return readings++ == 0 ? origin : origin + 10s + 1ms; };
    EXPECT_EQ(outcome(late),
              "Wallet operation timed out. Existing wallet data was kept; use Retry setup instead of creating another "
              "wallet.");

    auto gone = shell("exit 0");
    // The child exits without reading. A megabyte is more than a pipe normally buffers, so the
    // write cannot complete, and that failure is reported although the exit code is 0.
    gone.payload = std::string(1'000'000, '{');
    EXPECT_EQ(outcome(gone), "Could not authenticate wallet operation.");
}

TEST_F(WalletChildTest, AGrandchildHoldingStandardOutputMakesItUnavailable) {
    // The background sleep inherits standard output, so the pipe stays open after the shell has
    // exited with 0. `$!` is the id of that sleep, saved so the test can end it.
    auto child = shell("sleep 30 & echo $! > '" + (temp / "grandchild").string() + "'; exit 0");
    EXPECT_EQ(outcome(child), "Wallet output was unavailable.");
    const int grandchild = std::atoi(read_text(temp / "grandchild").c_str());
    // atoi gives 0 for empty text, and kill with 0 would signal the test's own process group, so
    // the test must stop here before the kill.
    ASSERT_GT(grandchild, 1) << "the grandchild's id was not written";
    ::kill(grandchild, SIGKILL);
}

TEST_F(WalletChildTest, NodeOptionsAndWalletSecretsOfOurEnvironmentNeverReachAChild) {
    ::setenv("NODE_OPTIONS", "--require /nonexistent/hook.js", 1);
    ::setenv("XVERSE_PASSWORD", "from-our-environment", 1);
    // With NODE_OPTIONS passed on, node would fail at start on the absent hook file, so a
    // successful run already shows that it was dropped.
    auto node = find_node();
    ASSERT_TRUE(node) << node.error();
    auto ran = run_wallet_child(WalletChild{
        .program = *node,
        .arguments = {"-e",
                      "process.stdout.write(String(process.env.NODE_OPTIONS)+','+String(process.env.XVERSE_PASSWORD))"},
        .environment = {{"XVERSE_PASSWORD", "set-by-caller"}},
        .deadline = 20s,
    });
    ASSERT_TRUE(ran) << ran.error();
    // String(undefined) prints "undefined". The second one shows that XVERSE_PASSWORD is withheld
    // even when the caller sets it in `environment`, not just when it is inherited.
    EXPECT_EQ(*ran, "undefined,undefined");
}

TEST_F(WalletChildTest, NpmRunsSeeTheNodeFolderFirst) {
    ::setenv("PATH", "/usr/bin::/bin", 1);
    // The empty entry between the two colons is dropped, since programs that search PATH may read
    // it as the working folder.
    EXPECT_EQ(search_path_with("/opt/node/bin"), "/opt/node/bin:/usr/bin:/bin");
    ::unsetenv("PATH");
    // With no PATH the folder stands alone, without a trailing colon that would add an empty
    // entry.
    EXPECT_EQ(search_path_with("/opt/node/bin"), "/opt/node/bin");
}

}  // namespace
}  // namespace zantro::agent_wallets::testing
