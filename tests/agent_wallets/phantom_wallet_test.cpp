// The Phantom agent wallet: both packages installed by real npm from a fake
// registry on 127.0.0.1, the bridge script run by Node.js 22 in front of a
// stand-in MCP server, the balance read against a fake Solana JSON-RPC
// endpoint, and the connect task with its two locks.
#include "agent_wallets/agent_wallet_storage.h"
#include "common/endpoints.h"
#include "agent_wallets/agent_wallets_commands.h"
#include "agent_wallets/phantom_wallet.h"
#include "agent_wallets/xverse_wallet_operations.h"
#include "agent_wallets/npm_install.h"
#include "agent_wallets_fixture.h"
#include "app/command_registry.h"
#include "fakes/http_server.h"
#include "fakes/npm_registry.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <future>
#include <set>
#include <sstream>
#include <thread>

namespace zantro::agent_wallets::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const fs::path kNodeHome = ZANTRO_TEST_NODE_HOME;
const fs::path kFixtures = ZANTRO_TEST_FIXTURES;
constexpr const char* kSolana = "So11111111111111111111111111111111111111112";

// Shared setup for the tests that start processes. It changes process-wide state (environment
// variables, the endpoint override, the lockfile folder), so these tests cannot run in parallel
// inside one process.
class Phantom : public AgentWalletsTest {
protected:
    void SetUp() override {
        AgentWalletsTest::SetUp();
        // An ASSERT, because every later step starts this binary; without it each test would fail
        // with a less telling error.
        ASSERT_TRUE(fs::is_regular_file(kNodeHome / "bin" / "node")) << "scripts/setup installs Node.js 22 there";
        // The original value is kept for `TearDown` and for the test that builds a PATH without
        // this Node folder. `getenv` may return null, which a `std::string` cannot take, hence the
        // empty fallback.
        m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", ((kNodeHome / "bin").string() + ":" + m_path).c_str(), 1);
        ::setenv("npm_config_cache", (temp / "npm-cache").c_str(), 1);
        ::setenv("npm_config_update_notifier", "false", 1);
        ::setenv("npm_config_fetch_retries", "0", 1);
        fake = temp / "fake";
        fs::create_directories(fake);
        ::setenv("ZANTRO_FAKE_PHANTOM", fake.c_str(), 1);
        // `folders` iterates this directory, and the iterator throws when it does not exist.
        fs::create_directories(storage);
        registry = std::make_unique<fakes::NpmRegistry>(temp / "registry");
        // The handler reads the member at request time, so a test changes the next answer by
        // assigning `rpc_answer`, with no new handler needed.
        rpc.fallback([this](const fakes::RecordedRequest&) { return rpc_answer; });
        // Both servers are already constructed here, so their real base URLs can go into the file.
        // It is written before the environment variable names it.
        write_text(temp / "endpoints.json",
                   json{{"npm-registry", registry->base_url()}, {"solana-rpc", rpc.base_url()}}.dump());
        zantro::endpoints::allow_override_file(true);
        ::setenv("ZANTRO_ENDPOINTS_FILE", (temp / "endpoints.json").c_str(), 1);
        // A registry that drops whatever it is given: the tests call the wallet functions directly
        // and never dispatch a command through it.
        struct Bodies : app::CommandRegistry {
            void add_body(std::string_view, app::CommandBody) override {}
            void add_record_type(std::string_view, app::RecordDecoder) override {}
        } bodies;
        register_agent_wallets_commands(bodies);
    }
    void TearDown() override {
        // One test points this at the fixture lockfiles. The empty path undoes that, so a later
        // test in the same process does not install from a lockfile by accident.
        set_runtime_lockfiles_folder({});
        ::setenv("PATH", m_path.c_str(), 1);
        ::unsetenv("ZANTRO_ENDPOINTS_FILE");
        ::unsetenv("ZANTRO_FAKE_PHANTOM");
        AgentWalletsTest::TearDown();
    }
    // Replaces the whole file, so options from an earlier call do not carry over: after `noise`, a
    // call with only `textContent` leaves `noise` unset.
    void configure(const json& config) { write_text(fake / "config.json", config.dump()); }
    // Publishes the two packages the runtime needs. The versions appear again in the expected
    // tarball names, and the contents are covered by digests in the lockfile fixture, so changing
    // either here means changing those too.
    bool publish() {
        return registry->add({.name = "@phantom/mcp-server",
                              .version = "1.2.10",
                              .files = {{"dist/bin.js", read_text(kFixtures / "phantom-mcp" / "bin.js")}}}) &&
               registry->add({.name = "@phantom/cli", .version = "3.0.1", .files = {{"bin.js", "// cli\n"}}});
    }
    // Returns one JSON value for each line, in the order written. Tests index into it, so position
    // carries meaning: entry 0 describes the environment and the entries after it are received
    // messages.
    std::vector<json> log() const {
        std::vector<json> out;
        std::istringstream in(read_text(fake / "log.jsonl"));
        for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
        return out;
    }
    // Pastes the value into the body as raw text instead of building it with the JSON library,
    // which would turn 18446744073709551616 into a rounded double before the script saw it.
    // Returns the amount, "no amount" if the script answered without one, or "failed" if it
    // reported an error.
    std::string balance_of(const std::string& body_value) {
        rpc_answer = {.body = R"({"jsonrpc":"2.0","result":{"context":{"slot":5},"value":)" + body_value + "},\"id\":1}"};
        auto read = run_phantom_bridge(kNodeHome / "bin" / "node", "balance", std::nullopt,
                                       json{{"address", kSolana}, {"endpoint", rpc.base_url()}}, 20s);
        return read ? read->value("amount", "no amount") : "failed";
    }
    // Folds a result into one string, so a failed comparison prints the actual error sentence
    // instead of just false.
    template <typename T>
    static std::string text_of(const Result<T>& result) {
        return result ? "ok" : result.error();
    }
    // Saves a ready wallet without any sign-in. The id is fixed, so a second call in one test
    // targets the same record; passing no address gives a wallet whose balance cannot be looked
    // up.
    AgentWallet plant_phantom(std::optional<std::string> address) {
        const std::string id = "0b7c9a52-3d4e-4f60-8a1b-2c3d4e5f6a7b";
        AgentWallet wallet{.id = id,
                           .name = "Phantom Agent",
                           .provider = "phantom",
                           .network = "solana-mainnet",
                           .created_at = 5,
                           .status = "ready",
                           .payment_address = std::move(address),
                           .notice = std::string(kPhantomConnected)};
        plant(id, serialize_agent_wallet(wallet));
        return wallet;
    }
    // Counts every entry directly under storage, the runtime folder included. Tests therefore
    // compare counts before and after, or expect exactly 1 when only the runtime is there.
    std::size_t folders() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(storage)) ++n;
        return n;
    }

    std::unique_ptr<fakes::NpmRegistry> registry;
    fakes::HttpServer rpc;
    fakes::FakeResponse rpc_answer;
    fs::path fake;
    std::string m_path;
};

// An empty second value means the input must be refused. The pairs fix the limits: 128 characters
// pass and 129 do not, outer blanks are dropped but an inner one is an error, and letters outside
// ASCII are rejected.
TEST(PhantomAppId, IsTrimmedAndCheckedBeforeAnythingStarts) {
    const std::pair<std::string, std::string> cases[] = {
        {"  app_ID-123\t", "app_ID-123"},
        {std::string(128, 'a'), std::string(128, 'a')},
        {std::string(129, 'a'), ""},
        {"", ""},
        {"   ", ""},
        {"app.id", ""},
        {"app id", ""},
        {"appé", ""},
    };
    for (const auto& [input, expected] : cases) {
        auto checked = checked_phantom_app_id(input);
        EXPECT_EQ(checked ? *checked : checked.error(),
                  expected.empty() ? "Enter a valid Phantom Portal App ID." : expected)
            << input;
    }
}

// One SOL is 1,000,000,000 lamports, so 1500000000 gives 1.5 with trailing zeros dropped, and 5
// gives 0.000000005. The largest unsigned 64-bit value must keep all its digits, which a
// JavaScript number cannot do past 2^53; one more than that value is refused, as are signs and
// fractions.
TEST_F(Phantom, LamportsBecomeExactSolAmounts) {
    const std::pair<std::string, std::string> cases[] = {
        {"1500000000", "1.5"},
        {"5", "0.000000005"},
        {"3000000000", "3"},
        {"0", "0"},
        {"18446744073709551615", "18446744073.709551615"},
        {"18446744073709551616", "failed"},
        {"123456789012345678901", "failed"},
        {"-5", "failed"},
        {"1.5", "failed"},
        {"\"12\"", "0.000000012"},  // a text is read as the digits it holds
    };
    for (const auto& [value, amount] : cases) EXPECT_EQ(balance_of(value), amount) << value;
    // The request's form.
    const auto requests = rpc.requests();
    // Calling `back()` on an empty list is undefined behaviour, so the test stops here if no
    // request arrived.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().method, "POST");
    // Both sides are parsed first, so key order and spacing in the request do not matter, only its
    // content.
    EXPECT_EQ(json::parse(requests.back().body),
              json::parse(std::string(R"({"jsonrpc":"2.0","id":1,"method":"getBalance","params":[")") + kSolana +
                          R"(",{"commitment":"confirmed"}]})"));
    bool json_type = false;
    // Header names are case-insensitive in HTTP, so both usual spellings are accepted.
    for (const auto& [name, value] : requests.back().headers) {
        if (name == "content-type" || name == "Content-Type") json_type = value == "application/json";
    }
    EXPECT_TRUE(json_type);

    // The body holds a usable value on purpose: only the 429 status can make this read fail.
    rpc_answer = {.status = 429, .body = R"({"result":{"value":5}})"};
    EXPECT_FALSE(run_phantom_bridge(kNodeHome / "bin" / "node", "balance", std::nullopt,
                                    json{{"address", kSolana}, {"endpoint", rpc.base_url()}}, 20s));
    // The padding makes the body about 1,100,000 bytes against a limit of 1,048,576. It is still
    // valid JSON with a good value, so size is the only reason to refuse it.
    rpc_answer = {.body = R"({"result":{"value":5},"pad":")" + std::string(1'100'000, 'x') + "\"}"};
    EXPECT_FALSE(run_phantom_bridge(kNodeHome / "bin" / "node", "balance", std::nullopt,
                                    json{{"address", kSolana}, {"endpoint", rpc.base_url()}}, 20s))
        << "a body past 1 MiB is refused";
}

// A failed read is still a successful refresh: the old balance and its timestamp stay and only the
// notice changes. A wallet without an address is different, giving an error and leaving the record
// untouched.
TEST_F(Phantom, BalanceReadKeepsTheCacheOnFailure) {
    const AgentWallet planted = plant_phantom(kSolana);
    rpc_answer = {.body = R"({"jsonrpc":"2.0","result":{"context":{"slot":1},"value":2500000001},"id":1})"};
    auto refreshed = refresh_agent_wallet(app, planted.id);
    ASSERT_TRUE(refreshed) << refreshed.error();
    EXPECT_EQ(refreshed->notice, kSolBalanceUpdated);
    EXPECT_EQ(refreshed->balance->dump(), R"({"tokens":[{"amount":"2.500000001","symbol":"SOL"}]})");
    ASSERT_TRUE(refreshed->balance_updated_at);
    // Copied because `refreshed` is reassigned below, and the later answers are compared with this
    // good one.
    const AgentWallet good = *refreshed;

    rpc_answer = {.status = 429, .body = "{}"};
    refreshed = refresh_agent_wallet(app, planted.id);
    ASSERT_TRUE(refreshed) << refreshed.error();
    EXPECT_EQ(refreshed->notice, kSolBalanceCached);
    EXPECT_EQ(refreshed->balance, good.balance);
    EXPECT_EQ(refreshed->balance_updated_at, good.balance_updated_at);
    // The cached notice must reach the disk too, not just the returned value.
    EXPECT_EQ(read_text(storage / planted.id / "wallet.json"), serialize_agent_wallet(*refreshed));

    // Slower than the 12-second abort.
    rpc_answer = {.body = R"({"result":{"value":1}})", .delay = 13s};
    refreshed = refresh_agent_wallet(app, planted.id);
    ASSERT_TRUE(refreshed) << refreshed.error();
    EXPECT_EQ(refreshed->notice, kSolBalanceCached);
    EXPECT_EQ(refreshed->balance, good.balance);

    // The next wallet reuses the same id, so the old record goes first.
    fs::remove_all(storage / planted.id);
    plant_phantom(std::nullopt);
    const std::string before = read_text(storage / planted.id / "wallet.json");
    EXPECT_EQ(text_of(refresh_agent_wallet(app, planted.id)), "Solana address unavailable.");
    EXPECT_EQ(read_text(storage / planted.id / "wallet.json"), before);
}

// Follows one account through a first connect, a repeat, two repairs of the runtime and a failing
// scan. Each stage relies on the storage left by the one before, so the order matters.
TEST_F(Phantom, ConnectInstallsSignsInAndFindsTheSameAccountAgain) {
    ASSERT_TRUE(publish());
    configure({{"noise", true}});
    ::setenv("PHANTOM_TOKEN", "leak", 1);
    ::setenv("phantom_other", "leak", 1);
    auto wallet = connect_phantom_wallet(app, "  my-app_1 ");
    ::unsetenv("PHANTOM_TOKEN");
    ::unsetenv("phantom_other");
    ASSERT_TRUE(wallet) << wallet.error();
    EXPECT_EQ(wallet->payment_address, kSolana);
    EXPECT_EQ(wallet->name, "Phantom Agent");
    EXPECT_EQ(wallet->provider, "phantom");
    EXPECT_EQ(wallet->network, "solana-mainnet");
    EXPECT_EQ(wallet->status, "ready");
    EXPECT_EQ(wallet->notice, kPhantomConnected);
    EXPECT_EQ(read_text(storage / wallet->id / "wallet.json"), serialize_agent_wallet(*wallet));
    EXPECT_TRUE(fs::is_regular_file(storage / "phantom-runtime/node_modules/@phantom/cli/bin.js"));

    const std::vector<json> seen = log();
    ASSERT_GE(seen.size(), 5u);
    const fs::path profile = storage / "phantom-runtime" / "phantom-profile";
    // The whole object is compared, so either planted variable showing up here would fail the
    // test. The id has also lost the blanks it was passed with.
    EXPECT_EQ(seen[0]["phantom"], (json{{"PHANTOM_APP_ID", "my-app_1"}}));
    // Paths are resolved before comparing, since the temporary folder may be reached through a
    // symbolic link.
    EXPECT_EQ(fs::weakly_canonical(seen[0]["home"].get<std::string>()), fs::weakly_canonical(profile));
    struct stat st {};
    ASSERT_EQ(::stat(profile.c_str(), &st), 0);
    // The mask drops the file-type bits. The profile holds the session file, so only its owner may
    // have access.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(profile / ".phantom" / "session.json"));
    // The messages are compared as exact text, in protocol order: initialize, the initialized
    // notification, login, then addresses. The notification carries no id, which is why login has
    // id 2.
    EXPECT_EQ(seen[1]["raw"],
              R"({"jsonrpc":"2.0","method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},)"
              R"("clientInfo":{"name":"Vorlix Zantro","version":"1.0.0"}},"id":1})");
    EXPECT_EQ(seen[2]["raw"], R"({"jsonrpc":"2.0","method":"notifications/initialized","params":{}})");
    EXPECT_EQ(seen[3]["raw"],
              R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"login","arguments":{"displayMode":"browser"}},"id":2})");
    EXPECT_EQ(seen[4]["raw"],
              R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"wallet_addresses","arguments":{}},"id":3})");

    // Current runtime: no npm run; same account: same record, no new folder.
    const std::size_t requests = registry->requests().size();
    const std::size_t before = folders();
    configure({{"textContent", true}});
    auto again = connect_phantom_wallet(app, "my-app_1");
    ASSERT_TRUE(again) << again.error();
    // Equality covers the whole record, id included, so a reconnect may not alter the saved
    // wallet.
    EXPECT_EQ(*again, *wallet);
    EXPECT_EQ(registry->requests().size(), requests);
    EXPECT_EQ(folders(), before);

    // A damaged runtime (other version, or no server file) is installed again.
    write_text(storage / "phantom-runtime/node_modules/@phantom/mcp-server/package.json", R"({"version":"1.2.11"})");
    ASSERT_EQ(text_of(connect_phantom_wallet(app, "my-app_1")), "ok");
    EXPECT_GT(registry->requests().size(), requests);
    fs::remove(storage / "phantom-runtime/node_modules/@phantom/mcp-server/dist/bin.js");
    // The server cannot run without the deleted file, so "ok" is itself the proof that it was
    // installed again.
    ASSERT_EQ(text_of(connect_phantom_wallet(app, "my-app_1")), "ok");

    // An undecodable record met in the scan fails the connect after sign-in.
    plant("1b7c9a52-3d4e-4f60-8a1b-2c3d4e5f6a7b", "{not json");
    // A different address, so the already saved wallet does not match and cannot settle the
    // result.
    configure({{"address", "11111111111111111111111111111112"}});
    const std::size_t with_broken = folders();
    EXPECT_EQ(text_of(connect_phantom_wallet(app, "my-app_1")),
              "Cannot decode wallet record; stored vaults are unchanged.");
    EXPECT_EQ(folders(), with_broken);
}

// With a lockfile, npm already knows each tarball's location and digest. Only the two tarball
// paths may be requested: a package metadata request would mean the versions were being resolved
// afresh. Repeated requests collapse in the set.
TEST_F(Phantom, AShippedLockfileInstallsBothPackagesWithNpmCi) {
    ASSERT_TRUE(publish());
    set_runtime_lockfiles_folder(kFixtures / "lockfiles");
    auto wallet = connect_phantom_wallet(app, "my-app");
    ASSERT_TRUE(wallet) << wallet.error();
    const fs::path runtime = storage / "phantom-runtime";
    EXPECT_EQ(read_text(runtime / "package-lock.json"), read_text(kFixtures / "lockfiles/phantom/package-lock.json"));
    EXPECT_TRUE(fs::is_regular_file(runtime / "node_modules/@phantom/cli/bin.js"));
    std::set<std::string> paths;
    for (const auto& request : registry->requests()) paths.insert(request.target);
    EXPECT_EQ(paths, (std::set<std::string>{"/@phantom/cli/-/cli-3.0.1.tgz",
                                            "/@phantom/mcp-server/-/mcp-server-1.2.10.tgz"}))
        << "a changed fake package needs a new digest in the fixture";
}

TEST_F(Phantom, SignInFailuresGiveOneSentence) {
    ASSERT_TRUE(publish());
    // The doubled braces build an object with one key; a single pair would become a two-element
    // JSON array. In the address cases each leading '1' decodes to one zero byte, so thirty of
    // them plus "22" (58 + 1 = 59, one byte) make 31.
    const std::pair<json, std::string> cases[] = {
        {{{"loginStatus", "pending"}}, std::string(kPhantomSignInFailed)},
        {{{"loginError", true}}, std::string(kPhantomSignInFailed)},
        {{{"loginIsError", true}}, std::string(kPhantomSignInFailed)},
        {{{"exitAtStart", true}}, std::string(kPhantomSignInFailed)},
        {{{"exitBeforeAddresses", true}}, std::string(kPhantomSignInFailed)},
        // 31 and 33 bytes, and a character outside base58.
        {{{"address", std::string(30, '1') + "22"}}, std::string(kPhantomSignInFailed)},
        {{{"address", std::string(44, 'z')}}, std::string(kPhantomSignInFailed)},
        {{{"address", "So1111111111111111111111111111111111111111O"}}, std::string(kPhantomSignInFailed)},
    };
    for (const auto& [config, sentence] : cases) {
        configure(config);
        EXPECT_EQ(text_of(connect_phantom_wallet(app, "app")), sentence) << config.dump();
    }
    EXPECT_EQ(folders(), 1u) << "only the runtime; nothing saved";
    // A malformed id is reported with its own sentence, not the general sign-in one.
    EXPECT_EQ(text_of(connect_phantom_wallet(app, "bad id")), "Enter a valid Phantom Portal App ID.");
}

// Holds one connect in the middle of its login, then shows that a second connect is refused at
// once instead of queueing, while listing wallets still works.
TEST_F(Phantom, OneSignInAtATimeWhileOtherWalletWorkGoesOn) {
    ASSERT_TRUE(publish());
    // The first sign-in is held at login until the test lets it finish.
    const fs::path signed_in = fake / "login-may-answer";
    configure({{"loginWaitFile", signed_in.string()}});
    // Installed ahead of time so the wait below is spent on the sign-in, not on npm.
    ASSERT_EQ(text_of(install_phantom_runtime(storage, kNodeHome / "bin" / "node")), "ok");
    auto first = std::async(std::launch::async, [&] { return connect_phantom_wallet(app, "app"); });
    // Four entries mean environment, initialize, initialized and login, so the sign-in is now
    // held. The loop gives up after 3000 waits of 10 ms, about 30 seconds.
    for (int i = 0; i < 3000 && log().size() < 4; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GE(log().size(), 4u) << "the first sign-in reached login";
    EXPECT_EQ(text_of(connect_phantom_wallet(app, "other")), "A Phantom sign-in is already in progress.");
    EXPECT_EQ(text_of(list_agent_wallets_task(app)), "ok") << "wallet_service_lock is free during a sign-in";
    // Without this check, the two answers above could have come after the first sign-in had
    // already ended, proving nothing about the locks.
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout) << "both answered while the sign-in was still waiting";
    write_text(signed_in, "");
    EXPECT_EQ(text_of(first.get()), "ok");
}

// Uses a folder holding a copied `node` and no npm. Installing needs npm, but a balance read only
// needs Node.js, so wallets already saved keep updating.
TEST_F(Phantom, NoNpmBesideNodeFailsTheConnectButNotTheBalance) {
    if (fs::exists("/usr/share/nodejs/npm/bin/npm-cli.js")) GTEST_SKIP() << "a system npm would be found";
    const fs::path bin = temp / "bare-node" / "bin";
    fs::create_directories(bin);
    fs::copy_file(kNodeHome / "bin" / "node", bin / "node");
    ::setenv("PATH", (bin.string() + ":" + m_path).c_str(), 1);
    EXPECT_EQ(text_of(connect_phantom_wallet(app, "app")),
              "Phantom setup requires a standard Node.js/npm installation.");
    const AgentWallet planted = plant_phantom(kSolana);
    rpc_answer = {.body = R"({"result":{"value":7}})"};
    auto refreshed = refresh_agent_wallet(app, planted.id);
    ASSERT_TRUE(refreshed) << refreshed.error();
    EXPECT_EQ(refreshed->notice, kSolBalanceUpdated);
}

}  // namespace
}  // namespace zantro::agent_wallets::testing
