// The wallet import bridge's server, driven over raw sockets: routing and
// headers byte for byte, the host, origin and token rules, the post gate
// (judged before any body byte is read), record checks, the single event and
// the session's end.
#include "bridge_test_support.h"

#include "wallet_import/bridge_pages.h"
#include "wallet_import/import_bridge.h"

#include <gtest/gtest.h>

namespace {

using namespace zantro::wallet_import;
using namespace zantro::testing;
using json = nlohmann::json;
using Headers = std::vector<std::pair<std::string, std::string>>;
using Tag = WalletBridgeKind::Tag;

// A small record that passes the check. The member note is not needed for that; it is there to
// show that additional members reach the event.
const std::string kXverseRecord =
    R"({"schema":"vorlix-xverse-import","version":1,"blockchain":"bitcoin","inscriptions":[],"note":"kept"})";

// Runs a real bridge session for each test, with a clock the test moves by hand and a recorder in
// place of the event that would reach the page.
class ImportBridgeTest : public ::testing::Test {
protected:
    // The handler is built inside the callback because it needs the session's identity, which
    // carries the port, host, origin and token. With emit_succeeds false the recorder reports a
    // failed emission. The recorder is shared, so a test that starts several sessions collects
    // their events in one list.
    BridgeIdentity start(WalletBridgeKind kind, bool emit_succeeds = true) {
        return start_test_session(
            [&](const BridgeIdentity& identity) {
                return make_import_bridge_handler(identity, kind, events.emit(emit_succeeds));
            },
            import_bridge_rules(clock.source()));
    }

    ManualClock clock;
    EventRecorder events;
};

TEST_F(ImportBridgeTest, ServesPageScriptAndLogoWithTheirHeaders) {
    const BridgeIdentity bridge = start({.tag = Tag::evm_provider, .chain_id = 56, .evm_provider = EvmProvider::trust});

    // The query must not take part in routing: "/?from=zantro" is still the page, and
    // "/bridge.js?v=1" below is still the script.
    RawResponse page = http_exchange(bridge.port, get_request("/?from=zantro", bridge.host));
    EXPECT_EQ(page.status, 200);
    // Headers are compared as an ordered list, so an additional, missing or moved header fails the
    // test as well as a wrong value.
    EXPECT_EQ(page.headers, (Headers{{"Content-Type", "text/html; charset=utf-8"},
                                     {"Referrer-Policy", "no-referrer"},
                                     {"Cache-Control", "no-store"},
                                     {"X-Content-Type-Options", "nosniff"},
                                     {"Content-Security-Policy", std::string(kImportPagePolicy)},
                                     {"Connection", "close"},
                                     {"Content-Length", std::to_string(page.body.size())}}));
    // The logo element has to stand directly before the heading.
    EXPECT_NE(page.body.find(std::string(kWalletLogoElement) + "<h1"), std::string::npos);
    EXPECT_NE(page.body.find("Wallet Bridge v0.1.0</footer>"), std::string::npos);
    // No opening placeholder braces may be left once the template has been filled.
    EXPECT_EQ(page.body.find("{{"), std::string::npos);

    RawResponse script = http_exchange(bridge.port, get_request("/bridge.js?v=1", bridge.host));
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.body, evm_script());
    EXPECT_EQ(script.headers, (Headers{{"Content-Type", "text/javascript; charset=utf-8"},
                                       {"Cache-Control", "no-store"},
                                       {"X-Content-Type-Options", "nosniff"},
                                       {"Connection", "close"},
                                       {"Content-Length", std::to_string(script.body.size())}}));

    RawResponse logo = http_exchange(bridge.port, get_request("/trustwallet.png", bridge.host));
    EXPECT_EQ(logo.status, 200);
    EXPECT_EQ(logo.body, trust_wallet_logo_png());
    // A PNG file has the letters PNG at bytes 1 to 3, after one byte that is not text. This makes
    // sure that the comparison above was not between two empty or wrong images.
    EXPECT_EQ(logo.body.substr(1, 3), "PNG");
    // Unlike the page and the script, the logo is sent without Cache-Control.
    EXPECT_EQ(logo.headers, (Headers{{"Content-Type", "image/png"},
                                     {"X-Content-Type-Options", "nosniff"},
                                     {"Connection", "close"},
                                     {"Content-Length", std::to_string(logo.body.size())}}));
}

TEST_F(ImportBridgeTest, LogoOnlyForTrustWalletAndOtherRequestsAreNotFound) {
    const BridgeIdentity coinbase =
        start({.tag = Tag::evm_provider, .chain_id = 1, .evm_provider = EvmProvider::coinbase});
    const BridgeIdentity metamask = start({.tag = Tag::metamask, .chain_id = 1});
    const BridgeIdentity bsc_trust = start({.tag = Tag::bsc, .chain_id = 56, .trust = true});

    EXPECT_EQ(http_exchange(coinbase.port, get_request("/", coinbase.host)).body.find("<img"), std::string::npos);
    // The logo depends on the wallet and not on the tag: a bsc session with trust set serves it,
    // while the metamask session below answers 404 for the same path.
    EXPECT_EQ(http_exchange(bsc_trust.port, get_request("/trustwallet.png", bsc_trust.host)).status, 200);
    // The list includes a GET on the import path, which takes posts, and a method in lower case,
    // since HTTP methods are case-sensitive.
    for (const std::string& request : {
             get_request("/trustwallet.png", metamask.host),
             get_request("/index.html", metamask.host),
             get_request("/import", metamask.host),
             "get / HTTP/1.1\r\nHost: " + metamask.host + "\r\nConnection: close\r\n\r\n",
         }) {
        RawResponse response = http_exchange(metamask.port, request);
        EXPECT_EQ(response.status, 404) << request;
        EXPECT_EQ(response.body, "Not found") << request;
        EXPECT_EQ(header_value(response, "Content-Type"), "text/plain; charset=UTF-8");
    }
    // HEAD is not served either, and its answer carries no body.
    const int fd = connect_loopback(metamask.port);
    send_all(fd, "HEAD / HTTP/1.1\r\nHost: " + metamask.host + "\r\nConnection: close\r\n\r\n");
    std::string raw;
    char chunk[4096];
    // Reads until the server closes the connection instead of relying on the announced length.
    // That way a body sent after the headers would end up in raw.
    for (ssize_t got; (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) raw.append(chunk, static_cast<std::size_t>(got));
    ::close(fd);
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 404 Not Found\r\n")) << raw;
    // The 9 is the length of "Not found", announced as for a GET although nothing may follow the
    // empty line.
    EXPECT_TRUE(raw.ends_with("Content-Length: 9\r\n\r\n")) << raw;
}

TEST_F(ImportBridgeTest, HostRuleComesFirstForEveryRequest) {
    const BridgeIdentity bridge = start({.tag = Tag::xverse});
    const std::string port = std::to_string(bridge.port);
    // The unknown path gets 403 and not 404, so the host is judged before routing. The HTTP/1.0
    // request has no Host header at all. The last entry is a complete import with the right token,
    // origin and type, so its host alone is the reason for the refusal.
    for (const std::string& request : {
             get_request("/", "localhost:" + port),
             get_request("/", "127.0.0.1"),
             get_request("/", "127.0.0.1:" + port + "0"),
             get_request("/", "LOCALHOST:" + port),
             get_request("/nowhere", "[::1]:" + port),
             std::string("GET / HTTP/1.0\r\n\r\n"),
             "POST /import HTTP/1.1\r\nHost: localhost:" + port + "\r\nOrigin: " + bridge.origin +
                 "\r\nX-Vorlix-Token: " + bridge.token + "\r\nContent-Type: application/json\r\nContent-Length: " +
                 std::to_string(kXverseRecord.size()) + "\r\n\r\n" + kXverseRecord,
         }) {
        RawResponse response = http_exchange(bridge.port, request);
        EXPECT_EQ(response.status, 403) << request;
        EXPECT_EQ(response.body, "Bad host") << request;
    }
    EXPECT_TRUE(events.payloads().empty());
    // The refusals above must not have ended the session, so a request with the right host is
    // still served.
    EXPECT_EQ(http_exchange(bridge.port, get_request("/", bridge.host)).status, 200);
}

TEST_F(ImportBridgeTest, PostGateRefusesBeforeReadingTheBody) {
    const BridgeIdentity bridge = start({.tag = Tag::xverse});
    // The token is compared with regard to letter case, so the same letters in upper case have to
    // fail.
    std::string upper_token = bridge.token;
    for (char& c : upper_token) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        const char* what;
        PostOptions options;
    };
    // Each row changes one thing about an otherwise acceptable post. 20971521 is 20 * 1024 * 1024
    // + 1, one byte over the limit, and a length of 0 is refused as well.
    const Case refused[] = {
        {"no origin", {.origin = ""}},
        {"other origin", {.origin = "http://localhost:" + std::to_string(bridge.port)}},
        {"no token", {.token = ""}},
        {"token in upper case", {.token = upper_token}},
        {"text type", {.content_type = "text/plain"}},
        {"no type", {.content_type = std::nullopt}},
        {"length 0", {.content_length = "0"}},
        {"length over 20 MiB", {.content_length = "20971521"}},
        {"chunked", {.content_length = ""}},
    };
    for (const Case& c : refused) {
        PostOptions options = c.options;
        options.send_body = false;  // a refusal must not wait for it
        std::string request = post_request(bridge, kXverseRecord, options);
        if (std::string_view(c.what) == "chunked") {
            // A replace of length 0 inserts the line before the Connection header, so the request
            // announces a chunked body and no content length.
            request.replace(request.find("Connection:"), 0, "Transfer-Encoding: chunked\r\n");
        }
        RawResponse response = http_exchange(bridge.port, request);
        // The rows share one status and one body, so the answer does not tell the sender which
        // rule was broken.
        EXPECT_EQ(response.status, 403) << c.what;
        EXPECT_EQ(response.body, "Not authorized") << c.what;
    }
    EXPECT_TRUE(events.payloads().empty());
    // A length the HTTP parser cannot read is not a request at all: the
    // connection closes without an answer.
    EXPECT_FALSE(http_exchange(bridge.port, post_request(bridge, kXverseRecord,
                                                         {.content_length = "99999999999999999999999"}))
                     .received);

    // Header names match in any case; a charset on the type is fine.
    RawResponse accepted = http_exchange(bridge.port, post_request(bridge, kXverseRecord,
                                                              {.token_header = "X-VORLIX-TOKEN",
                                                               .content_type = "Application/JSON; charset=utf-8"}));
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body, "Imported into Zantro preview");
    // The 28 is the length of the sentence "Imported into Zantro preview".
    EXPECT_EQ(accepted.headers, (Headers{{"Content-Type", "text/plain; charset=UTF-8"},
                                         {"Cache-Control", "no-store"},
                                         {"Connection", "close"},
                                         {"Content-Length", "28"}}));
}

TEST_F(ImportBridgeTest, BadRecordsAreRefusedAndTheSessionGoesOn) {
    const BridgeIdentity bridge = start({.tag = Tag::xverse});
    std::string deep = R"({"schema":"vorlix-xverse-import","version":1,"blockchain":"bitcoin","inscriptions":)";
    std::string too_deep = deep;
    // The record object is the first level; 63 more arrays make 64.
    deep += std::string(63, '[') + std::string(63, ']') + "}";
    // One more array gives 65 levels, which is refused. The 64-level record is posted at the end
    // of the test and accepted, so the pair marks the exact limit.
    too_deep += std::string(64, '[') + std::string(64, ']') + "}";
    // The version must be the integer 1, so 1.0 is refused. The other bodies are broken JSON, an
    // array instead of an object and a string with a byte that is not valid UTF-8.
    for (const std::string& body : {
             std::string("{not json"),
             std::string(R"({"schema":"vorlix-xverse-import","version":1.0,"blockchain":"bitcoin","inscriptions":[]})"),
             std::string("[]"),
             std::string("{\"schema\":\"vorlix-xverse-import\",\"x\":\"\xff\"}"),
             too_deep,
         }) {
        RawResponse response = http_exchange(bridge.port, post_request(bridge, body));
        EXPECT_EQ(response.status, 400) << body.substr(0, 60);
        EXPECT_EQ(response.body, "Invalid import data");
    }
    // A body shorter than announced, cut off by the client.
    const int fd = connect_loopback(bridge.port);
    // Ten more bytes are announced than sent. Shutting down the sending side afterwards tells the
    // server that they will not come, while the answer can still be read.
    PostOptions longer{.content_length = std::to_string(kXverseRecord.size() + 10)};
    send_all(fd, post_request(bridge, kXverseRecord, longer));
    ::shutdown(fd, SHUT_WR);
    EXPECT_EQ(read_response(fd).status, 400);
    ::close(fd);
    EXPECT_TRUE(events.payloads().empty());

    // This post succeeds after six refused ones, so a bad record does not use up the session.
    RawResponse accepted = http_exchange(bridge.port, post_request(bridge, deep));
    EXPECT_EQ(accepted.status, 200);
    ASSERT_TRUE(events.wait_for(1));
    EXPECT_EQ(events.payloads().front(), json::parse(deep));
}

TEST_F(ImportBridgeTest, FirstAcceptedImportIsEmittedOnceAndClosesThePort) {
    const BridgeIdentity bridge = start({.tag = Tag::xverse});
    // A page connection kept open from before the import must not carry a
    // second one.
    const int kept = connect_loopback(bridge.port);
    ASSERT_GE(kept, 0);
    // An invalid record first shows that only an accepted import closes the port.
    RawResponse invalid = http_exchange(bridge.port, post_request(bridge, "{}"));
    EXPECT_EQ(invalid.status, 400);
    RawResponse accepted = http_exchange(bridge.port, post_request(bridge, kXverseRecord));
    EXPECT_EQ(accepted.status, 200);
    EXPECT_TRUE(port_refuses(bridge.port));
    // Passes if the post cannot be sent or if it gets no answer, since the moment at which the old
    // connection is cut may vary.
    EXPECT_FALSE(send_all(kept, post_request(bridge, kXverseRecord)) && read_response(kept).received);
    ::close(kept);
    // Counted after the second post, so an event from the kept connection would show up here.
    ASSERT_EQ(events.payloads().size(), 1u);
    // The posted record, unchanged, with the keys the check does not name,
    // and its text exactly as posted, which goes on to the page as it stands.
    EXPECT_EQ(events.payloads().front(), json::parse(kXverseRecord));
    EXPECT_EQ(events.texts(), std::vector<std::string>{std::string(kXverseRecord)});
}

TEST_F(ImportBridgeTest, KeepAliveConnectionServesSeveralRequests) {
    const BridgeIdentity bridge = start({.tag = Tag::phantom});
    const int fd = connect_loopback(bridge.port);
    // There is no Connection header, and HTTP/1.1 keeps a connection open by default. The other
    // GET requests of this file are answered with Connection: close.
    const std::string keep = "GET / HTTP/1.1\r\nHost: " + bridge.host + "\r\n\r\n";
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(send_all(fd, keep));
        RawResponse page = read_response(fd);
        EXPECT_EQ(page.status, 200);
        // An answer on a connection that stays open must not announce that it will close.
        EXPECT_EQ(header_value(page, "Connection"), "");
    }
    ::close(fd);
}

TEST_F(ImportBridgeTest, LargestAnnouncedBodyIsRead) {
    const BridgeIdentity bridge = start({.tag = Tag::xverse});
    std::string body = kXverseRecord;
    // Spaces after the JSON value are allowed, so the record stays valid while the body grows to
    // exactly kMaxImportBody.
    body.append(kMaxImportBody - body.size(), ' ');
    RawResponse accepted = http_exchange(bridge.port, post_request(bridge, body));
    EXPECT_EQ(accepted.status, 200);
    ASSERT_TRUE(events.wait_for(1));
}

// A record long enough to be checked while it arrives: `middle` goes between
// the members the check reads and a padding of inscriptions.
std::string long_record(std::string_view middle, std::string_view head = R"("schema":"vorlix-xverse-import",)") {
    // The head comes first and can be replaced, so a test can repeat or change the schema. The
    // middle comes after version, so a second version placed there is the later of the two.
    std::string record = "{" + std::string(head) + R"("version":1,"blockchain":"bitcoin",)" + std::string(middle) +
                         R"("inscriptions":[)";
    for (int i = 0; i < 4000; ++i) {
        if (i > 0) record += ",";
        // The names mix escapes, which the raw string leaves as written, with unescaped characters
        // of three and four UTF-8 bytes. Wherever the body happens to be cut on its way, a checker
        // that works piece by piece must carry on correctly inside either of them.
        record += R"({"inscriptionId":")" + std::to_string(i) + R"(i0","collectionName":"Kunst \u00e9 \"\\ )" +
                  "\xe2\x82\xac\xf0\x9f\x98\x80" + R"(","offset":"0"})";
    }
    return record + "]}";
}

TEST_F(ImportBridgeTest, LongRecordsAreCheckedWhileTheyArrive) {
    const BridgeIdentity bridge = start({.tag = Tag::xverse});
    // The total is 2 to the power of 64, one more than an unsigned 64-bit integer holds, and the
    // note has an escaped surrogate pair. Both are valid JSON and must be accepted, as the second
    // session at the end shows.
    const std::string good = long_record(R"("total":18446744073709551616,"note":"n\u00e9e \ud83d\ude00",)");
    ASSERT_GT(good.size(), 256u * 1024);
    // Refused wherever the fault stands, the last byte included; a repeated
    // member counts with its last value, as on the page.
    std::string bad_utf8 = good;
    // The record ends with a quote, a brace, a bracket and a brace, so four characters from the
    // end is still inside the last offset string, just after its 0.
    bad_utf8.insert(bad_utf8.size() - 4, "\xff");
    std::string raw_nul = good;
    // A NUL has to be inserted by count and character, since a string literal would end at it.
    // JSON does not allow unescaped control characters inside strings.
    raw_nul.insert(raw_nul.size() - 4, 1, '\0');
    // The remaining bodies have a comma after the last member, a second value after the record, a
    // schema whose last value is wrong, and a version of 1 followed by -0.
    for (const std::string& body : {
             good.substr(0, good.size() - 1) + ",}",
             bad_utf8,
             raw_nul,
             good + " {}",
             long_record("", R"("schema":"vorlix-xverse-import","schema":"other",)"),
             long_record(R"("version":-0,)"),
         }) {
        RawResponse response = http_exchange(bridge.port, post_request(bridge, body));
        EXPECT_EQ(response.status, 400) << body.substr(0, 120);
    }
    // Cut off halfway by the client.
    const int fd = connect_loopback(bridge.port);
    // The full length is announced but half of the record is sent, so the missing part is noticed
    // only when the client stops sending.
    PostOptions announced{.content_length = std::to_string(good.size())};
    send_all(fd, post_request(bridge, std::string_view(good).substr(0, good.size() / 2), announced));
    ::shutdown(fd, SHUT_WR);
    EXPECT_EQ(read_response(fd).status, 400);
    ::close(fd);
    EXPECT_TRUE(events.payloads().empty());

    // The reverse of the refused case: the wrong schema comes first and the right one last, so the
    // record is accepted.
    const std::string repeated = long_record("", R"("schema":"other","schema":"vorlix-xverse-import",)");
    RawResponse accepted = http_exchange(bridge.port, post_request(bridge, repeated));
    EXPECT_EQ(accepted.status, 200);
    ASSERT_TRUE(events.wait_for(1));
    // The text the page gets is the posted one, byte for byte.
    EXPECT_EQ(events.texts(), std::vector<std::string>{repeated});

    // The first session ended with its accepted import, so the other valid record needs a new one.
    // The recorder keeps its first event, which is why two are awaited.
    const BridgeIdentity second = start({.tag = Tag::xverse});
    EXPECT_EQ(http_exchange(second.port, post_request(second, good)).status, 200);
    ASSERT_TRUE(events.wait_for(2));
    EXPECT_EQ(events.texts().back(), good);
}

TEST_F(ImportBridgeTest, SessionEndsWhileALongRecordIsHalfSent) {
    const BridgeIdentity bridge = start({.tag = Tag::xverse});
    const std::string record = long_record("");
    const int fd = connect_loopback(bridge.port);
    PostOptions announced{.content_length = std::to_string(record.size())};
    // The assertion makes sure that the half record has been sent before the clock moves, so the
    // session is really in the middle of a body.
    ASSERT_TRUE(send_all(fd, post_request(bridge, std::string_view(record).substr(0, record.size() / 2), announced)));
    // Moves the clock by the full 300 seconds of a session. The port must close although the
    // announced body is incomplete, so a slow sender cannot prolong the session.
    clock.advance(std::chrono::seconds(300));
    EXPECT_TRUE(port_refuses(bridge.port));
    ::close(fd);
    EXPECT_TRUE(events.payloads().empty());
}

TEST_F(ImportBridgeTest, FailedEmissionIsAnsweredLikeABadRecord) {
    const BridgeIdentity bridge = start({.tag = Tag::xverse}, /*emit_succeeds=*/false);
    // The record is valid and the recorder refuses it, yet the client gets the same 400 as for bad
    // data.
    EXPECT_EQ(http_exchange(bridge.port, post_request(bridge, kXverseRecord)).status, 400);
    // Since nothing was delivered, the session has to stay open for another attempt.
    EXPECT_EQ(http_exchange(bridge.port, get_request("/", bridge.host)).status, 200);
}

TEST_F(ImportBridgeTest, SessionEndsAtItsDeadline) {
    const BridgeIdentity bridge = start({.tag = Tag::xverse});
    // An answer shows the loop has begun and taken its start time.
    EXPECT_EQ(http_exchange(bridge.port, get_request("/", bridge.host)).status, 200);
    clock.advance(std::chrono::seconds(299));
    // The manual clock does not wake the server, so two wait slots of real time let its loop look
    // at the new time. At 299 seconds it must still be serving.
    std::this_thread::sleep_for(kWaitSlot * 2);
    EXPECT_EQ(http_exchange(bridge.port, get_request("/", bridge.host)).status, 200);
    // One more second reaches 300, so the deadline itself already counts as the end.
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(port_refuses(bridge.port));
    EXPECT_TRUE(events.payloads().empty());
}

TEST(BridgeTemplateFill, ReplacesVersionAndLinksOnly) {
    // Every version mark is replaced, the links mark becomes empty text, and the logo mark and the
    // line ending stay as they are.
    EXPECT_EQ(fill_bridge_page_template("{{VERSION}}|{{VERSION}}|{{LINKS}}|{{WALLET_LOGO}}\r\n"),
              "0.1.0|0.1.0||{{WALLET_LOGO}}\r\n");
    EXPECT_EQ(fill_bridge_page_template("plain <b>text</b> & more"), "plain <b>text</b> & more");
    // The result of one replacement directly touches the next mark. The last mark lacks its
    // closing braces, so it stays in the text: the output is an empty string, then 0.1.0, then the
    // unfinished mark.
    EXPECT_EQ(fill_bridge_page_template("{{LINKS}}{{VERSION}}{{VERSION"), "0.1.0{{VERSION");
}

}  // namespace
