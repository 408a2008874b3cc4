/*
 * Runs the HTTP client against a local fake server and checks how endpoints::base_url chooses an
 * address. Tests that need a reply start their own server and give its routes fixed answers,
 * delays or broken bodies; the server records requests, which also lets a test prove that none
 * arrived. http::send reports a failure as a sentence, while http::exchange adds its kind and the
 * status received so far. The endpoint tests write an override file, name it in an environment
 * variable and switch its use on or off.
 */
#include "common/endpoints.h"
#include "common/http_client.h"
#include "fakes/http_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace zantro {
namespace {

using namespace std::chrono_literals;

TEST(ZantroHttpClient, SendsRequestAndReadsResponse) {
    fakes::HttpServer server;
    server.route("/echo", {.status = 201, .body = "made", .headers = {{"X-Answer", "42"}}});

    auto response = http::send({
        .method = "POST",
        .url = server.base_url() + "/echo?x=1",
        .headers = {{"Content-Type", "application/json"}, {"X-Key", "k"}},
        .body = R"({"a":1})",
    });
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 201);
    EXPECT_EQ(response->body, "made");
    // The server sent X-Answer, so header names are looked up without regard to case.
    EXPECT_EQ(response->header("x-answer"), "42");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // The query reaches the server unchanged, although the route was registered as /echo alone.
    EXPECT_EQ(requests[0].target, "/echo?x=1");
    EXPECT_EQ(requests[0].body, R"({"a":1})");
    bool saw_key = false;
    // The client may add headers of its own, so the loop looks for one match and does not compare
    // the whole list.
    for (const auto& [name, value] : requests[0].headers) saw_key |= (name == "X-Key" && value == "k");
    EXPECT_TRUE(saw_key);
}

TEST(ZantroHttpClient, HeaderLineBreaksAreRefused) {
    fakes::HttpServer server;
    // The cases are a line break in the value, one in the name, and an empty name. Sent as it
    // stands, the first would become two header lines.
    for (const auto& header : {std::pair<std::string, std::string>{"X-Key", "a\r\nX-Injected: 1"},
                               {"X-Key\nX-Injected", "1"}, {"", "v"}}) {
        auto response = http::send({.url = server.base_url() + "/", .headers = {header}});
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error(), "The request failed: a header name or value is not valid.");
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(ZantroHttpClient, ErrorStatusIsAResponseNotAFailure) {
    fakes::HttpServer server;
    // No route has this path, so the fake answers 404. An answer of any status counts as success
    // for send; the caller has to look at the status.
    auto response = http::send({.url = server.base_url() + "/missing"});
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 404);
}

TEST(ZantroHttpClient, ResponseCapHoldsWhileReading) {
    fakes::HttpServer server;
    server.route("/big", {.body = std::string(10'000, 'x')});
    // Without a Content-Length the cap can only be enforced as bytes arrive.
    server.route("/streamed", {.body = std::string(200'000, 'z'), .chunked = true});
    server.route("/exact", {.body = std::string(100, 'y')});

    for (const char* path : {"/big", "/streamed"}) {
        // The limit is one byte below the size of /big, so an off-by-one error would let that body
        // through.
        auto over = http::send({.url = server.base_url() + path, .max_response_bytes = 9'999});
        ASSERT_FALSE(over) << path;
        EXPECT_EQ(over.error(), "The response is larger than 9999 bytes.") << path;
    }

    // The limit is inclusive: 100 bytes pass a cap of 100.
    auto exact = http::send({.url = server.base_url() + "/exact", .max_response_bytes = 100});
    ASSERT_TRUE(exact) << exact.error();
    EXPECT_EQ(exact->body.size(), 100u);
}

TEST(ZantroHttpClient, HeadHookSeesTheStatusBeforeTheBodyAndMayStopThere) {
    fakes::HttpServer server;
    server.route("/refused", {.status = 503, .body = std::string(50'000, 'x'), .headers = {{"X-Why", "busy"}}});
    server.route("/stalls", {.body = std::string(100, 'y'), .stall_after_bytes = 10});

    long seen = 0;
    // The body is 50000 bytes and the cap 1000, so reading on would end in an error. Stopping at
    // the head gives a successful response with status and headers but no body.
    auto stopped = http::send({.url = server.base_url() + "/refused",
                               .max_response_bytes = 1'000,
                               .on_head = [&](const http::Response& head) {
                                   seen = head.status;
                                   EXPECT_TRUE(head.body.empty());
                                   return false;
                               }});
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_EQ(seen, 503);
    EXPECT_EQ(stopped->status, 503);
    EXPECT_EQ(stopped->header("x-why"), "busy");
    EXPECT_TRUE(stopped->body.empty());

    // Accepted heads go on to the body; a failure after one is a body failure.
    bool head_seen = false;
    auto stalled = http::send({.url = server.base_url() + "/stalls",
                               .timeout = 300ms,
                               .on_head = [&](const http::Response&) { return head_seen = true; }});
    ASSERT_FALSE(stalled);
    EXPECT_TRUE(head_seen);
}

TEST(ZantroHttpClient, TimesOutOnASlowServer) {
    fakes::HttpServer server;
    server.route("/slow", {.body = "late", .delay = 3s});
    auto response = http::send({.url = server.base_url() + "/slow", .timeout = 200ms});
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), "The request timed out.");
}

// A failure's status tells how far the exchange got: 0 when it ended before a status arrived,
// otherwise the status the server sent, even though the body never completed.
TEST(ZantroHttpClient, TellsATimeOutBeforeTheStatusFromOneWhileReading) {
    fakes::HttpServer server;
    server.route("/stall", {.body = "late", .delay = 3s});
    server.route("/mid-body", {.body = std::string(1000, 'b'), .body_pause_at = 100, .body_pause = 3s});
    server.route("/cut", {.status = 201, .body = std::string(1000, 'c'), .body_pause_at = 100, .cut_off = true});
    server.route("/big", {.status = 500, .body = std::string(5000, 'd'), .chunked = true});

    auto stalled = http::exchange({.url = server.base_url() + "/stall", .timeout = 200ms});
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().kind, http::FailureKind::timed_out);
    EXPECT_EQ(stalled.error().status, 0);
    EXPECT_EQ(stalled.error().text, "The request timed out.");

    // 100 of 1000 bytes arrive before the pause outlasts the timeout, so the route's default
    // status 200 is already known.
    auto mid = http::exchange({.url = server.base_url() + "/mid-body", .timeout = 300ms});
    ASSERT_FALSE(mid);
    EXPECT_EQ(mid.error().kind, http::FailureKind::timed_out);
    EXPECT_EQ(mid.error().status, 200);

    // The connection ends after 100 of 1000 bytes. That is neither a timeout nor an oversized
    // body, hence the kind other.
    auto cut = http::exchange({.url = server.base_url() + "/cut"});
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind, http::FailureKind::other);
    EXPECT_EQ(cut.error().status, 201);

    // The size limit also applies to error answers: 5000 bytes against 1000 fail as too_large, and
    // the 500 is kept.
    auto big = http::exchange({.url = server.base_url() + "/big", .max_response_bytes = 1000});
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().kind, http::FailureKind::too_large);
    EXPECT_EQ(big.error().status, 500);

    auto refused = http::exchange({.url = "http://example.com/"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, http::FailureKind::refused);

    // send() keeps answering the same sentences.
    EXPECT_EQ(http::send({.url = server.base_url() + "/mid-body", .timeout = 300ms}).error(), "The request timed out.");
}

TEST(ZantroHttpClient, PlainHttpOnlyToLoopback) {
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:9/x", true},
        {"http://127.8.9.10/x", true},
        {"http://localhost:9/", true},
        {"http://[::1]:9/", true},
        {"https://example.com/", true},
        {"http://example.com/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://128.0.0.1/", false},
        {"http://10.0.0.1/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& [url, allowed] : cases) {
        EXPECT_EQ(bool(http::check_url(url)), allowed) << url;
    }
    auto refused = http::send({.url = "http://example.com/"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Only https addresses are allowed (plain http only to this computer).");
    // Text that cannot be parsed gets its own message, apart from the one for a forbidden address.
    EXPECT_EQ(http::send({.url = "not a url"}).error(), "The address is not a valid URL.");
}

TEST(ZantroHttpClient, RedirectIsNotFollowedUnlessAskedAndNeverToPlainHttp) {
    fakes::HttpServer server;
    server.route("/moved", {.status = 302, .headers = {{"Location", "/target"}}});
    server.route("/target", {.body = "here"});

    auto kept = http::send({.url = server.base_url() + "/moved"});
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->status, 302);

    // A followed redirect must go to https; this one would stay on plain http.
    auto followed = http::send({.url = server.base_url() + "/moved", .follow_redirects = true});
    EXPECT_FALSE(followed);
    // Both requests are for /moved; a third would mean that the client had gone on to /target.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(ZantroHttpClient, UnreachableServerIsReported) {
    unsigned short port = 0;
    {
        fakes::HttpServer closed;
        port = closed.port();
    }
    auto response = http::send({.url = "http://127.0.0.1:" + std::to_string(port) + "/", .timeout = 5s});
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), "The server could not be reached.");
}

class ZantroEndpoints : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/zantro-endpoints-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_file = std::string(dir) + "/endpoints.json";
    }
    // Clearing the variable keeps later tests in the same process from reading this test's file.
    void TearDown() override { unsetenv(endpoints::kOverrideVariable); }
    // The temporary stream closes at the end of its statement, so the text is on disk before
    // base_url can look for it. Use of the file is switched on again with every call.
    void write(const std::string& text) {
        std::ofstream(m_file) << text;
        endpoints::allow_override_file(true);
        setenv(endpoints::kOverrideVariable, m_file.c_str(), 1);
    }
    std::string m_file;
};

TEST_F(ZantroEndpoints, DefaultOverrideAndRefusals) {
    // The environment of the test run may already set the variable, which would hide the built-in
    // address.
    unsetenv(endpoints::kOverrideVariable);
    auto fallback = endpoints::base_url(endpoints::kUpdates);
    ASSERT_TRUE(fallback) << fallback.error();
    EXPECT_TRUE(fallback->starts_with("https://"));
    EXPECT_EQ(endpoints::base_url("nothing").error(), "unknown endpoint: nothing");

    // The slash at the end is dropped from the result. Each later write expects its new text to
    // count at once, so base_url must not keep an earlier answer.
    write(R"({"updates": "http://127.0.0.1:8123/"})");
    EXPECT_EQ(*endpoints::base_url(endpoints::kUpdates), "http://127.0.0.1:8123");

    // A file that does not mention the endpoint leaves the built-in address in force.
    write(R"({"other": "http://127.0.0.1:1"})");
    EXPECT_EQ(*endpoints::base_url(endpoints::kUpdates), *fallback);

    // Override addresses obey the same rule as requests: plain http only to loopback. The error
    // names the file and the entry.
    write(R"({"updates": "http://updates.example.com"})");
    EXPECT_EQ(endpoints::base_url(endpoints::kUpdates).error(),
              "endpoints file " + m_file +
                  ": updates: Only https addresses are allowed (plain http only to this computer).");

    // A value of the wrong type is an error and does not fall back to the built-in address.
    write(R"({"updates": 5})");
    EXPECT_FALSE(endpoints::base_url(endpoints::kUpdates));
    write("[1, 2]");
    EXPECT_EQ(endpoints::base_url(endpoints::kUpdates).error(), "endpoints file " + m_file + ": is not a JSON object");
}

TEST_F(ZantroEndpoints, TheFileIsIgnoredUntilAllowed) {
    write(R"({"updates": "http://127.0.0.1:8123"})");
    // This has to follow write, which switches the file on. Switching it on again below is enough
    // to use the same file, without setting the variable anew.
    endpoints::allow_override_file(false);
    EXPECT_EQ(*endpoints::base_url(endpoints::kUpdates), endpoints::default_base_url(endpoints::kUpdates));
    endpoints::allow_override_file(true);
    EXPECT_EQ(*endpoints::base_url(endpoints::kUpdates), "http://127.0.0.1:8123");
}

}  // namespace
}  // namespace zantro
