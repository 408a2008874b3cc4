// The inscription Wallet Bridge over raw sockets: routes, checks, headers,
// the ends of a session (result, decline, garbage, cancel, deadline, Chrome
// missing) and the one-session rule, through inscribe_wallet and the
// dispatcher.
#include "app/wallet_cancel_flag.h"
#include "inscribe/inscribe_bridge_assets.h"
#include "inscribe/inscribe_service.h"
#include "inscribe/inscribe_wallet.h"
#include "inscribe/wallet_bridge_session.h"
#include "inscribe_fixture.h"
#include "wallet_import/bridge_test_support.h"

#include <future>

namespace zantro::inscribe::testing {
namespace {

using zantro::testing::http_exchange;
using zantro::testing::PostOptions;
using zantro::testing::RawResponse;
using wallet_import::BridgeIdentity;

// Action names are matched with their letter case: this one opens a session, while "Connect" is
// refused in OneSessionAtATime.
const Json kConnect = Json{{"action", "connect"}};

// Runs inscribe_wallet on its own thread; the bridge address arrives through
// the fake browser.
class RunningSession {
public:
    explicit RunningSession(const AppHandle& app, Json request = kConnect,
                            wallet_import::SteadyClock clock = [] { return std::chrono::steady_clock::now(); }) {
        std::promise<std::string> url;
        // The future has to be taken before the move below, which leaves the local promise empty.
        m_url = url.get_future();
        // A promise can only be moved, while both lambdas capture by copy, so it sits behind a
        // shared pointer that they can share.
        auto shared = std::make_shared<std::promise<std::string>>(std::move(url));
        // The async policy forces a thread of its own. A deferred call would not start until
        // result() asked for it, and identity() would wait for an address that nobody sends.
        m_result = std::async(std::launch::async, [app, request, shared, clock] {
            InscribeWalletOptions options{
                .open_browser = [shared](const std::string& address) -> Status {
                    shared->set_value(address);
                    return {};
                },
                .clock = clock,
            };
            return inscribe_wallet(app, request, options);
        });
    }
    // get() empties the future, so this works once per session; the tests keep the returned
    // identity and reuse it. The same holds for result().
    BridgeIdentity identity() {
        EXPECT_EQ(m_url.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return zantro::testing::identity_from_url(m_url.get());
    }
    Result<Json> result() {
        EXPECT_EQ(m_result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return m_result.get();
    }

private:
    std::future<std::string> m_url;
    // A future from std::async waits in its destructor for the thread to finish. A test therefore
    // ends its session before the object goes out of scope, or it would hang there until the
    // session ended by itself.
    std::future<Result<Json>> m_result;
};

// Writes the request head by hand so that a test can leave out the token or change the spelling of
// its header name. The token is off by default, which suits the page and the script, both served
// without it.
std::string get(const BridgeIdentity& bridge, std::string_view target, bool token = false,
                std::string_view token_header = "X-Vorlix-Token") {
    std::string request = "GET " + std::string(target) + " HTTP/1.1\r\nHost: " + bridge.host + "\r\n";
    if (token) request += std::string(token_header) + ": " + bridge.token + "\r\n";
    return request + "Connection: close\r\n\r\n";
}

// Sets the target itself, so a target given in the options is overwritten. Origin, token, content
// type and length stay as the caller chose them, which lets a refusal case spoil just one of them.
std::string result_post(const BridgeIdentity& bridge, std::string_view body, PostOptions options = {}) {
    options.target = "/result";
    return zantro::testing::post_request(bridge, body, options);
}

class WalletBridge : public InscribeFixture {};

// Walks one session from the page to the result in the order a browser would. The post comes last
// because it ends the session and closes the port.
TEST_F(WalletBridge, ServesPageScriptAndRequestThenTakesTheResult) {
    // The nested braces under signInputs become the object {"bc1qpay": [0]}, since the JSON
    // library reads a list of pairs led by strings as an object. An array in that place is
    // refused, see RequestChecks.
    const Json sign{{"action", "sign"}, {"psbt", "cHNidP8="}, {"signInputs", {{"bc1qpay", {0}}}},
                    {"paymentAddress", "bc1qpay"}, {"destination", "bc1pdest"}, {"totalSats", 1234567}};
    RunningSession session(m_app, sign);
    const BridgeIdentity bridge = session.identity();
    EXPECT_TRUE(inscribe_bridge_session_open());

    const RawResponse page = http_exchange(bridge.port, get(bridge, "/"));
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Wallet Bridge v0.1.0</footer>"), std::string::npos);
    EXPECT_EQ(page.body.find("{{"), std::string::npos);
    // The page is handed out without a token, so its body must not carry one.
    EXPECT_EQ(page.body.find(bridge.token), std::string::npos);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Content-Type", "text/html; charset=utf-8"},
        {"Cache-Control", "no-store"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy", std::string(kWalletBridgePolicy)},
    };
    // Compared as an ordered list, so the five headers must come first, in this order and
    // spelling. Further headers may follow them.
    EXPECT_EQ(std::vector(page.headers.begin(), page.headers.begin() + 5), expected);
    // The check above uses the same constant on both sides of the policy and would accept a
    // changed one. The fixed length makes an edit that alters its size show up here.
    EXPECT_EQ(kWalletBridgePolicy.size(), 145u);

    const RawResponse script = http_exchange(bridge.port, get(bridge, "/bridge.js"));
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(zantro::testing::header_value(script, "Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(script.body, inscribe_bridge_script());

    // The header name is sent in lower case to show that its case does not matter; the case of the
    // token's value does, as the next test shows.
    const RawResponse request = http_exchange(bridge.port, get(bridge, "/request", true, "x-vorlix-token"));
    EXPECT_EQ(request.status, 200);
    EXPECT_EQ(zantro::testing::header_value(request, "Content-Type"), "application/json");
    EXPECT_EQ(Json::parse(request.body), sign);

    const std::string posted = R"({"ok":true,"signedPsbt":"c2lnbmVk"})";
    // A charset parameter after the media type is accepted, while text/plain is refused with 400
    // in the next test.
    const RawResponse received = http_exchange(bridge.port, result_post(bridge, posted, {.content_type = "application/json; charset=utf-8"}));
    EXPECT_EQ(received.status, 200);
    EXPECT_EQ(received.body, "Received");
    auto result = session.result();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, Json::parse(posted));
    // Checked after result() has returned, so the session's call is over: by then the port must be
    // closed and the session flag cleared.
    EXPECT_TRUE(zantro::testing::port_refuses(bridge.port));
    EXPECT_FALSE(inscribe_bridge_session_open());
}

// All cases run against one session. If a refused request ended it, the later cases and the
// declined result at the end would fail.
TEST_F(WalletBridge, RefusedRequestsLeaveTheSessionOpen) {
    RunningSession session(m_app);
    const BridgeIdentity bridge = session.identity();
    std::string upper = bridge.token;
    // toupper is undefined for negative values, hence the cast to unsigned char first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The port is the right one, so only the host name can be the cause of the refusal.
    const std::string localhost = "localhost:" + std::to_string(bridge.port);
    struct Case {
        std::string name;
        std::string request;
        int status;
    };
    // A wrong host, route, origin or token gives 403; a post that has those right but a bad length
    // or content type gives 400. 2 MiB is 2097152 bytes, so 2097153 is one too many, and as no
    // body is sent the refusal must come from the declared length alone.
    const std::vector<Case> cases = {
        {"host names localhost", zantro::testing::get_request("/", localhost), 403},
        {"no host", zantro::testing::get_request("/", ""), 403},
        {"request without token", get(bridge, "/request"), 403},
        {"token in upper case", "GET /request HTTP/1.1\r\nHost: " + bridge.host + "\r\nX-Vorlix-Token: " + upper +
                                    "\r\nConnection: close\r\n\r\n", 403},
        {"root with a query", get(bridge, "/?a=1"), 403},
        {"unknown route", get(bridge, "/import", true), 403},
        {"result by GET", get(bridge, "/result", true), 403},
        {"result without origin", result_post(bridge, "{}", {.origin = ""}), 403},
        {"result from another origin", result_post(bridge, "{}", {.origin = "http://localhost:1"}), 403},
        {"result without token", result_post(bridge, "{}", {.token = ""}), 403},
        {"length 0", result_post(bridge, "", {.content_length = "0"}), 400},
        {"length over 2 MiB", result_post(bridge, "", {.content_length = "2097153", .send_body = false}), 400},
        {"no length", result_post(bridge, "", {.content_length = ""}), 400},
        {"text/plain", result_post(bridge, "{}", {.content_type = "text/plain"}), 400},
        {"no content type", result_post(bridge, "{}", {.content_type = std::nullopt}), 400},
    };
    for (const Case& c : cases) {
        const RawResponse answer = http_exchange(bridge.port, c.request);
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.body, "") << c.name;
    }
    // A silent connection, half a head and garbage lose their slot; the page
    // is still served.
    const int silent = zantro::testing::connect_loopback(bridge.port);
    const int half = zantro::testing::connect_loopback(bridge.port);
    zantro::testing::send_all(half, "GET / HTTP/1.1\r\nHost: ");
    // Unlike the cases above, which get a status with an empty body, garbage gets no answer at
    // all.
    EXPECT_FALSE(http_exchange(bridge.port, "\x01\x02 garbage\r\n\r\n").received);
    // Both idle sockets are still open here and are closed only afterwards, so this answer shows
    // that they do not hold up other connections.
    EXPECT_EQ(http_exchange(bridge.port, get(bridge, "/")).status, 200);
    ::close(silent);
    ::close(half);
    // A browser that is slow to send its head after connecting is still
    // answered: the session's poll slot is not a limit on a connection.
    {
        const int slow = zantro::testing::connect_loopback(bridge.port);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        ASSERT_TRUE(zantro::testing::send_all(slow, get(bridge, "/")));
        EXPECT_EQ(zantro::testing::read_response(slow).status, 200);
        ::close(slow);
    }

    // Without an error member the decline gets this general sentence; the next test posts one and
    // gets its own text back.
    http_exchange(bridge.port, result_post(bridge, R"({"ok": false})"));
    EXPECT_EQ(error_of(session.result()), "Wallet request declined.");
}

// Each block has its own scope, so one session is gone before the next opens; two at once would
// break the one-session rule.
TEST_F(WalletBridge, EveryEndOfASession) {
    {
        RunningSession session(m_app);
        const BridgeIdentity bridge = session.identity();
        http_exchange(bridge.port, result_post(bridge, R"({"ok": false, "error": "Select Bitcoin mainnet in Xverse."})"));
        EXPECT_EQ(error_of(session.result()), "Select Bitcoin mainnet in Xverse.");
    }
    {
        RunningSession session(m_app);
        const BridgeIdentity bridge = session.identity();
        // This post passes the checks on its head and fails only when the body is parsed. It is
        // answered with 500 and ends the session, whereas the 400 and 403 refusals leave it open.
        const RawResponse answer = http_exchange(bridge.port, result_post(bridge, "not json"));
        EXPECT_EQ(answer.status, 500);
        EXPECT_EQ(error_of(session.result()), "Invalid wallet response.");
        EXPECT_TRUE(zantro::testing::port_refuses(bridge.port));
    }
    {
        // Declared before the session so that it is destroyed after it; the session's thread reads
        // this clock until it ends.
        zantro::testing::ManualClock clock;
        RunningSession session(m_app, kConnect, clock.source());
        const BridgeIdentity bridge = session.identity();
        // An answer shows the session is serving, so its window has started
        // at the clock's current reading before the clock moves.
        EXPECT_EQ(http_exchange(bridge.port, get(bridge, "/")).status, 200);
        // One second short of the 900 second window. The real pause that follows gives the session
        // time to end wrongly before the page is asked for again.
        clock.advance(std::chrono::seconds(899));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(http_exchange(bridge.port, get(bridge, "/")).status, 200);
        // 899 + 1 = 900, so the session expires on reaching the limit, not after passing it. The
        // page served at 899 seconds did not renew the window.
        clock.advance(std::chrono::seconds(1));
        EXPECT_EQ(error_of(session.result()), "Wallet Bridge session expired. Retry from the Inscribe Tool.");
    }
    {
        // A cancel while nothing is open has no effect on the next session.
        app::raise_inscribe_wallet_cancel();
        RunningSession session(m_app);
        const BridgeIdentity bridge = session.identity();
        // Leaves time for the earlier cancel to take effect, if it had been carried over into this
        // session.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(http_exchange(bridge.port, get(bridge, "/")).status, 200);
        const auto before = std::chrono::steady_clock::now();
        app::raise_inscribe_wallet_cancel();
        EXPECT_EQ(error_of(session.result()), "Wallet request cancelled.");
        // Ended by the cancel, long before the session would have expired.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
        EXPECT_TRUE(zantro::testing::port_refuses(bridge.port));
    }
}

TEST_F(WalletBridge, OneSessionAtATime) {
    RunningSession first(m_app);
    const BridgeIdentity bridge = first.identity();
    EXPECT_EQ(error_of(inscribe_wallet(m_app, kConnect)), "An inscription Wallet Bridge session is already open.");
    // Checks come before the session flag.
    EXPECT_EQ(error_of(inscribe_wallet(m_app, Json{{"action", "Connect"}})), "Invalid wallet request.");
    http_exchange(bridge.port, result_post(bridge, R"({"ok": true, "paymentAddress": "bc1q"})"));
    ASSERT_TRUE(first.result());

    // Chrome missing ends the call at once and frees the flag.
    zantro::testing::FakePrograms programs;
    // No program was added to this folder, so the Chrome lookup finds nothing. The call below
    // passes no options and thus goes through the real lookup instead of the fake browser.
    zantro::testing::FakePrograms::set_path(programs.folder().string());
    EXPECT_EQ(error_of(inscribe_wallet(m_app, kConnect)),
              "Google Chrome was not found. Install Chrome with the appropriate wallet extension first.");
    EXPECT_FALSE(inscribe_bridge_session_open());
    // Opens although Chrome still cannot be found, because RunningSession supplies its own
    // open_browser.
    RunningSession again(m_app);
    const BridgeIdentity next = again.identity();
    // An accepted result needs no payment address at this level; a bare "ok": true is enough.
    http_exchange(next.port, result_post(next, R"({"ok": true})"));
    EXPECT_TRUE(again.result());
}

TEST_F(WalletBridge, RequestChecks) {
    // The padding alone is as long as the limit, so with the JSON around it the request goes over.
    const std::string big(kMaxWalletRequestBytes, 'x');
    struct Case {
        Json request;
        std::string error;
    };
    const std::vector<Case> cases = {
        {Json(nullptr), "Invalid wallet request."},
        {Json::object(), "Invalid wallet request."},
        {Json{{"action", 1}}, "Invalid wallet request."},
        {Json{{"action", "connect"}, {"pad", big}}, "Invalid wallet request."},
        {Json{{"action", "sign"}, {"psbt", "p"}, {"signInputs", Json::array()}, {"paymentAddress", "a"}},
         "Missing inscription transaction or payment address."},
        {Json{{"action", "sign"}, {"psbt", ""}, {"signInputs", Json::object()}, {"paymentAddress", "a"}},
         "Missing inscription transaction or payment address."},
        {Json{{"action", "sign"}, {"psbt", "p"}, {"signInputs", Json::object()}}, "Missing inscription transaction or payment address."},
    };
    for (const Case& c : cases) {
        // The message is cut to 80 characters because one of the requests is larger than the size
        // limit.
        EXPECT_EQ(error_of(call("zantro_inscribe_wallet", Json{{"request", c.request}})), c.error)
            << c.request.dump().substr(0, 80);
    }
}

TEST_F(WalletBridge, OtherCommandsAnswerWhileASessionWaits) {
    zantro::testing::FakePrograms programs;
    programs.add("google-chrome-stable");
    auto waiting = start("zantro_inscribe_wallet", Json{{"request", kConnect}});
    // The fake program logs two lines per launch here, "1" and then the address. The second launch
    // brings the list to four, which puts the explorer address at index 3.
    const auto logged = programs.log("google-chrome-stable", 2);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], "1");
    const BridgeIdentity bridge = zantro::testing::identity_from_url(logged[1]);

    EXPECT_EQ(error_of(call("zantro_inscribe_explorer", Json{{"txid", std::string(63, 'a')}})),
              "Invalid Bitcoin transaction ID.");
    // One character more than the refused ID above. The capitals are accepted and must reach the
    // address unchanged.
    const std::string txid(64, 'A');
    ASSERT_TRUE(call("zantro_inscribe_explorer", Json{{"txid", txid}}));
    const auto opened = programs.log("google-chrome-stable", 4);
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[3], std::string(kBitcoinExplorerTxBase) + txid);
    // Two other calls have been answered by now while this one still waits for its wallet result.
    EXPECT_EQ(waiting->replies(), 0);

    http_exchange(bridge.port, result_post(bridge, R"({"ok": true, "paymentAddress": "bc1q"})"));
    ASSERT_TRUE(waiting->wait(std::chrono::seconds(10)));
    EXPECT_TRUE(waiting->resolved());
}

}  // namespace
}  // namespace zantro::inscribe::testing
