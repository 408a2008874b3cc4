// The MetaMask agent wallet: the runtime installed by real npm from a fake
// registry on 127.0.0.1 (or laid out by hand where the install is not the
// point), the adapter run by Node.js 22 in front of a stand-in CLI that keeps
// its own session, the readers, the five tasks and the balance refresh.
#include "agent_wallets/agent_wallet_storage.h"
#include "common/endpoints.h"
#include "agent_wallets/metamask_runtime.h"
#include "agent_wallets/metamask_wallet_tasks.h"
#include "agent_wallets/xverse_wallet_operations.h"
#include "agent_wallets/agent_wallets_commands.h"
#include "agent_wallets/npm_install.h"
#include "agent_wallets_fixture.h"
#include "app/command_registry.h"
#include "fakes/npm_registry.h"
#include "platform/child_process.h"

#include <nlohmann/json.hpp>

#include <sstream>

namespace zantro::agent_wallets::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const fs::path kNodeHome = ZANTRO_TEST_NODE_HOME;
const fs::path kFixtures = ZANTRO_TEST_FIXTURES;
// The part before the colon is distinctive, so the tests can search files and command lines for
// it.
constexpr const char* kToken = "cliToken-abc:cliRefresh-xyz";
// Mixed case on purpose: addresses must match whatever their case, yet be stored exactly as the
// account lists them.
constexpr const char* kAddress = "0xAbCdEf0123456789abcdef0123456789ABCDEF01";

class MetaMask : public AgentWalletsTest {
protected:
    void SetUp() override {
        // The base comes first because every path below is built from `temp` and `storage`.
        AgentWalletsTest::SetUp();
        ASSERT_TRUE(fs::is_regular_file(kNodeHome / "bin" / "node")) << "scripts/setup installs Node.js 22 there";
        // The original PATH is kept both for TearDown and as the tail of each test PATH, where the
        // shell tools are found.
        m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        fs::create_directories(temp / "bin");
        // A recording opener: its arguments go to a file, its exit code comes
        // from another.
        write_text(temp / "bin" / "xdg-open",
                   "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + (temp / "opened.txt").string() + "'\nexit $(cat '" +
                       (temp / "opener-exit").string() + "' 2>/dev/null || echo 0)\n");
        // The opener is found through PATH and started as a program, so it needs the execute bit.
        fs::permissions(temp / "bin" / "xdg-open", fs::perms::owner_all);
        set_path(kNodeHome / "bin");
        ::setenv("npm_config_cache", (temp / "npm-cache").c_str(), 1);
        ::setenv("npm_config_update_notifier", "false", 1);
        ::setenv("npm_config_fetch_retries", "0", 1);
        fake = temp / "fake";
        fs::create_directories(fake);
        ::setenv("ZANTRO_FAKE_METAMASK", fake.c_str(), 1);
        configure(json::object());
        // Created here, unlike in the base fixture, because some tests write the adapter script
        // into it or read wallets from it without first running a task that would create it.
        fs::create_directories(storage);
        registry = std::make_unique<fakes::NpmRegistry>(temp / "registry");
        // Sends npm to the local registry and makes signin.example an accepted sign-in host, so no
        // test depends on the public services.
        write_text(temp / "endpoints.json",
                   json{{"npm-registry", registry->base_url()}, {"metamask-sign-in", "https://signin.example"}}.dump());
        zantro::endpoints::allow_override_file(true);
        ::setenv("ZANTRO_ENDPOINTS_FILE", (temp / "endpoints.json").c_str(), 1);
        // The runtime lies outside `storage`, so the wallet list doesn't walk over the npm tree.
        runtime = temp / "data" / "Vorlix/ZantroAgentWallets/MetaMask/runtime";
    }
    // The lockfile folder and the environment are shared by the whole process, so they are reset
    // before the next test. The base goes last because it deletes `temp`.
    void TearDown() override {
        set_runtime_lockfiles_folder({});
        ::setenv("PATH", m_path.c_str(), 1);
        ::unsetenv("ZANTRO_ENDPOINTS_FILE");
        ::unsetenv("ZANTRO_FAKE_METAMASK");
        AgentWalletsTest::TearDown();
    }
    // The order matters: the recording opener must hide a real xdg-open, and the chosen Node.js
    // must hide one installed on the machine. The value is built from the saved PATH, so repeated
    // calls replace each other and don't pile up.
    void set_path(const fs::path& node_bin) {
        ::setenv("PATH", ((temp / "bin").string() + ":" + node_bin.string() + ":" + m_path).c_str(), 1);
    }
    // Replaces the whole configuration; settings from an earlier call are gone unless they are
    // repeated. The session lives in its own file and is not touched.
    void configure(const json& config) { write_text(fake / "config.json", config.dump()); }
    // Writes the session directly, so that a test can begin signed in without a login run in the
    // log.
    void sign_in(bool initialized = true) {
        write_text(fake / "session.json",
                   json{{"authenticated", true},
                        {"initialized", initialized},
                        {"walletMode", initialized ? json("server-wallet") : json(nullptr)}}
                       .dump());
    }
    // A current runtime, laid out as npm leaves it.
    void lay_runtime(const std::string& version = "8.0.0") {
        // The version in package.json and the presence of dist/index.js decide whether a runtime
        // is current. With 8.0.0 the tasks skip npm; another version forces an install.
        const fs::path package = runtime / "node_modules/@metamask/agent-wallet";
        fs::create_directories(package / "dist");
        write_text(package / "package.json", json{{"name", "@metamask/agent-wallet"}, {"version", version}}.dump());
        write_text(package / "dist/index.js", read_text(kFixtures / "metamask-cli" / "index.js"));
    }
    bool publish(const std::string& appended = "") {
        // Appended text changes the tarball and so its digest, while name and version stay the
        // same.
        return registry->add(
            {.name = "@metamask/agent-wallet",
             .version = "8.0.0",
             .files = {{"dist/index.js", read_text(kFixtures / "metamask-cli" / "index.js") + appended}}});
    }
    // The CLI's log: one object per run.
    std::vector<json> runs() const {
        // Without a log file the text is empty and so is the result, which lets tests assert that
        // the CLI did not run.
        std::vector<json> out;
        std::istringstream in(read_text(fake / "log.jsonl"));
        for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
        return out;
    }
    // Joins the words of each run with single spaces, as in "init show --json", so whole sequences
    // of runs can be compared as plain lists.
    std::vector<std::string> words_run() const {
        std::vector<std::string> out;
        for (const json& run : runs()) {
            std::string words;
            for (const auto& w : run["words"]) words += (words.empty() ? "" : " ") + w.get<std::string>();
            out.push_back(words);
        }
        return out;
    }
    // Reduces a result of any type to "ok" or its error sentence, which makes success and failure
    // comparable in one table.
    template <typename T>
    static std::string text_of(const Result<T>& result) {
        return result ? "ok" : result.error();
    }
    // The adapter straight under Node.js, without the wallet child layer.
    platform::ChildResult run_adapter(const std::string& operation, std::string input,
                                      std::vector<std::pair<std::string, std::string>> env = {}) {
        // Writes the script itself because this path bypasses the tasks that would install it.
        write_text(storage / "metamask-runner.cjs", metamask_runner_script());
        // The operation goes on the command line, but the request goes through standard input,
        // which keeps a token out of the process list.
        auto ran = platform::run_child({
            .program = kNodeHome / "bin" / "node",
            .arguments = {(storage / "metamask-runner.cjs").string(),
                          (runtime / "node_modules/@metamask/agent-wallet/dist/index.js").string(), operation},
            .set_environment = std::move(env),
            .input = std::move(input),
            .deadline = 30s,
        });
        EXPECT_TRUE(ran) << ran.error();
        return ran ? std::move(*ran) : platform::ChildResult{};
    }
    AgentWallet attach(const std::string& address = kAddress) {
        auto wallet = metamask_attach_task(app, address);
        // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value. On
        // failure an empty wallet is returned and the test goes on.
        EXPECT_TRUE(wallet) << wallet.error();
        return wallet ? *wallet : AgentWallet{};
    }

    std::unique_ptr<fakes::NpmRegistry> registry;
    fs::path fake;
    fs::path runtime;
    std::string m_path;
};

TEST(MetaMaskHelpers, NodeVersionGate) {
    // The gate compares major and minor: 22.18 passes without a patch number, and any 23 passes
    // whatever its minor. More than one leading v is tolerated.
    for (const char* accepted : {"v22.18.0\n", "v23.0.0", "22.18", "vv24.1.0", "v22.19.1"}) {
        EXPECT_TRUE(metamask_node_version_accepted(accepted)) << accepted;
    }
    // 22.17.1 fails on the minor although its patch is higher. "v22" has no minor to judge and
    // "v22.x" has one that is no number, so both are refused and not guessed.
    for (const char* refused : {"v22.17.1", "v22", "v21.99.0", "", "vx.18", "v22.x"}) {
        EXPECT_FALSE(metamask_node_version_accepted(refused)) << refused;
    }
}

TEST(MetaMaskHelpers, ChainIdentifiersNamesAndDisplayText) {
    // Plain numbers, decimal texts and the eip155 form all end as one spelling without leading
    // zeros: "0001" becomes eip155:1 and "eip155:0010" becomes eip155:10. Zero, signs, fractions,
    // hexadecimal and spaces are refused. 18446744073709551615 is the largest id; one more doesn't
    // fit 64 bits.
    const std::pair<json, std::optional<std::string>> ids[] = {
        {"eip155:1", "eip155:1"},       {"1", "eip155:1"},          {"0001", "eip155:1"},
        {1, "eip155:1"},                {"eip155:0010", "eip155:10"}, {"eip155:0", std::nullopt},
        {"0x1", std::nullopt},          {-1, std::nullopt},         {1.5, std::nullopt},
        {"", std::nullopt},             {"123456789012345678901", std::nullopt},
        {"18446744073709551616", std::nullopt}, {"18446744073709551615", "eip155:18446744073709551615"},
        {json::array(), std::nullopt},  {"eip155:", std::nullopt},  {" 1", std::nullopt},
    };
    for (const auto& [value, id] : ids) EXPECT_EQ(normalize_evm_chain_id(value), id) << value.dump();

    // The literals are split because a hex escape takes every hex digit that follows: "\x01b"
    // would be one character. The bytes c2 85 are U+0085, a control character in UTF-8, so control
    // characters beyond ASCII must go too.
    EXPECT_EQ(clean_display_text("a\x01" "b\x7f" "c\xc2\x85" "d", 80), "abcd");
    // The limit counts characters, not bytes. The four kept here take 10 bytes, and a cut at byte
    // 4 would have lost half of them.
    EXPECT_EQ(clean_display_text("ÆØÅ😀xyz", 4), "ÆØÅ😀");
    EXPECT_EQ(network_display_name(std::nullopt, "eip155:5"), "eip155:5");
    // A name made only of control characters is empty once cleaned, so the chain id takes its
    // place, just as when there is no name.
    EXPECT_EQ(network_display_name(std::string("\x01\x02"), "eip155:5"), "eip155:5");
    // The 90 letters are cut to 80, the longest network name shown.
    EXPECT_EQ(network_display_name(std::string(std::string(90, 'n')), "x"), std::string(80, 'n'));
}

TEST_F(MetaMask, SignInUrlRule) {
    // Scheme, host, port and path must match exactly, apart from the case of the host and an
    // explicit default port 443; a query or fragment may follow. A trailing slash or a user name
    // is enough to refuse. portal.metamask.io stays accepted while the endpoints file names
    // another host. Texts with a space or line break, even "not a url", get the "Unexpected"
    // sentence, while a relative path gets "Invalid".
    const std::pair<std::string, std::string> cases[] = {
        {"https://signin.example/agentic/login", "ok"},
        {"https://SIGNIN.example/agentic/login?code=1#x", "ok"},
        {"https://signin.example:443/agentic/login", "ok"},
        {"https://portal.metamask.io/agentic/login", "ok"},
        {"https://signin.example/agentic/login/", "Unexpected MetaMask sign-in destination."},
        {"http://signin.example/agentic/login", "Unexpected MetaMask sign-in destination."},
        {"https://signin.example:8443/agentic/login", "Unexpected MetaMask sign-in destination."},
        {"https://user@signin.example/agentic/login", "Unexpected MetaMask sign-in destination."},
        {"https://user:pw@signin.example/agentic/login", "Unexpected MetaMask sign-in destination."},
        {"https://evil.example/agentic/login", "Unexpected MetaMask sign-in destination."},
        {"https://signin.example/agentic/login x", "Unexpected MetaMask sign-in destination."},
        {"https://signin.example\\@evil.example/agentic/login", "Unexpected MetaMask sign-in destination."},
        {"https://signin.example/agentic/login\n", "Unexpected MetaMask sign-in destination."},
        {"not a url", "Unexpected MetaMask sign-in destination."},
        {"agentic/login", "Invalid MetaMask sign-in URL."},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(text_of(check_metamask_login_url(url)), expected) << url;
}

TEST_F(MetaMask, AdapterRefusesBadRequestsAndClearsInheritedVariables) {
    lay_runtime();
    configure({{"token", kToken}});
    const std::string failure = "MetaMask operation failed.\n";
    // "toString" exists on every plain JavaScript object, so a bare lookup in a table of
    // operations would find it. The status case shows that a field the operation doesn't take is
    // refused, and the long token has 24,002 characters, over the limit of 24,000.
    const std::pair<std::string, std::string> refused[] = {
        {"sign", "{}"},
        {"toString", "{}"},
        {"status", R"({"token":"a:b"})"},
        {"login", R"({"token":":abc"})"},
        {"login", R"({"token":"a b:c"})"},
        {"login", R"({"token":"nocolon"})"},
        {"login", R"({"token":"a:)" + std::string(24000, 'b') + R"("})"},
        {"balance", R"({"address":"0X0123456789abcdef0123456789abcdef01234567"})"},
        {"balance", R"({"address":"0x0123"})"},
        {"status", "not json"},
        {"status", "[]"},
    };
    for (const auto& [operation, input] : refused) {
        const auto result = run_adapter(operation, input);
        // Every refusal looks the same: exit code 1, one fixed line on the error stream and
        // nothing on the output, so no part of a request is echoed.
        EXPECT_EQ(result.exit_code, 1) << operation << " " << input;
        EXPECT_EQ(result.error_output, failure) << operation;
        EXPECT_EQ(result.output, "");
    }
    EXPECT_FALSE(fs::exists(fake / "log.jsonl")) << "no refused request reached the CLI";
    EXPECT_EQ(run_adapter("status", std::string(32769, ' ')).exit_code, 1);

    // Sets three MM_ variables as if they came from the parent process, to show what reaches the
    // CLI.
    const auto result = run_adapter("login", json{{"token", kToken}}.dump(),
                                    {{"MM_ENV", "dev"}, {"MM_API_URL", "http://evil"}, {"MM_MNEMONIC", "x"}});
    EXPECT_EQ(result.exit_code, 0) << result.error_output;
    const json run = runs().back();
    // Only two variables remain. MM_ENV reads "prod" and not the "dev" given above, so it is set
    // anew and not passed through. The extra parentheses keep the macro from splitting its
    // argument at the comma.
    EXPECT_EQ(run["mm"], (json{"MM_CLI_TOKEN", "MM_ENV"}));
    EXPECT_EQ(run["env"], "prod");
    EXPECT_EQ(run["tokenMatched"], true);
    EXPECT_EQ(run["words"], (json{"login", "--json"}));
    // The token reaches the CLI in an environment variable, as tokenMatched confirms, and must not
    // show up among its arguments.
    EXPECT_EQ(run["argv"].dump().find("cliToken"), std::string::npos);

    run_adapter("balance", R"({"address":"0xabcdef0123456789abcdef0123456789abcdef01"})");
    EXPECT_EQ(runs().back()["words"],
              (json{"wallet", "balance", "--address", "0xabcdef0123456789abcdef0123456789abcdef01", "--json"}));
    // A balance run gets no token variable; that one is set for login. A single string in braces
    // makes an array of one element in nlohmann::json, which is what the log holds.
    EXPECT_EQ(runs().back()["mm"], json{"MM_ENV"});
}

TEST_F(MetaMask, InstallsWithRealNpmAndReusesACurrentRuntime) {
    ASSERT_TRUE(publish());
    ASSERT_EQ(text_of(metamask_status_task(app)), "ok");
    EXPECT_TRUE(fs::is_regular_file(runtime / "node_modules/@metamask/agent-wallet/dist/index.js"));
    // One status call installs both halves, the npm package and the adapter script that starts it.
    EXPECT_EQ(read_text(storage / "metamask-runner.cjs"), metamask_runner_script());

    // Current: no npm child (the registry hears nothing).
    const std::size_t before = registry->requests().size();
    ASSERT_EQ(text_of(metamask_status_task(app)), "ok");
    // An equal request count proves that a current runtime is used as it is, without asking npm
    // again.
    EXPECT_EQ(registry->requests().size(), before);

    // Another manifest version, or a deleted entry, is installed again.
    lay_runtime("8.0.1");
    // 8.0.1 is newer than the wanted 8.0.0 and is still replaced, so the version is an exact pin
    // and not a minimum.
    ASSERT_EQ(text_of(metamask_status_task(app)), "ok");
    EXPECT_GT(registry->requests().size(), before);
    EXPECT_NE(read_text(runtime / "node_modules/@metamask/agent-wallet/package.json").find("\"8.0.0\""),
              std::string::npos);
    // The manifest still says 8.0.0 here, so only the missing entry file can start this install.
    fs::remove(runtime / "node_modules/@metamask/agent-wallet/dist/index.js");
    ASSERT_EQ(text_of(metamask_status_task(app)), "ok");
    EXPECT_TRUE(fs::is_regular_file(runtime / "node_modules/@metamask/agent-wallet/dist/index.js"));
}

// The program ships package.json and package-lock.json per runtime; the
// fixture's lockfile records the digest of the fake package's tarball under
// the public registry's address, which npm maps onto the configured one.
TEST_F(MetaMask, AShippedLockfileInstallsTheTreeWithNpmCi) {
    ASSERT_TRUE(publish());
    set_runtime_lockfiles_folder(kFixtures / "lockfiles");
    const std::string tarball = "/@metamask/agent-wallet/-/agent-wallet-8.0.0.tgz";
    ASSERT_EQ(text_of(metamask_status_task(app)), "ok");
    // The shipped files must arrive byte for byte; npm must not have rewritten either of them
    // during the install.
    EXPECT_EQ(read_text(runtime / "package-lock.json"), read_text(kFixtures / "lockfiles/metamask/package-lock.json"));
    EXPECT_EQ(read_text(runtime / "package.json"), read_text(kFixtures / "lockfiles/metamask/package.json"));
    // Everything came from the lockfile: the tarball only, no package document.
    std::vector<std::string> paths;
    // A single request proves that version and address were taken from the lockfile. An ordinary
    // install would also have asked for the package document.
    for (const auto& request : registry->requests()) paths.push_back(request.target);
    EXPECT_EQ(paths, std::vector<std::string>{tarball}) << "a changed fake package needs a new digest in the fixture";

    // A damaged runtime is installed again from the lockfile.
    lay_runtime("8.0.1");
    ASSERT_EQ(text_of(metamask_status_task(app)), "ok");
    EXPECT_NE(read_text(runtime / "node_modules/@metamask/agent-wallet/package.json").find("\"8.0.0\""),
              std::string::npos);
}

TEST_F(MetaMask, AShippedLockfileRefusesATarballThatDiffers) {
    // The extra comment line does no harm by itself, but the tarball no longer has the digest
    // recorded in the lockfile, so npm must reject it.
    ASSERT_TRUE(publish("// one more line\n"));
    set_runtime_lockfiles_folder(kFixtures / "lockfiles");
    // An outdated package is put in place first, to show that a failed install also removes the
    // old one and doesn't fall back to it.
    lay_runtime("8.0.1");
    configure({{"token", kToken}});
    EXPECT_EQ(text_of(metamask_status_task(app)),
              "MetaMask installation: Wallet support failed. Retry setup; existing wallet data was kept. (exit 1)");
    // Nothing of the old or the new package is left to be taken for current,
    // and the CLI never ran.
    EXPECT_FALSE(fs::exists(runtime / "node_modules/@metamask/agent-wallet"));
    EXPECT_TRUE(runs().empty());
    // The second try fails in the same way, which shows that the first left nothing behind that
    // passes for a finished install.
    EXPECT_EQ(text_of(metamask_status_task(app)),
              "MetaMask installation: Wallet support failed. Retry setup; existing wallet data was kept. (exit 1)");
}

TEST_F(MetaMask, NodeOlderThan22_18IsRefusedBeforeAnythingIsWritten) {
    const fs::path bin = temp / "old-node" / "bin";
    fs::create_directories(bin);
    // The script lies only about its version and hands every other call to the real Node.js.
    // Without the version check the later steps could run normally, so the refusal is due to the
    // check.
    write_text(bin / "node", "#!/bin/sh\nif [ \"$1\" = --version ]; then echo v22.17.1; exit 0; fi\nexec '" +
                                 (kNodeHome / "bin" / "node").string() + "' \"$@\"\n");
    fs::permissions(bin / "node", fs::perms::owner_all);
    set_path(bin);
    EXPECT_EQ(text_of(metamask_status_task(app)),
              "MetaMask requires Node.js 22.18 or newer. Update Node.js and restart Zantro.");
    // Even the adapter script is missing, so the version is checked before any file is written and
    // before npm is started.
    EXPECT_TRUE(fs::is_empty(storage));
    EXPECT_FALSE(fs::exists(temp / "data" / "Vorlix"));
    EXPECT_TRUE(registry->requests().empty());
}

TEST_F(MetaMask, SignInSetUpAndStatusReadsRunOnlyWhatTheStateAllows) {
    lay_runtime();
    configure({{"token", kToken}});
    auto status = metamask_status_task(app);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(metamask_status_to_json(*status).dump(),
              R"({"authenticated":false,"initialized":false,"walletMode":null,"wallets":[]})");
    // Signed out, a status read stops after one doctor run. Mode and wallets are not asked for,
    // and the mode is reported as null.
    EXPECT_EQ(words_run(), std::vector<std::string>{"doctor --json"});

    EXPECT_EQ(text_of(metamask_initialize_task(app)), "Sign in to MetaMask first.");
    // The count covers the whole test: one run from the first status read and one more from the
    // refused set-up.
    EXPECT_EQ(runs().size(), 2u) << "one status read, no init";

    status = metamask_login_task(app, kToken);
    ASSERT_TRUE(status) << status.error();
    EXPECT_TRUE(status->authenticated);
    EXPECT_FALSE(status->initialized);
    // Two further runs bring the total to 4: the login and a fresh status read. The returned
    // status is read back from the CLI, not assumed from the successful login.
    EXPECT_EQ(runs().size(), 4u) << "login and one status read; no mode run while not initialized";

    status = metamask_initialize_task(app);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(metamask_status_to_json(*status).dump(),
              R"({"authenticated":true,"initialized":true,"walletMode":"server-wallet","wallets":[{"address":")" +
                  std::string(kAddress) + R"(","name":"Trading","tradingMode":"guard"}]})");
    // Takes the last five runs, which belong to this set-up: a check of the state, the init, then
    // a full status read with mode and wallet list now that the account is initialized.
    const auto words = words_run();
    EXPECT_EQ(std::vector<std::string>(words.end() - 5, words.end()),
              (std::vector<std::string>{"doctor --json", "init --wallet server-wallet --mode guard --json",
                                        "doctor --json", "init show --json",
                                        "wallet list --chain-namespace evm --json"}));
    const std::size_t runs_before = runs().size();
    ASSERT_EQ(text_of(metamask_initialize_task(app)), "ok");
    // Looks only at runs added by the second call. rfind with position 0 tests for a prefix, so
    // "init show", which just reads the mode, stays allowed while "init --wallet" does not.
    for (std::size_t i = runs_before; i < runs().size(); ++i) {
        EXPECT_NE(words_run()[i].rfind("init --wallet", 0), 0u) << "already initialized: no init";
    }

    // Modes other than server-wallet list nothing.
    for (const json mode : {json("byok"), json("Server-Wallet"), json(nullptr)}) {
        // This drops the token from the configuration, but the account stays signed in because the
        // session file is kept.
        configure({{"walletMode", mode}});
        const std::size_t from = runs().size();
        status = metamask_status_task(app);
        ASSERT_TRUE(status) << status.error();
        // Only an exact spelling counts as a mode. "byok" is passed on, while "Server-Wallet" with
        // capitals becomes absent, the same as null.
        EXPECT_EQ(status->wallet_mode, mode == "byok" ? std::optional<std::string>("byok") : std::nullopt);
        EXPECT_TRUE(status->wallets.empty());
        // The two runs are the doctor and the mode read.
        EXPECT_EQ(runs().size() - from, 2u) << "no list run for " << mode.dump();
    }
}

TEST_F(MetaMask, TokenRuleAndTheTokenNeverLeavesTheAdaptersInput) {
    // The limit of 24,000 bytes covers the whole token: "a:" and 23,998 letters fit, one letter
    // more doesn't. The bytes e3 80 80 are U+3000, a wide space, so whitespace outside ASCII is
    // refused too. ":abc" passes this check although its first half is empty.
    const std::pair<std::string, bool> tokens[] = {
        {"a:" + std::string(23998, 'b'), true}, {"a:" + std::string(23999, 'b'), false},
        {std::string(kToken) + "\n", false},     {"", false},
        {"nocolon", false},                      {"a:b\xe3\x80\x80", false},
        {"a :b", false},                         {":abc", true},
    };
    for (const auto& [token, accepted] : tokens) EXPECT_EQ(metamask_token_accepted(token), accepted) << token.size();

    lay_runtime();
    configure({{"token", kToken}});
    // The trailing line break is refused, not trimmed, with a sentence of its own.
    EXPECT_EQ(text_of(metamask_login_task(app, std::string(kToken) + "\n")),
              "Paste the CLI token issued by MetaMask. Do not enter a recovery phrase.");
    // This token passes the check above but not the stricter one in the adapter, which exits with
    // 1, so the user sees the general login failure.
    EXPECT_EQ(text_of(metamask_login_task(app, ":abc")),
              "MetaMask login failed. Check your connection and MetaMask sign-in, then retry.");
    // A well-formed but wrong token gets as far as the CLI. Its refusal comes back as an answer
    // and not as a failed process, hence the other sentence.
    EXPECT_EQ(text_of(metamask_login_task(app, "wrong:token")),
              "MetaMask could not complete the request. Check sign-in and initialization.");
    ASSERT_EQ(text_of(metamask_login_task(app, kToken)), "ok");

    // Nowhere on disk of ours and never on a command line.
    for (const auto& entry : fs::recursive_directory_iterator(temp / "data")) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(read_text(entry.path()).find("cliToken-abc"), std::string::npos) << entry.path();
        }
    }
    for (const json& run : runs()) EXPECT_EQ(run["argv"].dump().find("cliToken-abc"), std::string::npos);
}

TEST_F(MetaMask, CliFailuresBecomeFixedSentences) {
    lay_runtime();
    // The faults follow the order of the checks: exit code, then JSON syntax, then `ok`, then the
    // two status fields. `ok` must be the boolean true, so the text "true" counts as a refusal,
    // and the number 1 for `initialized` is not taken as true.
    const std::pair<json, std::string> faults[] = {
        {{{"doctor", {{"exit", 3}}}}, "MetaMask status failed. Check your connection and MetaMask sign-in, then retry."},
        {{{"doctor", {{"raw", "{\"ok\":true} trailing"}}}}, "MetaMask returned an unexpected response."},
        {{{"doctor", {{"answer", {{"ok", false}}}}}},
         "MetaMask could not complete the request. Check sign-in and initialization."},
        {{{"doctor", {{"answer", {{"ok", "true"}, {"data", {}}}}}}},
         "MetaMask could not complete the request. Check sign-in and initialization."},
        {{{"doctor", {{"answer", {{"ok", true}}}}}}, "MetaMask authentication status unavailable."},
        {{{"doctor", {{"answer", {{"ok", true}, {"data", {{"authenticated", true}, {"initialized", 1}}}}}}}},
         "MetaMask initialization status unavailable."},
    };
    for (const auto& [fault, sentence] : faults) {
        configure({{"faults", fault}});
        EXPECT_EQ(text_of(metamask_status_task(app)), sentence) << fault.dump();
    }
    // A fault is keyed by the words of the CLI command, while the sentence names the adapter's own
    // operation, loginUrl.
    configure({{"faults", {{"login browser --no-wait", {{"exit", 1}}}}}});
    EXPECT_EQ(text_of(metamask_login_url_task(app)),
              "MetaMask loginUrl failed. Check your connection and MetaMask sign-in, then retry.");
}

TEST_F(MetaMask, TheWalletListKeepsItsLimits) {
    lay_runtime();
    sign_in();
    // Makes a distinct valid address from a number: 200 becomes 0x, 38 zeros padded in front, then
    // c8. The buffer has 41 places for 40 digits and the closing zero.
    const auto wallet = [](int i) {
        char hex[41];
        std::snprintf(hex, sizeof hex, "%040x", i);
        return json{{"address", std::string("0x") + hex}, {"name", "W"}, {"tradingMode", "beast"}};
    };
    json two_hundred = json::array();
    for (int i = 0; i < 200; ++i) two_hundred.push_back(wallet(i));
    configure({{"wallets", two_hundred}});
    auto listed = list_metamask_wallets(storage);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed->size(), 200u);
    // The list of 200 was taken whole, and the 201st wallet turns the answer into an error. A long
    // list is not cut short.
    two_hundred.push_back(wallet(200));
    configure({{"wallets", two_hundred}});
    EXPECT_EQ(text_of(list_metamask_wallets(storage)), "MetaMask returned too many wallets.");

    // An address needs a lower-case 0x and 40 hex digits; the second one ends in g. A missing
    // address gets the same sentence as one that is not a text.
    const std::pair<json, std::string> refused[] = {
        {{{"address", "0X0123456789abcdef0123456789abcdef01234567"}}, "Invalid MetaMask address."},
        {{{"address", "0x0123456789abcdef0123456789abcdef0123456g"}}, "Invalid MetaMask address."},
        {{{"address", 5}}, "MetaMask wallet address unavailable."},
        {{{"name", "x"}}, "MetaMask wallet address unavailable."},
    };
    for (const auto& [element, sentence] : refused) {
        // A good wallet stands before the bad one, so the test shows that one bad element fails
        // the whole list and is not skipped.
        configure({{"wallets", json::array({wallet(1), element})}});
        EXPECT_EQ(text_of(list_metamask_wallets(storage)), sentence) << element.dump();
    }
    configure({{"wallets", "none"}});
    EXPECT_EQ(text_of(list_metamask_wallets(storage)), "MetaMask wallet list unavailable.");
    configure({{"listMode", "byok"}});
    EXPECT_EQ(text_of(list_metamask_wallets(storage)),
              "Zantro currently connects MetaMask server agent wallets. BYOK wallets are not supported by this adapter.");

    // Bad names and modes are milder than bad addresses and don't fail the list. A text that
    // cleans to nothing stays empty, a name that is no text gets the default, and "Guard" with a
    // capital is no known mode.
    configure({{"wallets", json::array({{{"address", kAddress}, {"name", "\x01\x02"}, {"tradingMode", "Guard"}},
                                        {{"address", "0x0000000000000000000000000000000000000001"}, {"name", 7}}})}});
    listed = list_metamask_wallets(storage);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ((*listed)[0].name, "");
    EXPECT_EQ((*listed)[0].trading_mode, std::nullopt);
    EXPECT_EQ((*listed)[1].name, "MetaMask Agent");
}

TEST_F(MetaMask, SignInPageOpensExactlyAsReturned) {
    lay_runtime();
    // The escaped space and the ampersand would show any decoding, re-encoding or shell splitting
    // on the way to the opener.
    const std::string url = "https://signin.example/agentic/login?code=a%20b&x=1";
    configure({{"loginUrl", url}});
    ASSERT_EQ(text_of(metamask_login_url_task(app)), "ok");
    // The opener writes each argument on a line of its own, so one line means the address arrived
    // as a single argument.
    EXPECT_EQ(read_text(temp / "opened.txt"), url + "\n");

    write_text(temp / "opener-exit", "4");
    // The address in the sentence stops before the query, so the code in it is not shown.
    EXPECT_EQ(text_of(metamask_login_url_task(app)),
              "Windows could not open your default browser. Open https://signin.example/agentic/login manually, then "
              "paste the issued CLI token into Zantro.");
    fs::remove(temp / "opener-exit");

    const std::pair<json, std::string> refused[] = {
        {"https://signin.example/agentic/login/", "Unexpected MetaMask sign-in destination."},
        {5, "MetaMask sign-in URL unavailable."},
        {"https://signin.example/agentic/login x", "Unexpected MetaMask sign-in destination."},
    };
    for (const auto& [value, sentence] : refused) {
        configure({{"loginUrl", value}});
        EXPECT_EQ(text_of(metamask_login_url_task(app)), sentence);
    }
    // The second line is from the opener that exited with 4: it records its argument before it
    // fails. The refused addresses added nothing.
    EXPECT_EQ(read_text(temp / "opened.txt"), url + "\n" + url + "\n") << "nothing refused reached the opener";
}

TEST_F(MetaMask, AttachConnectsAListedWalletOnce) {
    lay_runtime();
    sign_in();
    // The address is well formed but missing from the account's list, so form alone is not enough
    // to connect a wallet.
    EXPECT_EQ(text_of(metamask_attach_task(app, "0x0000000000000000000000000000000000000001")),
              "Choose a wallet from the current authenticated MetaMask account.");
    // Differs from the listed address only in case. The match ignores case, but the record takes
    // the listed spelling.
    const AgentWallet wallet = attach("0xabcdef0123456789ABCDEF0123456789abcdef01");
    EXPECT_EQ(wallet.payment_address, kAddress) << "kept as listed";
    EXPECT_EQ(wallet.provider, "metamask");
    EXPECT_EQ(wallet.network, "ethereum-mainnet");
    EXPECT_EQ(wallet.status, "ready");
    EXPECT_EQ(wallet.name, "Trading");
    EXPECT_EQ(wallet.notice,
              "Official MetaMask Agent Wallet connected. Provider mode: guard. Zantro signing/spending is not connected "
              "yet.");
    EXPECT_EQ(read_text(storage / wallet.id / "wallet.json"), serialize_agent_wallet(wallet));
    // Comparing whole records includes the id, so connecting again in whatever case returns the
    // stored wallet and doesn't make a second one.
    EXPECT_EQ(attach(kAddress), wallet);
    EXPECT_EQ(attach("0xABCDEF0123456789ABCDEF0123456789ABCDEF01"), wallet);

    // A record for an address the account no longer lists does not count.
    configure({{"wallets", json::array({{{"address", "0x0000000000000000000000000000000000000001"}}})}});
    EXPECT_EQ(text_of(metamask_attach_task(app, kAddress)),
              "Choose a wallet from the current authenticated MetaMask account.");

    // A broken wallet folder anywhere fails a scan that finds no match.
    configure(json::object());
    plant("0b7c9a52-3d4e-4f60-8a1b-2c3d4e5f6a7b", "{broken");
    // Counts every entry in the storage folder, so that a half-made wallet left by the failed
    // attempt would be noticed.
    std::size_t folders = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(storage)) ++folders;
    // This address is listed but has no record yet. The search for an existing one must therefore
    // go through all folders, and there it meets the broken one.
    configure({{"wallets", json::array({{{"address", "0x0000000000000000000000000000000000000002"}}})}});
    EXPECT_EQ(text_of(metamask_attach_task(app, "0x0000000000000000000000000000000000000002")),
              "Cannot decode wallet record; stored vaults are unchanged.");
    std::size_t after = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(storage)) ++after;
    EXPECT_EQ(after, folders);
    fs::remove_all(storage / "0b7c9a52-3d4e-4f60-8a1b-2c3d4e5f6a7b");
    fs::create_directories(temp / "elsewhere");
    write_text(temp / "elsewhere" / "wallet.json", "{}");
    // The name has the form of a wallet id; an entry with another kind of name would not be looked
    // at as a wallet folder.
    fs::create_directory_symlink(temp / "elsewhere", storage / "1b7c9a52-3d4e-4f60-8a1b-2c3d4e5f6a7b");
    EXPECT_EQ(text_of(metamask_attach_task(app, "0x0000000000000000000000000000000000000002")),
              "Invalid wallet directory.");
}

TEST_F(MetaMask, BalanceRefreshBuildsTheNetworkMap) {
    lay_runtime();
    sign_in();
    const AgentWallet wallet = attach();
    // The command bodies are of no use here, so the registry throws them away; only the side
    // effect of registering is wanted.
    struct Bodies : app::CommandRegistry {
        void add_body(std::string_view, app::CommandBody) override {}
        void add_record_type(std::string_view, app::RecordDecoder) override {}
    } registry;
    register_agent_wallets_commands(registry);  // registers the refresh joint

    // Mixes the accepted spellings: `caip2`, `chainId` or `chain`, as text or number. Catalog id
    // "0010" becomes eip155:10 and lends its name Optimism to the balance entry, which has none.
    // Ids that can't be read ("eip155:0", "0x1", "bad") are skipped without failing the refresh.
    // The ETH token on chain 10 carries an asset id of chain 1, so the token stays but that id is
    // dropped.
    configure({
        {"chains",
         {{"chains",
           json::array({{{"caip2", "eip155:137"}, {"name", "Polygon"}},
                        {{"chainId", "0010"}, {"name", "Optimism"}},
                        {{"chainId", 2}, {"name", "Two"}},
                        {{"caip2", "eip155:0"}, {"name", "skipped"}},
                        {{"chainId", 42161}, {"name", "Arbitrum"}}})}}},
        {"balance",
         {{"chains",
           json::array({{{"chainId", "eip155:10"},
                         {"tokens", json::array({{{"token", "ETH"}, {"amount", "0"}, {"assetId", "eip155:1/slip44:60"}},
                                                 {{"token", "OP"}, {"amount", "000.000"}, {"assetId", "eip155:10/erc20:0x4200"}}})}},
                        {{"chain", 1}, {"name", "Mainnet\x01"}, {"tokens", json::array({{{"token", "ETH"}, {"amount", "12.5"}}})}},
                        {{"chainId", "0x1"}, {"tokens", "skipped"}}})},
          {"unprocessedNetworks", json::array({"eip155:137", {{"caip2", "eip155:999"}}, 56, "bad"})}}},
    });
    auto refreshed = refresh_agent_wallet(app, wallet.id);
    ASSERT_TRUE(refreshed) << refreshed.error();
    EXPECT_EQ(refreshed->notice, kMetaMaskBalanceUpdated);
    EXPECT_TRUE(refreshed->balance_updated_at.has_value());
    // Chains are sorted as text, so 10 and 137 come before 2. A chain is "reported" when the
    // balance lists it, "unavailable" when it is among the unprocessed ones and "not-reported"
    // when only the catalog knows it. Amounts stay as received, "000.000" included. Parsing and
    // dumping the expected text removes its layout.
    EXPECT_EQ(refreshed->balance->dump(), json::parse(R"({
      "catalogAvailable": true,
      "chains": [
        {"chainId":"eip155:1","name":"Mainnet","status":"reported","tokens":[{"amount":"12.5","symbol":"ETH"}]},
        {"chainId":"eip155:10","name":"Optimism","status":"reported","tokens":[
           {"amount":"0","symbol":"ETH"},{"amount":"000.000","assetId":"eip155:10/erc20:0x4200","symbol":"OP"}]},
        {"chainId":"eip155:137","name":"Polygon","status":"unavailable","tokens":[]},
        {"chainId":"eip155:2","name":"Two","status":"not-reported","tokens":[]},
        {"chainId":"eip155:42161","name":"Arbitrum","status":"not-reported","tokens":[]},
        {"chainId":"eip155:56","name":"eip155:56","status":"unavailable","tokens":[]},
        {"chainId":"eip155:999","name":"eip155:999","status":"unavailable","tokens":[]}
      ],
      "note": "Provider-reported per-network token amounts. Missing or unavailable amounts are unknown, not zero.",
      "tokens": [],
      "unprocessedNetworks": ["eip155:137","eip155:999","eip155:56"]})")
                                               .dump());
    EXPECT_EQ(read_text(storage / wallet.id / "wallet.json"), serialize_agent_wallet(*refreshed));
    // The last good state, against which each failed refresh is compared.
    const AgentWallet good = *refreshed;

    // Every broken answer is an unsuccessful refresh: old amounts, new notice.
    const auto tokens = [](json token) {
        // Wraps one token in an otherwise valid answer for chain 1, so that the token is the only
        // thing that can be refused.
        return json{{"chains", json::array({{{"chainId", 1}, {"tokens", json::array({std::move(token)})}}})}};
    };
    // Ids start at 1 because 0 is no chain id. Each entry is valid alone, so only the number of
    // chains, 513, can be the fault; the 121 tokens below work the same way.
    json many = json::array();
    for (int i = 1; i <= 513; ++i) many.push_back({{"chainId", i}, {"tokens", json::array()}});
    json many_tokens = json::array();
    for (int i = 0; i < 121; ++i) many_tokens.push_back({{"token", "T"}, {"amount", "1"}});
    // An amount must be a text of digits, with a fraction only if digits stand on both sides of
    // the point; a JSON number is refused as well. 101 digits, a symbol of 41 letters and a tab in
    // a symbol fail, and so does an answer whose `chains` is missing or no array.
    const json broken[] = {
        tokens({{"token", "ETH"}, {"amount", "1."}}),   tokens({{"token", "ETH"}, {"amount", ".5"}}),
        tokens({{"token", "ETH"}, {"amount", "1.2.3"}}), tokens({{"token", "ETH"}, {"amount", "-1"}}),
        tokens({{"token", "ETH"}, {"amount", "1e5"}}),  tokens({{"token", "ETH"}, {"amount", ""}}),
        tokens({{"token", "ETH"}, {"amount", std::string(101, '1')}}),
        tokens({{"token", "ETH"}, {"amount", 1}}),      tokens({{"token", std::string(41, 'T')}, {"amount", "1"}}),
        tokens({{"token", "E\tH"}, {"amount", "1"}}),  json{{"chains", many}},
        json{{"chains", json::array({{{"chainId", 1}, {"tokens", many_tokens}}})}},
        json{{"chains", "none"}},                       json{{"unprocessedNetworks", json::array()}},
    };
    for (const json& answer : broken) {
        configure({{"balance", answer}});
        refreshed = refresh_agent_wallet(app, wallet.id);
        // A bad answer still returns a wallet and not an error. The notice tells the user that the
        // amounts are old, and the unchanged time says how old.
        ASSERT_TRUE(refreshed) << refreshed.error();
        EXPECT_EQ(refreshed->notice, kMetaMaskBalanceCached) << answer.dump().substr(0, 200);
        EXPECT_EQ(refreshed->balance, good.balance);
        EXPECT_EQ(refreshed->balance_updated_at, good.balance_updated_at);
    }
    // A balance run that exits with an error is handled like an unreadable answer, with the cached
    // notice.
    configure({{"faults", {{"wallet balance --address", {{"exit", 1}}}}}});
    EXPECT_EQ(refresh_agent_wallet(app, wallet.id)->notice, kMetaMaskBalanceCached);

    // A failed catalog run: only the balance's networks, catalog unavailable.
    configure({{"faults", {{"chains list", {{"exit", 1}}}}}});
    refreshed = refresh_agent_wallet(app, wallet.id);
    ASSERT_TRUE(refreshed) << refreshed.error();
    // The catalog only adds names and further networks, so its loss doesn't fail the refresh. The
    // flag records it, and the one chain left is the one the balance itself reported.
    EXPECT_EQ((*refreshed->balance)["catalogAvailable"], false);
    EXPECT_EQ((*refreshed->balance)["chains"].size(), 1u);

    // Not listed any more: an error, nothing saved.
    configure({{"wallets", json::array({{{"address", "0x0000000000000000000000000000000000000001"}}})}});
    // Taken just before the refused refresh, so even a changed notice would show up in the
    // comparison. This case leaves the file alone, unlike a failed balance read, which returns the
    // wallet with a new notice.
    const std::string before = read_text(storage / wallet.id / "wallet.json");
    EXPECT_EQ(text_of(refresh_agent_wallet(app, wallet.id)),
              "This wallet is not part of the current MetaMask account. Reconnect the correct account in AI Settings > "
              "Wallets.");
    EXPECT_EQ(read_text(storage / wallet.id / "wallet.json"), before);
}

}  // namespace
}  // namespace zantro::agent_wallets::testing
