// The plug-in service catalog, the plug-in service proxy against the fake
// inscription service on 127.0.0.1, and the plug-in Wallet Bridge over raw
// sockets: checks in order with nothing sent or bound before a refusal, the
// closed-panel list, cancels for one session, and a session beside an
// inscription bridge session.
#include "app/wallet_cancel_flag.h"
#include "common/base64.h"
#include "common/endpoints.h"
#include "fakes/inscribe_fake.h"
#include "inscribe/inscribe_bridge_assets.h"
#include "inscribe/inscribe_wallet.h"
#include "plugins/plugin_service_catalog.h"
#include "plugins/plugin_services.h"
#include "wallet_import/bridge_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

namespace zantro::plugins {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using zantro::testing::http_exchange;
using wallet_import::BridgeIdentity;

// Request bodies travel as base64 text, so a test can send line breaks or broken JSON unchanged.
std::string services_b64(std::string_view bytes) {
    return base64::encode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Gives a readable string in both cases, so an unexpected success shows up as "(success)" in the
// comparison and error() is not read from a good result.
template <typename T>
std::string error_of(const T& result) {
    return result ? std::string("(success)") : result.error();
}

// Thirty-two copies of one hex digit, the shape that the wallet checks accept as a panel session.
// Upper case passes too, as the rows with 'A' below rely on.
std::string hex_session(char fill) { return std::string(32, fill); }

// Starts a fake inscription service for each test and points the endpoint settings at it through
// an override file. The file, the permission to use it and the variable naming it must all be in
// place before a test looks up a service.
class PluginServices : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side from overwriting each other's
        // file.
        m_endpoints = fs::temp_directory_path() / ("zantro-plugin-endpoints-" + std::to_string(::getpid()) + ".json");
        // The address is written with a trailing slash on purpose: CatalogEntries expects a base
        // URL with a single slash before "api".
        std::ofstream(m_endpoints) << Json{{"inscriptions", m_fake.base() + "/"}}.dump();
        zantro::endpoints::allow_override_file(true);
        ::setenv(endpoints::kOverrideVariable, m_endpoints.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv(endpoints::kOverrideVariable);
        fs::remove(m_endpoints);
    }
    // The defaults form a valid call, so a test changes just the part it is about. The body is
    // given as plain bytes and encoded here.
    PluginRequestArgs request(std::string endpoint, std::string_view body, std::string type = "application/json",
                              std::string plugin = "calvane") {
        return {.plugin_id = std::move(plugin), .endpoint = std::move(endpoint), .body = services_b64(body), .content_type = std::move(type)};
    }
    fakes::InscribeFake m_fake;
    fs::path m_endpoints;
};

TEST_F(PluginServices, CatalogEntries) {
    auto calvane = lookup_plugin_service("calvane");
    ASSERT_TRUE(calvane) << calvane.error();
    // Together with the five fields checked below, the size shows that the entry holds nothing
    // else.
    EXPECT_EQ(calvane->size(), 5u);
    EXPECT_EQ((*calvane)["baseUrl"], m_fake.base() + "/api/inscribe/");
    EXPECT_EQ((*calvane)["explorerBaseUrl"], "https://mempool.space/tx/");
    // JSON arrays compare in order, so the sequence of the endpoints is fixed as well as their
    // names.
    EXPECT_EQ((*calvane)["endpoints"], Json({"plan", "prepare", "commit/build", "commit/finalize", "reveal"}));
    // The digests are those of the page and script the inscription bridge serves.
    EXPECT_EQ((*calvane)["walletHtmlSha256"], sha256_hex(inscribe::inscribe_bridge_page_template()));
    EXPECT_EQ((*calvane)["walletScriptSha256"], sha256_hex(inscribe::inscribe_bridge_script()));
    // Both sides of the digest checks above use sha256_hex, so a known digest of "abc" is needed
    // to test the function itself.
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    auto ai = lookup_plugin_service("zantro-ai");
    ASSERT_TRUE(ai);
    // This plug-in is known but has no endpoints, which is why a request for it fails below as an
    // unsupported operation and not as an unregistered service.
    EXPECT_EQ(*ai, Json({{"endpoints", Json::array()}}));
    // Ids match exactly: another case, a trailing space and an empty id are all refused.
    for (const char* id : {"Calvane", "calvane ", ""}) {
        EXPECT_EQ(error_of(lookup_plugin_service(id)), "No native service is registered for this plugin.") << id;
    }
}

TEST_F(PluginServices, RequestRefusalsSendNothing) {
    PluginRequestArgs unpadded = request("plan", "{}");
    // Base64 of "{}" without its final padding character; "e30=" would be the full form.
    unpadded.body = "e30";
    const struct {
        PluginRequestArgs args;
        std::string error;
    } cases[] = {
        {request("plan", "{}", "application/json", "nobody"), "No native service is registered for this plugin."},
        {request("plan", "{}", "application/json", "zantro-ai"), "Unsupported plugin service operation."},
        {request("Plan", "{}"), "Unsupported plugin service operation."},
        {request("commit", "{}"), "Unsupported plugin service operation."},
        {request("plan/", "{}"), "Unsupported plugin service operation."},
        {request("plan", "{}", "multipart/form-data; boundary=x"), "Invalid inscription request."},
        {unpadded, "Invalid request body."},
        {request("plan", std::string(2 * 1024 * 1024 + 1, 'x')), "Plugin service request is too large."},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(plugin_request(c.args)), c.error) << c.args.endpoint;
    // The fake records what it receives, so an empty list shows that the refusals came before
    // anything was sent.
    EXPECT_TRUE(m_fake.requests().empty());
}

TEST_F(PluginServices, RequestsReachTheServiceAndAnswersComeBack) {
    auto prepared = plugin_request(request("prepare", "--b--\r\n", "multipart/form-data; boundary=b"));
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_EQ((*prepared)["status"], 200);
    // The body is not checked as JSON on the way out; judging it is left to the service, and the
    // text arrives unchanged.
    ASSERT_TRUE(plugin_request(request("commit/build", "not json")));
    const auto sent = m_fake.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].target, "/api/inscribe/prepare");
    EXPECT_EQ(sent[1].target, "/api/inscribe/commit/build");
    EXPECT_EQ(sent[1].body, "not json");

    // The two quotes count towards the size: 2 plus 2,097,150 letters is exactly 2 MB, and the
    // other string is one byte longer. Both are valid JSON, so size is the one thing that
    // separates them.
    const std::string exact = "\"" + std::string(2 * 1024 * 1024 - 2, 'a') + "\"";
    const std::string over = "\"" + std::string(2 * 1024 * 1024 - 1, 'a') + "\"";
    // An HTTP error with a JSON body still counts as an answer and comes back with its status, as
    // the 409 row shows. The 502 row fails because its body is not JSON, the last one because of
    // its size. `expected` holds the dumped reply or the error text.
    const struct {
        fakes::FakeResponse response;
        std::string expected;
    } cases[] = {
        {{.status = 409, .body = R"({"inscriptionIds":["x"]})"}, R"({"data":{"inscriptionIds":["x"]},"status":409})"},
        {{.status = 502, .body = "<html>down</html>"}, "Plugin API returned HTTP 502 with an invalid response."},
        {{.status = 200, .body = over}, "Plugin service response is too large."},
    };
    for (const auto& c : cases) {
        m_fake.answer("reveal", c.response);
        auto reply = plugin_request(request("reveal", "{}"));
        EXPECT_EQ(reply ? reply->dump() : reply.error(), c.expected);
    }
    m_fake.answer("reveal", {.status = 200, .body = exact});
    EXPECT_TRUE(plugin_request(request("reveal", "{}")));
    // The service waits 5 seconds while the call allows 300 ms, so this takes the timeout path.
    m_fake.answer("plan", {.status = 200, .body = "{}", .delay = std::chrono::seconds(5)});
    EXPECT_EQ(error_of(plugin_request(request("plan", "{}"), std::chrono::milliseconds(300))),
              "Could not reach the Vorlix Plugin API. You can retry this step.");
}

// One plug-in wallet session on its own thread; the bridge address arrives
// through the fake browser.
class PluginSession {
public:
    // Starts plugin_wallet at once on another thread and returns without waiting. The page and
    // script are the genuine ones, so the outcome depends on the session id, the request and the
    // hook. before_bind lets a test act between the session's claim and its server.
    explicit PluginSession(std::string session_id, Json request = Json{{"action", "connect"}},
                           std::function<void()> before_bind = {}, wallet_import::SteadyClock clock = {}) {
        // A promise cannot be copied, but a std::function needs a copyable target, so the callback
        // holds it through a shared pointer.
        auto url = std::make_shared<std::promise<std::string>>();
        m_url = url->get_future();
        // A local copy lets the lambda capture the shared flag itself; naming the member inside
        // would capture `this` instead.
        auto opened = m_opened;
        m_result = std::async(std::launch::async, [=] {
            PluginWalletOptions options{
                .open_browser = [url, opened](const std::string& address) -> Status {
                    // Set before the promise is fulfilled, so opened() is already true once
                    // identity() has returned. A promise takes one value, so opening the browser
                    // twice in a session would throw.
                    opened->store(true);
                    url->set_value(address);
                    return {};
                },
                .before_bind = before_bind,
            };
            // An empty clock leaves the default of the options in place.
            if (clock) options.clock = clock;
            return plugin_wallet(PluginWalletArgs{.plugin_id = "calvane",
                                                  .session_id = session_id,
                                                  .request = request,
                                                  .html = std::string(inscribe::inscribe_bridge_page_template()),
                                                  .script = std::string(inscribe::inscribe_bridge_script())},
                                 options);
        });
    }
    // Waits for the address given to the browser and takes the bridge's identity from it. The
    // future is used up by get(), so call this once per session.
    BridgeIdentity identity() {
        EXPECT_EQ(m_url.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return zantro::testing::identity_from_url(m_url.get());
    }
    bool opened() const { return m_opened->load(); }
    // Also good for one call, since get() moves the result out.
    Result<Json> result() {
        EXPECT_EQ(m_result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return m_result.get();
    }

private:
    std::shared_ptr<std::atomic<bool>> m_opened = std::make_shared<std::atomic<bool>>(false);
    std::future<std::string> m_url;
    // Declared last and so destroyed first. A future from std::async waits for its task, so a
    // session object does not go away before plugin_wallet has returned; a test must bring the
    // session to an end or it will hang here.
    std::future<Result<Json>> m_result;
};

// Builds the request text without sending it; the caller passes it to http_exchange.
std::string post_result(const BridgeIdentity& bridge, std::string_view body) {
    zantro::testing::PostOptions options;
    options.target = "/result";
    return zantro::testing::post_request(bridge, body, options);
}

// The empty line ends the headers, and "Connection: close" asks the server to hang up after its
// answer.
std::string get_page(const BridgeIdentity& bridge) {
    return "GET / HTTP/1.1\r\nHost: " + bridge.host + "\r\nConnection: close\r\n\r\n";
}

TEST_F(PluginServices, WalletChecksInOrderBindNothing) {
    const std::string page(inscribe::inscribe_bridge_page_template());
    const std::string script(inscribe::inscribe_bridge_script());
    std::string changed = page;
    // Flipping one bit keeps the length the same, so the change can be noticed by content alone.
    changed[changed.size() / 2] ^= 1;
    // The script is genuine in all rows, so a refusal over the assets comes from the page or from
    // the plug-in having no assets.
    const auto args = [&](std::string plugin, std::string session, Json request, std::string html) {
        return PluginWalletArgs{.plugin_id = std::move(plugin), .session_id = std::move(session),
                                .request = std::move(request), .html = std::move(html), .script = script};
    };
    const Json connect{{"action", "connect"}};
    // The rows follow the order of the checks: plug-in, assets, panel session, wallet request.
    // Each row is valid up to the check it is meant to fail. For example, the id with hyphens
    // comes with a good page, and the bad requests come with a good session. The sign request has
    // a transaction but no payment address.
    const struct {
        PluginWalletArgs args;
        std::string error;
    } cases[] = {
        {args("nobody", hex_session('a'), connect, page), "No native service is registered for this plugin."},
        {args("zantro-ai", hex_session('a'), connect, page), "The plugin Wallet Bridge assets are not a trusted release."},
        {args("calvane", hex_session('a'), connect, changed), "The plugin Wallet Bridge assets are not a trusted release."},
        {args("calvane", hex_session('a'), connect, std::string(64 * 1024 + 1, ' ')), "The plugin Wallet Bridge assets are not a trusted release."},
        {args("calvane", "5b0b7f3e-6a52-4d5e-9d0a-1f2e3d4c5b6a", connect, page), "Invalid plugin panel session."},
        {args("calvane", hex_session('A'), Json{{"action", "agent-connect"}}, page), "Invalid wallet request."},
        {args("calvane", hex_session('A'), Json::array(), page), "Invalid wallet request."},
        {args("calvane", hex_session('A'), Json{{"action", "sign"}, {"psbt", "x"}}, page),
         "Missing inscription transaction or payment address."},
    };
    bool opened = false;
    PluginWalletOptions options{.open_browser = [&](const std::string&) -> Status {
        opened = true;
        return {};
    }};
    for (const auto& c : cases) EXPECT_EQ(error_of(plugin_wallet(c.args, options)), c.error) << c.args.session_id;
    EXPECT_FALSE(opened);
    // A refused call must not keep the single session slot, or the next panel would be told that a
    // session is already open.
    EXPECT_FALSE(plugin_bridge_session_open());

    EXPECT_EQ(error_of(plugin_explorer("zantro-ai", std::string(64, 'a'))), "Explorer unavailable.");
    EXPECT_EQ(error_of(plugin_explorer("calvane", std::string(63, 'a'))), "Invalid Bitcoin transaction ID.");
    std::string opened_url;
    // The id is accepted in upper case and goes into the address without being changed.
    ASSERT_TRUE(plugin_explorer("calvane", std::string(64, 'A'), [&](const std::string& url) -> Status {
        opened_url = url;
        return {};
    }));
    EXPECT_EQ(opened_url, "https://mempool.space/tx/" + std::string(64, 'A'));
}

TEST_F(PluginServices, SessionServesThePluginsPageAndTakesItsResult) {
    PluginSession session(hex_session('B'));
    // Returns once the address has reached the browser, so from here on the bridge can be
    // contacted.
    const BridgeIdentity bridge = session.identity();
    EXPECT_TRUE(plugin_bridge_session_open());
    // One plug-in session at a time, whatever panel asks.
    EXPECT_EQ(error_of(plugin_wallet(PluginWalletArgs{.plugin_id = "calvane",
                                                      .session_id = hex_session('c'),
                                                      .request = Json{{"action", "connect"}},
                                                      .html = std::string(inscribe::inscribe_bridge_page_template()),
                                                      .script = std::string(inscribe::inscribe_bridge_script())})),
              "A plugin Wallet Bridge session is already open.");
    const auto page = http_exchange(bridge.port, get_page(bridge));
    EXPECT_EQ(page.status, 200);
    // A posted result completes the session, and this is what lets result() return.
    http_exchange(bridge.port, post_result(bridge, R"({"ok": true, "paymentAddress": "bc1q"})"));
    auto result = session.result();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ((*result)["paymentAddress"], "bc1q");
    // The slot is already free when the caller gets its result, so a new session can follow
    // directly.
    EXPECT_FALSE(plugin_bridge_session_open());
}

TEST_F(PluginServices, CancelsAddressOneSessionAndClosedPanelsStayClosed) {
    // A cancel while no session is open leaves nothing behind.
    ASSERT_TRUE(plugin_cancel_wallet("calvane", hex_session('d'), false));
    {
        // Uses the same id as the cancel above: had that cancel been remembered, this session
        // would end at once.
        PluginSession session(hex_session('d'));
        const BridgeIdentity bridge = session.identity();
        ASSERT_TRUE(plugin_cancel_wallet("calvane", hex_session('e'), false));
        // Gives a wrongly matched cancel time to take effect before the page is asked for again.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(http_exchange(bridge.port, get_page(bridge)).status, 200);
        ASSERT_TRUE(plugin_cancel_wallet("calvane", hex_session('d'), false));
        EXPECT_EQ(error_of(session.result()), "Wallet request cancelled.");
        // The port is closed by the time the result is available.
        EXPECT_TRUE(zantro::testing::port_refuses(bridge.port));
    }
    {
        // A cancel between the claim and the server: no port, no browser.
        PluginSession session(hex_session('f'), Json{{"action", "connect"}},
                              [] { (void)plugin_cancel_wallet("calvane", hex_session('f'), false); });
        EXPECT_EQ(error_of(session.result()), "Wallet request cancelled.");
        // The hook cancels after the claim but before the port is bound, so the browser callback
        // must not have run.
        EXPECT_FALSE(session.opened());
    }
    // A closed panel never opens a session again, until 128 later closes push it out.
    const std::string closed = "0123456789abcdef0123456789abcdef";
    // The last argument marks the panel as closed; with false, as above, the call cancels a
    // running session and leaves no trace.
    ASSERT_TRUE(plugin_cancel_wallet("calvane", closed, true));
    EXPECT_EQ(error_of(PluginSession(closed).result()), "The plugin panel was closed.");
    // With the first close these make 128 entries, so the oldest is still listed.
    for (int i = 0; i < 127; ++i) ASSERT_TRUE(plugin_cancel_wallet("calvane", "closed-" + std::to_string(i), true));
    EXPECT_EQ(error_of(PluginSession(closed).result()), "The plugin panel was closed.");
    // The 128th later close pushes out the first, and the same id can open a session again.
    ASSERT_TRUE(plugin_cancel_wallet("calvane", "closed-last", true));
    PluginSession reopened(closed);
    const BridgeIdentity bridge = reopened.identity();
    http_exchange(bridge.port, post_result(bridge, R"({"ok": true})"));
    EXPECT_TRUE(reopened.result());
}

TEST_F(PluginServices, RunsBesideAnInscriptionSessionAndExpires) {
    AppHandle app;
    auto inscription_url = std::make_shared<std::promise<std::string>>();
    // Taken before the thread starts, so the test keeps the receiving end while the callback owns
    // the promise.
    auto inscription_opened = inscription_url->get_future();
    // `app` is captured by reference, so it has to outlive this task; the get() at the end of the
    // test makes sure of that.
    auto inscription = std::async(std::launch::async, [&app, inscription_url] {
        return inscribe::inscribe_wallet(app, Json{{"action", "connect"}},
                                         inscribe::InscribeWalletOptions{.open_browser = [inscription_url](const std::string& url) -> Status {
                                             inscription_url->set_value(url);
                                             return {};
                                         }});
    });
    ASSERT_EQ(inscription_opened.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const BridgeIdentity inscription_bridge = zantro::testing::identity_from_url(inscription_opened.get());

    // Time stands still until the test moves it. Declared before the session, so it is still there
    // while the session thread reads it.
    zantro::testing::ManualClock clock;
    PluginSession plugin(hex_session('9'), Json{{"action", "connect"}}, {}, clock.source());
    const BridgeIdentity plugin_bridge = plugin.identity();
    EXPECT_NE(plugin_bridge.port, inscription_bridge.port);
    // Cancelling the plug-in panel's session leaves the inscription session running.
    EXPECT_EQ(http_exchange(plugin_bridge.port, get_page(plugin_bridge)).status, 200);
    // Jumps 900 seconds in one step, so the session expires without real waiting. The inscription
    // session was given no manual clock and is not affected.
    clock.advance(std::chrono::seconds(900));
    EXPECT_EQ(error_of(plugin.result()), "Wallet Bridge session expired. Retry from the plugin.");
    EXPECT_EQ(http_exchange(inscription_bridge.port, get_page(inscription_bridge)).status, 200);
    // The inscription bridge has its own cancel flag. It is raised last, after the check that this
    // session still answers, and it ends the task so that get() can return.
    app::raise_inscribe_wallet_cancel();
    EXPECT_EQ(error_of(inscription.get()), "Wallet request cancelled.");
}

}  // namespace
}  // namespace zantro::plugins
