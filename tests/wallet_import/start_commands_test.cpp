// The start commands and open_api_dashboard through the real dispatcher, with
// a recording Chrome and opener first on PATH: argument rules and their
// texts, status texts, the bridge URL handed to Chrome, and a whole import
// from the command to the event.
#include "bridge_test_support.h"

#include "app/dispatch_fixture.h"
#include "app/dispatcher.h"
#include "app/subsystem_commands.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

using namespace zantro;
using namespace zantro::testing;
using zantro::wallet_import::BridgeIdentity;
using json = nlohmann::json;

// Commands go through call(), which hands back the reply as a pair, and the tests then look at
// what the fake programs logged and what the sessions emitted. A bridge's port and token reach a
// test only through the URL that the fake Chrome logs, so that log is read before the test can
// rebuild the identity and speak HTTP to the session. Events arrive through the callback that
// call() installs and gather in emitted under m_mutex, from where events() copies them. A fake
// program has to be in place before the command that should find it.
class StartCommandsTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the dispatcher is ready to take the
    // commands. GoogleTest builds a new fixture for each test, which gives each one its own
    // dispatcher and event list.
    StartCommandsTest() { app::register_subsystem_commands(dispatcher); }

    // The reply of a synchronous command: {true, value} or {false, error}.
    std::pair<bool, json> call(const std::string& name, json args) {
        // Shared, because the message carries the sink into the dispatcher while this function
        // still needs it afterwards to read the reply.
        auto sink = std::make_shared<RecordingSink>();
        CommandMessage message = make_message(name, std::move(args), sink);
        auto handle = std::make_shared<AppHandle>();
        // The callback captures the fixture, so it may run only while the fixture lives. A session
        // can call it long after call() has returned, for instance when an import is posted later
        // in the test.
        handle->emit = [this](std::string_view event, json payload) {
            std::lock_guard lock(m_mutex);
            emitted.emplace_back(std::string(event), std::move(payload));
        };
        message.app = handle;
        EXPECT_TRUE(dispatcher.dispatch_invoke(message));
        // One reply exactly: 0 would mean the command left its answer for later, 2 that it
        // answered twice.
        EXPECT_EQ(sink->replies(), 1) << name << " must reply before the dispatcher returns";
        if (sink->resolved()) return {true, sink->value()};
        // The error text is wrapped as JSON so that both outcomes share one return type and can be
        // compared directly with a string.
        return {false, json(sink->error())};
    }

    // Returns a copy made under the lock, so the caller can go through it while a session adds
    // further events to the original.
    std::vector<std::pair<std::string, json>> events() {
        std::lock_guard lock(m_mutex);
        return emitted;
    }

    // Declared before the dispatcher, so it is built first and destroyed after it.
    FakePrograms programs;
    app::Dispatcher dispatcher;
    std::mutex m_mutex;
    // In the order of arrival, from the callbacks of all calls of one test; guarded by m_mutex.
    std::vector<std::pair<std::string, json>> emitted;
};

// A working Chrome is put in place first. Without it, the empty log at the end would prove
// nothing, since no command could have opened Chrome anyway.
TEST_F(StartCommandsTest, ArgumentRulesAnswerTheirTextsWithoutOpeningChrome) {
    programs.add("google-chrome");
    struct Case {
        const char* command;
        json args;
        const char* error;
    };
    // Several rows pin which check comes first. Ronin without a chainId gets the provider text,
    // not "Missing network ID", and trust on bitcoin with a chainId is refused for the connection
    // before the malformed request ID "x" is mentioned. Ronin itself is not unknown: it fails here
    // with chain 1 but is accepted with 2020 in the next test. The invalid ID has the right length
    // of 32, but its last character is a dash where a hex digit belongs.
    const Case cases[] = {
        {"start_metamask_import", {{"chainId", 97}}, "Unsupported MetaMask network"},
        {"start_metamask_import", {{"chainId", 0}}, "Unsupported MetaMask network"},
        {"start_dravenko_wallet_import", {{"provider", "ronin"}, {"blockchain", "evm"}, {"chainId", 1}},
         "Unsupported wallet provider"},
        {"start_dravenko_wallet_import", {{"provider", "ronin"}, {"blockchain", "evm"}},
         "Unsupported wallet provider"},
        {"start_dravenko_wallet_import", {{"provider", "phantom"}, {"blockchain", "solana"}},
         "Unsupported wallet provider"},
        {"start_dravenko_wallet_import", {{"provider", "Trust"}, {"blockchain", "evm"}, {"chainId", 1}},
         "Unsupported wallet provider"},
        {"start_dravenko_wallet_import", {{"provider", "coinbase"}, {"blockchain", "solana"}, {"chainId", 1}},
         "Unsupported wallet blockchain"},
        {"start_dravenko_wallet_import", {{"provider", "trust"}, {"blockchain", "tron"}},
         "Unsupported wallet blockchain"},
        {"start_dravenko_wallet_import", {{"provider", "coinbase"}, {"blockchain", "evm"}}, "Missing network ID"},
        {"start_dravenko_wallet_import", {{"provider", "trust"}, {"blockchain", "evm"}, {"chainId", 97}},
         "Unsupported wallet network"},
        {"start_dravenko_wallet_import", {{"provider", "coinbase"}, {"blockchain", "bitcoin"}, {"requestId", "x"}},
         "Unsupported Bitcoin wallet connection"},
        {"start_dravenko_wallet_import",
         {{"provider", "trust"}, {"blockchain", "bitcoin"}, {"chainId", 1}, {"requestId", "x"}},
         "Unsupported Bitcoin wallet connection"},
        {"start_dravenko_wallet_import", {{"provider", "trust"}, {"blockchain", "bitcoin"}},
         "Missing Bitcoin bridge request ID"},
        {"start_dravenko_wallet_import",
         {{"provider", "trust"}, {"blockchain", "bitcoin"}, {"requestId", "0123456789abcdef0123456789abcde-"}},
         "Invalid Bitcoin bridge request ID"},
        {"open_api_dashboard", {{"provider", "Tron"}}, "Unsupported API provider"},
        {"open_api_dashboard", {{"provider", ""}}, "Unsupported API provider"},
    };
    for (const Case& c : cases) {
        auto [ok, reply] = call(c.command, c.args);
        EXPECT_FALSE(ok) << c.args.dump();
        EXPECT_EQ(reply, c.error) << c.args.dump();
    }
    // Zero milliseconds, as no line is expected and there is nothing to wait for.
    EXPECT_TRUE(programs.log("google-chrome", 1, std::chrono::milliseconds(0)).empty());
}

// The sessions are started one after another and none is completed, so the test also covers many
// starts within one process.
TEST_F(StartCommandsTest, StartsOpenChromeOnTheBridgeUrlOfTheirKind) {
    programs.add("google-chrome");
    struct Case {
        const char* command;
        json args;
        const char* status;
        const char* suffix;  // after the token
    };
    // The suffix tells the page what to ask for. A missing chainId becomes ":1", and a null stacks
    // counts as absent. The BSC command without trust gives the same ":56" and status as MetaMask
    // on chain 56, while trust makes it ":56:trust". A Solana provider has no chain part, only
    // ":trust". A requestId on an EVM start is accepted and has no effect, and on a Bitcoin start
    // it may be written with braces and dashes.
    const Case cases[] = {
        {"start_wallet_import", json::object(), "Chrome opened. Approve the read-only Xverse connection.", ""},
        {"start_wallet_import", {{"stacks", nullptr}}, "Chrome opened. Approve the read-only Xverse connection.", ""},
        {"start_wallet_import", {{"stacks", true}}, "Chrome opened. Approve the read-only Xverse connection.",
         ":stacks"},
        {"start_metamask_import", json::object(), "Chrome opened. Approve the MetaMask connection.", ":1"},
        {"start_metamask_import", {{"chainId", 2020}}, "Chrome opened. Approve the MetaMask connection.", ":2020"},
        {"start_metamask_import", {{"chainId", 56}},
         "Chrome opened. Approve the MetaMask connection on BNB Smart Chain.", ":56"},
        {"start_bsc_wallet_import", {{"trust", true}},
         "Chrome opened. Approve the Trust Wallet connection on BNB Smart Chain.", ":56:trust"},
        {"start_bsc_wallet_import", {{"trust", false}},
         "Chrome opened. Approve the MetaMask connection on BNB Smart Chain.", ":56"},
        {"start_dravenko_wallet_import", {{"provider", "ronin"}, {"blockchain", "evm"}, {"chainId", 2020}},
         "Chrome opened. Approve the selected wallet connection.", ":2020:ronin"},
        {"start_dravenko_wallet_import",
         {{"provider", "coinbase"}, {"blockchain", "evm"}, {"chainId", 8453}, {"requestId", "ignored"}},
         "Chrome opened. Approve the selected wallet connection.", ":8453:coinbase"},
        {"start_dravenko_wallet_import", {{"provider", "trust"}, {"blockchain", "solana"}},
         "Chrome opened. Approve the selected wallet connection.", ":trust"},
        {"start_phantom_import", json::object(), "Chrome opened. Approve the Phantom connection.", ""},
        {"start_tron_wallet_import", json::object(), "Waiting for TronLink address approval in Chrome.", ""},
        {"start_dravenko_wallet_import",
         {{"provider", "trust"}, {"blockchain", "bitcoin"}, {"requestId", "{01234567-89ab-cdef-0123-456789abcdef}"}},
         "Waiting for Trust Wallet Bitcoin address approval in Chrome.", ""},
    };
    // The three groups are port, token and suffix. The token has a fixed length, so the last group
    // begins right behind it and is empty for the kinds without a suffix.
    const std::regex bridge_url(R"(http://127\.0\.0\.1:([0-9]+)/#([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})(.*))");
    std::set<std::string> ports, tokens;
    std::size_t lines = 0;
    for (const Case& c : cases) {
        auto [ok, reply] = call(c.command, c.args);
        ASSERT_TRUE(ok) << c.command << " " << reply.dump();
        EXPECT_EQ(reply, c.status);
        // One launch logs two lines, the argument count and then the URL, and the log keeps
        // growing over the loop. In the third round lines is 6, so the count is at index 4 and the
        // URL at index 5.
        lines += 2;
        const auto log = programs.log("google-chrome", lines);
        ASSERT_EQ(log.size(), lines);
        EXPECT_EQ(log[lines - 2], "1") << "Chrome gets the URL as its only argument";
        std::smatch match;
        ASSERT_TRUE(std::regex_match(log[lines - 1], match, bridge_url)) << log[lines - 1];
        EXPECT_EQ(match[3].str(), c.suffix) << c.command << " " << c.args.dump();
        // Ports and tokens are collected as text; a set drops repeats, which the size checks after
        // the loop rely on.
        ports.insert(match[1].str());
        tokens.insert(match[2].str());
        // Every bridge answers its page until its own end.
        const BridgeIdentity bridge = identity_from_url(log[lines - 1]);
        EXPECT_EQ(http_exchange(bridge.port, get_request("/", bridge.host)).status, 200);
    }
    // There are 14 cases, so both sets must hold 14 entries. A single port or token used twice
    // would leave 13.
    EXPECT_EQ(ports.size(), std::size(cases));
    EXPECT_EQ(tokens.size(), std::size(cases));
}

TEST_F(StartCommandsTest, ImportFromCommandToEvent) {
    programs.add("google-chrome");
    // Mixed case on purpose: the event must return the ID exactly as the command received it, not
    // lowered or reformatted.
    const std::string request_id = "0123456789ABCDEF0123456789abcdef";
    auto [ok, reply] =
        call("start_dravenko_wallet_import", {{"provider", "trust"}, {"blockchain", "bitcoin"}, {"requestId", request_id}});
    ASSERT_TRUE(ok) << reply;
    // The log holds the argument count at index 0 and the URL at index 1. at() throws if the URL
    // line is absent, which fails the test instead of reading past the end.
    const BridgeIdentity bridge = identity_from_url(programs.log("google-chrome", 2).at(1));
    // The record carries no requestId, so the one found in the event can only come from the start
    // command.
    const std::string record =
        R"({"schema":"vorlix-bitcoin-address-import","version":1,"provider":"trustwallet","network":"mainnet",)"
        R"("addresses":["1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2"]})";
    EXPECT_EQ(http_exchange(bridge.port, post_request(bridge, record)).status, 200);
    // An accepted import ends the session, which shows as a closed port.
    EXPECT_TRUE(port_refuses(bridge.port));
    // Read once, without polling: the event has to be recorded by the time the port refuses
    // connections.
    const auto sent = events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "vorlix-wallet-import");
    EXPECT_EQ(sent[0].second["requestId"], request_id);
}

// Both failures are reported in the reply itself, unlike a Chrome that starts and then exits,
// which is reported by an event in the next test.
TEST_F(StartCommandsTest, ChromeMissingOrBrokenFailsTheStart) {
    // Only the system folders, where no Chrome is installed in tests.
    FakePrograms::set_path(programs.folder().string());
    auto [missing_ok, missing] = call("start_phantom_import", json::object());
    EXPECT_FALSE(missing_ok);
    EXPECT_EQ(missing, "Google Chrome was not found. Install Chrome with the appropriate wallet extension first.");

    // Found but not startable: its interpreter does not exist.
    std::ofstream(programs.folder() / "chromium") << "#!/nonexistent/interpreter\n";
    ::chmod((programs.folder() / "chromium").c_str(), 0755);
    // The script file exists and is executable, yet exec reports the missing interpreter with the
    // same "No such file or directory" as a missing program. The prefix "Failed to launch Chrome"
    // is what separates this case from Chrome not being found.
    auto [broken_ok, broken] = call("start_tron_wallet_import", json::object());
    EXPECT_FALSE(broken_ok);
    EXPECT_EQ(broken, "Failed to launch Chrome: No such file or directory");
}

// The exit status decides what happens to the session: 1 ends it, 0 leaves it open for the import.
TEST_F(StartCommandsTest, AChromeThatExitsAtOnceEndsTheSessionAndIsReported) {
    // Exits with a failure before any import: reported once, the port closes.
    programs.add("google-chrome", "echo 'Running as root without --no-sandbox is not supported.' >&2; exit 1");
    // The start still succeeds, because launching worked; the exit is noticed only later.
    auto [ok, reply] = call("start_metamask_import", {{"chainId", 1}});
    ASSERT_TRUE(ok) << reply;
    EXPECT_EQ(reply, "Chrome opened. Approve the MetaMask connection.");
    const BridgeIdentity refused = identity_from_url(programs.log("google-chrome", 2).at(1));
    EXPECT_TRUE(port_refuses(refused.port, std::chrono::seconds(20)));
    std::vector<std::pair<std::string, json>> sent;
    // Polls for up to 1000 times 20 ms, that is 20 seconds, because the failure event may arrive
    // after the port has closed. The assignment inside the condition keeps the latest copy in sent
    // when the loop stops.
    for (int i = 0; i < 1000 && (sent = events()).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "vorlix-wallet-import-failed");
    EXPECT_EQ(sent[0].second,
              json({{"message", "Failed to launch Chrome: exit status 1: Running as root without --no-sandbox is not supported."}}));

    // Handing the address to a running Chrome exits with 0: the session waits.
    programs.add("google-chrome", "exit 0");
    auto [second_ok, second] = call("start_metamask_import", {{"chainId", 1}});
    ASSERT_TRUE(second_ok) << second;
    // The log continues across both fake Chromes: two launches make four lines, and the second URL
    // is at index 3.
    const BridgeIdentity waiting = identity_from_url(programs.log("google-chrome", 4).at(3));
    const std::string record = R"({"schema":"vorlix-metamask-import","version":1,"blockchain":"ethereum","chainId":1,)"
                               R"("walletAddress":"0x52908400098527886E0F7030069857D2E4169EE7","exportedAt":1})";
    EXPECT_EQ(http_exchange(waiting.port, post_request(waiting, record)).status, 200);
    sent = events();
    // Two events in total: the failure from the first session, still reported only once, and the
    // import from the second. The exit with 0 added none.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].first, "vorlix-wallet-import");
}

// Seven providers go to xdg-open and three to Chrome. Only chromium is added here, so the test
// also shows that a Chrome under this name is accepted.
TEST_F(StartCommandsTest, DashboardsOpenWithTheirOpener) {
    programs.add("xdg-open");
    programs.add("chromium");
    const char* desktop[] = {"tron", "solana", "openai", "claude", "moralis", "phantom", "ethereum"};
    const char* chrome[] = {"elevenlabs", "elevenlabs-pricing", "zantro-plugins"};
    for (const char* id : desktop) {
        auto [ok, reply] = call("open_api_dashboard", {{"provider", id}});
        EXPECT_TRUE(ok) << id << reply;
        // Success carries no text, just null.
        EXPECT_EQ(reply, nullptr);
    }
    for (const char* id : chrome) EXPECT_TRUE(call("open_api_dashboard", {{"provider", id}}).first) << id;
    // The openers run on their own; their log lines come in any order.
    auto urls = [&](const std::string& program, std::size_t count) {
        std::set<std::string> found;
        for (const std::string& line : programs.log(program, count * 2)) {
            // Drops the argument count and keeps the URL. A launch with another number of
            // arguments would leave its count in the set and break the comparison.
            if (line != "1") found.insert(line);
        }
        return found;
    };
    // Seven launches give 14 log lines and, after filtering, seven different URLs.
    EXPECT_EQ(urls("xdg-open", 7), (std::set<std::string>{
                                       "https://tronscan.org/#/myaccount/apiKeys",
                                       "https://dashboard.helius.dev/",
                                       "https://platform.openai.com/api-keys",
                                       "https://console.anthropic.com/settings/keys",
                                       "https://admin.moralis.com/",
                                       "https://phantom.com/portal",
                                       "https://dashboard.alchemy.com/",
                                   }));
    EXPECT_EQ(urls("chromium", 3), (std::set<std::string>{
                                       "https://elevenlabs.io/app/developers/api-keys",
                                       "https://elevenlabs.io/pricing/api",
                                       "https://vorlix.com/zantro/plugins",
                                   }));
}

// PATH is narrowed to the test folder and the system folders. With xdg-open present but no Chrome,
// the desktop dashboards work while the Chrome ones fail.
TEST_F(StartCommandsTest, DashboardsWithoutChromeOrOpener) {
    FakePrograms::set_path(programs.folder().string());
    programs.add("xdg-open");
    EXPECT_TRUE(call("open_api_dashboard", {{"provider", "solana"}}).first);
    // xdg-open is available at this point, so the error shows that a Chrome dashboard does not
    // fall back to it.
    EXPECT_EQ(call("open_api_dashboard", {{"provider", "elevenlabs"}}).second,
              "Google Chrome was not found. Install Chrome with the appropriate wallet extension first.");
    // Waits for both lines of the opener started above. It runs on its own, and deleting its file
    // too early could stop it from starting.
    programs.log("xdg-open", 2);
    std::filesystem::remove(programs.folder() / "xdg-open");
    EXPECT_EQ(call("open_api_dashboard", {{"provider", "openai"}}).second,
              "Unable to open API dashboard: xdg-open was not found");
}

}  // namespace
