// The wallet runtime installed by real npm (Node.js 22 from the build tree)
// from a fake registry on 127.0.0.1 that holds stand-ins of the wallet CLI and
// of argon2, and runner.cjs run directly.
#include "agent_wallets/wallet_child.h"
#include "common/endpoints.h"
#include "agent_wallets/wallet_unlock_secret.h"
#include "agent_wallets/xverse_runtime.h"
#include "agent_wallets_fixture.h"
#include "fakes/npm_registry.h"
#include "platform/child_process.h"

#include <netinet/in.h>
#include <atomic>
#include <thread>
#include <sys/socket.h>

#include <nlohmann/json.hpp>
#include <sodium.h>

namespace zantro::agent_wallets::testing {
namespace {

using namespace std::chrono_literals;

// Both paths are compiled in by the build, so the tests do not depend on the folder they are
// started from.
const fs::path kNodeHome = ZANTRO_TEST_NODE_HOME;
const fs::path kFixtures = ZANTRO_TEST_FIXTURES;

// A loopback port on which nothing listens.
unsigned short closed_port() {
    // Binding to port 0 lets the system pick a free port, and getsockname reads which one it
    // chose. The socket is closed without ever listening, so a connection to that port is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    // The port is stored in network byte order and has to be turned round before it is printed in
    // a URL.
    return ntohs(address.sin_port);
}

class XverseRuntime : public AgentWalletsTest {
protected:
    void SetUp() override {
        AgentWalletsTest::SetUp();
        // A failed assertion here leaves SetUp at once and the test body is not run, so an absent
        // Node.js is reported by this one message.
        ASSERT_TRUE(fs::is_regular_file(kNodeHome / "bin" / "node")) << "scripts/setup installs Node.js 22 there";
        // Kept without the Node.js folder in front, because wrap_node builds a PATH from it in
        // which the real npm is not added.
        m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", ((kNodeHome / "bin").string() + ":" + m_path).c_str(), 1);
        ::setenv("npm_config_cache", (temp / "npm-cache").c_str(), 1);
        ::setenv("npm_config_update_notifier", "false", 1);
        ::setenv("npm_config_fetch_retries", "0", 1);
        fs::create_directories(storage);
        registry = std::make_unique<fakes::NpmRegistry>(temp / "registry");
        // Must follow the creation of the registry, whose address it needs.
        use_registry(registry->base_url());
    }
    void TearDown() override {
        ::setenv("PATH", m_path.c_str(), 1);
        ::unsetenv("ZANTRO_ENDPOINTS_FILE");
        AgentWalletsTest::TearDown();
    }
    // Points the runtime at a registry through an endpoints file. It can be called again within a
    // test: the file is overwritten, which is how the unreachable registry is set up after SetUp
    // has already chosen the working one.
    void use_registry(const std::string& url) {
        write_text(temp / "endpoints.json", nlohmann::json{{"npm-registry", url}}.dump());
        // The variable set below names the override file, and this call permits its use.
        zantro::endpoints::allow_override_file(true);
        ::setenv("ZANTRO_ENDPOINTS_FILE", (temp / "endpoints.json").c_str(), 1);
    }
    // Publishes the two packages the runtime needs. The CLI depends on exactly argon2 0.41.1, and
    // argon2 runs `node build.js` on install, which stands for its native build. The integrity and
    // delay settings apply to the CLI package alone, and the result is false as soon as either
    // package cannot be added.
    bool publish(bool wrong_integrity = false, std::chrono::milliseconds delay = 0ms) {
        return registry->add({.name = "argon2",
                              .version = "0.41.1",
                              .files = {{"index.js", read_text(kFixtures / "argon2" / "index.js")},
                                        {"build.js", read_text(kFixtures / "argon2" / "build.js")}},
                              .scripts = {{"install", "node build.js"}}}) &&
               registry->add({.name = "@secretkeylabs/xverse-agent-wallet",
                              .version = "1.0.1",
                              .files = {{"dist/cli.js", read_text(kFixtures / "xverse-cli" / "cli.js")}},
                              .dependencies = {{"argon2", "0.41.1"}},
                              .wrong_integrity = wrong_integrity,
                              .delay = delay});
    }
    // Folds the result into one string: "ready:" and the path of node on success, otherwise the
    // error sentence.
    std::string prepare() {
        auto prepared = prepare_xverse_runtime(storage);
        return prepared ? "ready:" + prepared->string() : prepared.error();
    }
    // A node on PATH that answers --version with `version` and is the real
    // Node.js 22 otherwise; no npm beside it.
    void wrap_node(const std::string& version) {
        // One folder per version, so that several wrapped nodes can exist in the same test.
        const fs::path bin = temp / ("node-" + version) / "bin";
        fs::create_directories(bin);
        // Only --version is answered by the script. For other calls exec replaces the shell with
        // the real node, so arguments, exit code and signals pass through unchanged.
        write_text(bin / "node", "#!/bin/sh\nif [ \"$1\" = --version ]; then echo " + version + "; exit 0; fi\nexec '" +
                                     (kNodeHome / "bin" / "node").string() + "' \"$@\"\n");
        fs::permissions(bin / "node", fs::perms::owner_all);
        ::setenv("PATH", (bin.string() + ":" + m_path).c_str(), 1);
    }
    // Comparing this count before and after a call shows whether npm went to the registry.
    std::size_t requests() const { return registry->requests().size(); }

    std::unique_ptr<fakes::NpmRegistry> registry;
    std::string m_path;
};

TEST(XverseRuntimeVersion, ReadsTheMajorVersionOfNode) {
    // Surrounding blanks and any run of leading v are dropped, and the number ends at the first
    // dot or the end: "  vv24.3.0 " gives 24 and "22" gives 22. A plus sign is accepted, a minus
    // sign is not. The part before the dot must be a number throughout, so "22a" fails, and
    // 4294967296 is 2^32, one more than a 32-bit unsigned can hold.
    struct Case {
        const char* output;
        std::optional<unsigned> major;
    } cases[] = {{"v22.0.0\n", 22},
                 {"  vv24.3.0 ", 24},
                 {"v20.11.1", 20},
                 {"+23", 23},
                 {"22", 22},
                 {"v", std::nullopt},
                 {"", std::nullopt},
                 {"v-22.1", std::nullopt},
                 {"v22a.1", std::nullopt},
                 {"v4294967296.0", std::nullopt},
                 {"\xff", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(node_major_version(c.output), c.major) << c.output;
}

TEST_F(XverseRuntime, NodeOlderThan22IsRefusedBeforeAnythingIsCreated) {
    wrap_node("v20.11.1");
    EXPECT_EQ(prepare(), "Xverse dependencies require Node.js 22 or newer. Install Node.js LTS and restart Zantro.");
    // The version is checked before the storage folder is touched, so a refusal leaves no
    // half-made runtime behind.
    EXPECT_TRUE(fs::is_empty(storage));
    // npm is also looked for in this system location, where it would be found although the wrapped
    // node has none beside it.
    if (fs::exists("/usr/share/nodejs/npm/bin/npm-cli.js")) GTEST_SKIP() << "a system npm would be found";
    // Both versions pass the check, 22 being the lowest allowed, so the answer moves on to the
    // next requirement: an npm that belongs to the node found.
    for (const char* version : {"v22.0.0", "v24.3.0"}) {
        wrap_node(version);
        EXPECT_EQ(prepare(), "Wallet support requires a standard Node.js/npm installation.") << version;
    }
    EXPECT_TRUE(fs::is_empty(storage));
    ::unsetenv("PATH");
    // With no PATH the search for node fails first, before a version or npm can matter.
    EXPECT_EQ(prepare(), kNodeRequired);
}

TEST_F(XverseRuntime, InstallsChecksAndRepairsTheRuntime) {
    ASSERT_TRUE(publish());
    // Success names the real node inside kNodeHome, the one later used to run the adapter script.
    const std::string ready = "ready:" + (kNodeHome / "bin" / "node").string();
    ASSERT_EQ(prepare(), ready);
    const fs::path runtime = storage / "runtime";
    // The marker holds the version of the installed runtime. The steps below damage one piece at a
    // time while the others stay, to show that the marker alone does not make a runtime ready.
    EXPECT_EQ(read_text(runtime / ".zantro-xverse-ready"), "1.0.1-zantro-2");
    // This file comes from argon2's install script, so it shows that npm ran package scripts and
    // did more than unpack.
    EXPECT_TRUE(fs::exists(runtime / "node_modules/argon2/build/Release/argon2.js"));
    EXPECT_EQ(read_text(storage / "runner.cjs"), xverse_runner_script());
    bool fetched_cli = false;
    // Looks for the CLI's name among the requests, to be sure the package came from the fake
    // registry and not from elsewhere.
    for (const auto& request : registry->requests()) {
        if (request.target.find("xverse-agent-wallet") != std::string::npos) fetched_cli = true;
    }
    EXPECT_TRUE(fetched_cli);

    // Ready: no npm run, and the adapter script comes back.
    fs::remove(storage / "runner.cjs");
    // Taken after the first install, so any request from here on would belong to the second
    // prepare.
    const std::size_t before = requests();
    ASSERT_EQ(prepare(), ready);
    EXPECT_EQ(requests(), before);
    EXPECT_EQ(read_text(storage / "runner.cjs"), xverse_runner_script());

    // A marker with a line end is no match; the rewrite has none.
    write_text(runtime / ".zantro-xverse-ready", "1.0.1-zantro-2\n");
    // The comparison is exact: one extra line end makes the runtime count as not ready, and the
    // marker is written again.
    ASSERT_EQ(prepare(), ready);
    EXPECT_EQ(read_text(runtime / ".zantro-xverse-ready"), "1.0.1-zantro-2");

    // A deleted native build is rebuilt.
    fs::remove_all(runtime / "node_modules/argon2/build");
    ASSERT_EQ(prepare(), ready);
    // The marker was intact this time, so the absent build result must have been noticed by
    // itself.
    EXPECT_TRUE(fs::exists(runtime / "node_modules/argon2/build/Release/argon2.js"));

    // A damaged CLI package is installed afresh, although npm's own record
    // of the tree still lists it.
    fs::remove(storage / kXverseCliPath);
    ASSERT_EQ(prepare(), ready);
    EXPECT_TRUE(fs::exists(storage / kXverseCliPath));
}

TEST_F(XverseRuntime, AnInstallThatOverrunsItsDeadlineIsEndedAndRepairedNextTime) {
    // The 3 second delay keeps npm waiting for the CLI package, which leaves time for the clock to
    // jump while the install is still running.
    ASSERT_TRUE(publish(false, 3s));
    // Once npm has asked the registry, the clock jumps past every deadline.
    std::atomic<bool> late{false};
    std::thread watcher([&] {
        // Waits for the first request in steps of 5 ms, at most 6000 times, about 30 seconds.
        // `late` is set either way, so the install cannot run on without a deadline if npm never
        // asks.
        for (int i = 0; i < 6000 && requests() == 0; ++i) std::this_thread::sleep_for(5ms);
        late = true;
    });
    // Runs at normal speed until the watcher sets `late`, then 300 seconds ahead. The flag is
    // atomic because it is written on the watcher's thread and read here.
    const platform::ChildClock clock = [&] { return std::chrono::steady_clock::now() + (late ? 300s : 0s); };
    auto prepared = prepare_xverse_runtime(storage, clock);
    // Joined before the first assertion that can leave the test, since destroying a thread that is
    // still joinable ends the whole process.
    watcher.join();
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(),
              "Xverse package installation: Wallet operation timed out. Existing wallet data was kept; use Retry "
              "setup instead of creating another wallet.");
    // The runtime folder exists from the broken attempt, but the adapter script does not: it is
    // written after a successful install.
    EXPECT_TRUE(fs::is_directory(storage / "runtime"));
    EXPECT_FALSE(fs::exists(storage / "runner.cjs"));

    // Published again without the delay. The same storage folder is used, so prepare has to cope
    // with whatever the ended npm left in it.
    ASSERT_TRUE(publish());
    EXPECT_EQ(prepare(), "ready:" + (kNodeHome / "bin" / "node").string());
}

TEST_F(XverseRuntime, AnUnreachableRegistryGivesTheDownloadSentence) {
    // Nothing was published and nothing answers on this port. With npm's retries set to 0 in
    // SetUp, the refused connection fails the install at once.
    use_registry("http://127.0.0.1:" + std::to_string(closed_port()));
    // The error is built from three parts: the step that failed, the sentence chosen from npm's
    // output and npm's exit code.
    EXPECT_EQ(prepare(),
              "Xverse package installation: A required download failed. Check internet access, proxy and "
              "certificates, then retry. (exit 1)");
    // Neither the marker nor the script may exist after a failure, or the next call could take the
    // runtime for ready.
    EXPECT_FALSE(fs::exists(storage / "runtime" / ".zantro-xverse-ready"));
    EXPECT_FALSE(fs::exists(storage / "runner.cjs"));
}

TEST_F(XverseRuntime, ATarballFailingItsIntegrityCheckIsRefused) {
    // The registry announces a checksum that the CLI tarball does not match. npm's message for
    // that fits none of the special rows, so the general sentence is expected.
    ASSERT_TRUE(publish(/*wrong_integrity=*/true));
    EXPECT_EQ(
        prepare(),
        "Xverse package installation: Wallet support failed. Retry setup; existing wallet data was kept. (exit 1)");
    // A rejected tarball must leave no CLI to run and no marker that would let a later call skip
    // the install.
    EXPECT_FALSE(fs::exists(storage / kXverseCliPath));
    EXPECT_FALSE(fs::exists(storage / "runtime" / ".zantro-xverse-ready"));
}

// Places the adapter script and the CLI by hand, so these tests exercise runner.cjs itself without
// a single npm install.
class XverseRunner : public XverseRuntime {
protected:
    void SetUp() override {
        XverseRuntime::SetUp();
        write_text(storage / "runner.cjs", xverse_runner_script());
        fs::create_directories(temp / "cli" / "dist");
        write_text(temp / "cli" / "dist" / "cli.js", read_text(kFixtures / "xverse-cli" / "cli.js"));
        cli = temp / "cli" / "dist" / "cli.js";
        // The vault lies inside a folder named by a wallet id, as it does for a real wallet. It is
        // not created here.
        home = storage / "11111111-2222-4333-8444-555555555555" / "vault";
    }
    // Runs runner.cjs straight, without the wallet child layer.
    platform::ChildResult run_runner(const std::string& action, std::string input) {
        // The two XVERSE variables are set on purpose: the runner has to remove them before the
        // CLI starts, and the CLI's record shows whether it did.
        auto ran = platform::run_child({
            .program = kNodeHome / "bin" / "node",
            .arguments = {(storage / "runner.cjs").string(), cli.string(), action},
            .set_environment = {{"XVERSE_MNEMONIC", "leak"}, {"XVERSE_DAEMON_TOKEN", "leak"}},
            .input = std::move(input),
            .deadline = 30s,
        });
        // Not an ASSERT, which cannot be used in a function that returns a value; a child that did
        // not run gives an empty result instead.
        EXPECT_TRUE(ran) << ran.error();
        return ran ? std::move(*ran) : platform::ChildResult{};
    }
    // Builds the one message the runner reads from standard input. The JSON library escapes the
    // path and the password, so neither can break the message.
    std::string request(const std::string& password) {
        return nlohmann::json{{"home", home.string()}, {"password", password}}.dump();
    }
    fs::path cli;
    fs::path home;
};

TEST_F(XverseRunner, IsWrittenByteForByteWithCrLfLines) {
    const std::string_view script = xverse_runner_script();
    EXPECT_TRUE(
        script.starts_with("// Zantro-owned adapter. Secrets arrive only over stdin; no arbitrary CLI "
                           "arguments are accepted here.\r\n"));
    // Counts line feeds and those preceded by a carriage return. Equal totals mean that no line
    // ends in a bare line feed, for instance after an editor or checkout has converted the script.
    std::size_t lf = 0, crlf = 0;
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '\n') {
            ++lf;
            if (i > 0 && script[i - 1] == '\r') ++crlf;
        }
    }
    EXPECT_EQ(lf, crlf);
    EXPECT_TRUE(script.ends_with("});\r\n"));
}

TEST_F(XverseRunner, HandsTheCliItsWordsAndThePasswordOnlyThroughItsEnvironment) {
    // Two joined UUIDs, 72 characters, the form make_unlock_password produces.
    const std::string password = "11111111-2222-4333-8444-55555555555566666666-7777-4888-9999-aaaaaaaaaaaa";
    auto result = run_runner("status", request(password));
    EXPECT_EQ(result.exit_code, 0) << result.error_output;
    // No vault exists yet, so the status answer is passed through from the CLI as it is, without
    // an added line end.
    EXPECT_EQ(result.output, R"({"exists":false})");
    auto call = nlohmann::json::parse(read_text(home / "calls.jsonl"));
    // The caller sends just the action name "status"; the network, the command words and --json
    // are added by the runner.
    EXPECT_EQ(call["args"], (nlohmann::json{"--network", "mainnet", "wallet", "status", "--json"}));
    EXPECT_EQ(call["argv0IsNode"], true);
    EXPECT_EQ(call["usesDaemon"], "false");
    // Null means the CLI did not see the variable: the "leak" values from run_runner were removed
    // on the way.
    EXPECT_EQ(call["mnemonic"], nullptr);
    EXPECT_EQ(call["daemonToken"], nullptr);
    EXPECT_EQ(call["passwordOnCommandLine"], false);
    // The CLI records a hash instead of the password; SHA-256 has 32 bytes, thus 64 hexadecimal
    // digits.
    EXPECT_EQ(call["passwordSha256"].get<std::string>().size(), 64u);

    const std::pair<const char*, const char*> words[] = {{"create", "wallet create"},
                                                         {"addresses", "bitcoin receive"},
                                                         {"balance", "bitcoin balance"},
                                                         {"backup", "wallet export"}};
    for (const auto& [action, expected] : words) {
        // The CLI appends one line per call, and parsing the file as a single JSON value works
        // only while it holds one line.
        fs::remove(home / "calls.jsonl");
        EXPECT_EQ(run_runner(action, request(password)).exit_code, 0) << action;
        auto args = nlohmann::json::parse(read_text(home / "calls.jsonl"))["args"];
        // Elements 0 and 1 are --network and mainnet, so the command words start at index 2.
        EXPECT_EQ(args[2].get<std::string>() + " " + args[3].get<std::string>(), expected);
    }
}

TEST_F(XverseRunner, TheUnlockPasswordTravelsOnlyOnStandardInput) {
    // The secret file lies beside the vault in the wallet folder, not inside it, so the folder is
    // derived from `home`.
    const fs::path wallet = home.parent_path();
    fs::create_directories(wallet);
    const std::string password = make_unlock_password();
    // Follows the path a real wallet takes: the password is made, sealed to disk, read back and
    // then sent to the child as payload.
    ASSERT_TRUE(store_wallet_unlock_secret(wallet, password));
    auto opened = read_wallet_unlock_secret(wallet);
    ASSERT_TRUE(opened) << opened.error();

    auto answer = run_wallet_child({
        .program = kNodeHome / "bin" / "node",
        .arguments = {(storage / "runner.cjs").string(), cli.string(), "create"},
        .working_folder = storage,
        .payload = request(*opened),
        .deadline = 30s,
    });
    ASSERT_TRUE(answer) << answer.error();
    // The answer goes back to the caller, so the password must not be echoed in it.
    EXPECT_EQ(answer->find(password), std::string::npos);
    auto call = nlohmann::json::parse(read_text(home / "calls.jsonl"));
    EXPECT_EQ(call["passwordOnCommandLine"], false);
    unsigned char digest[crypto_hash_sha256_BYTES];
    // The hash is computed here independently and compared with the one the CLI recorded, which
    // shows that the exact password arrived without any side having to write it down.
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(password.data()), password.size());
    // Two digits for each of the 32 bytes and one place for the closing zero, 65 in all.
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    EXPECT_EQ(call["passwordSha256"], hex);

    // No file of ours holds the password in the clear.
    for (const auto& entry : fs::recursive_directory_iterator(temp)) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(read_text(entry.path()).find(password), std::string::npos) << entry.path();
        }
    }
}

TEST_F(XverseRunner, RefusesBadRequestsWithFixedDiagnoses) {
    // Every refusal ends with exit code 1 and nothing on standard output. "constructor" is a name
    // each JavaScript object inherits, so a bare lookup in a table of actions would find it.
    // "null" is valid JSON but has no members to read. The oversized input is refused without any
    // diagnosis.
    struct Case {
        const char* what;
        std::string action;
        std::string input;
        std::string error_output;
    } cases[] = {
        {"20,000 characters", "status", std::string(20'000, ' '), ""},
        {"unknown action", "sign", request("p"), "Wallet operation failed.\n"},
        {"inherited action name", "constructor", request("p"), "Wallet operation failed.\n"},
        {"password a number", "status", R"({"home":"/tmp/x","password":5})", "Wallet operation failed.\n"},
        {"not JSON", "status", "{", "Wallet operation failed.\n"},
        {"null", "status", "null", "Wallet operation failed.\n"},
    };
    for (const auto& c : cases) {
        auto result = run_runner(c.action, c.input);
        EXPECT_EQ(result.exit_code, 1) << c.what;
        EXPECT_EQ(result.output, "") << c.what;
        EXPECT_EQ(result.error_output, c.error_output) << c.what;
    }
    // Comes last because the cases above need the CLI in place. The request itself is valid, so
    // the absent module is the sole reason to fail.
    fs::remove(cli);
    auto missing = run_runner("status", request("p"));
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.error_output, "MODULE_NOT_FOUND: Wallet runtime dependency unavailable.\n");
    // The runner's diagnosis is fed to the mapping to tie the two together: changing the text on
    // one side alone would lose the repair sentence.
    EXPECT_EQ(map_npm_error(missing.error_output),
              "A wallet runtime dependency is missing or incompatible. Retry setup to repair it.");
}

}  // namespace
}  // namespace zantro::agent_wallets::testing
