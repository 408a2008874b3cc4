// The Bitcoin address and TronLink bridges over raw sockets: whole-target
// routing, empty refusals, the 8192-byte body cap, built payloads and the
// whole-second deadline.
#include "bridge_test_support.h"

#include "wallet_import/address_bridges.h"
#include "wallet_import/bridge_pages.h"

#include <gtest/gtest.h>

namespace {

using namespace zantro::wallet_import;
using namespace zantro::testing;
using json = nlohmann::json;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Mixes upper and lower case, so a change of case on the way to the payload would show.
const std::string kRequestId = "0123456789ABCDEF0123456789abcdef";
// Its requestId differs from kRequestId on purpose, so the payload shows which of the two was
// used.
const std::string kBitcoinRecord =
    R"({"schema":"vorlix-bitcoin-address-import","version":1,"provider":"trustwallet","network":"mainnet",)"
    R"("addresses":["bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq"],"requestId":"from-the-page"})";
// The extra field is not part of the expected payload, which shows that the event is built from
// known fields and not copied from the request.
const std::string kTronRecord =
    R"({"schema":"vorlix-tronlink-import","version":1,"blockchain":"tron","network":"mainnet",)"
    R"("walletAddress":"TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU7","exportedAt":1700000000000,"extra":"dropped"})";

class AddressBridgeTest : public ::testing::Test {
protected:
    // Binds a bridge and serves it on its own thread. The handler is built through a callback
    // because it needs the identity, which exists only once the port is bound. Both the rules and
    // the handler use the fixture's members, so a test can move the session's time and see its
    // events.
    BridgeIdentity start(AddressBridge bridge) {
        return start_test_session(
            [&](const BridgeIdentity& identity) {
                return make_address_bridge_handler(bridge, identity, kRequestId, events.emit());
            },
            address_bridge_rules(clock.source()));
    }

    ManualClock clock;
    EventRecorder events;
};

// The order of this list matters, since it is compared as a whole with the headers in the order
// they were received.
Headers full_headers(std::string_view type, std::string_view policy, std::size_t length) {
    return {{"Content-Type", std::string(type)},
            {"Cache-Control", "no-store"},
            {"Referrer-Policy", "no-referrer"},
            {"X-Content-Type-Options", "nosniff"},
            {"Content-Security-Policy", std::string(policy)},
            {"Connection", "close"},
            {"Content-Length", std::to_string(length)}};
}

TEST_F(AddressBridgeTest, EveryResourceCarriesTheFullHeaderSet) {
    const BridgeIdentity bitcoin = start(AddressBridge::bitcoin);
    const BridgeIdentity tron = start(AddressBridge::tronlink);
    struct Case {
        const BridgeIdentity& bridge;
        const char* target;
        std::string_view type;
        std::string_view policy;
        std::string_view body;
    };
    const Case cases[] = {
        {bitcoin, "/", kHtmlType, kBitcoinBridgePolicy, trust_bitcoin_page()},
        {bitcoin, "/bridge.js", kScriptType, kBitcoinBridgePolicy, trust_bitcoin_script()},
        {bitcoin, "/logo.png", kPngType, kBitcoinBridgePolicy, trust_wallet_logo_png()},
        {tron, "/", kHtmlType, kTronLinkBridgePolicy, tronlink_page()},
        {tron, "/bridge.js", kScriptType, kTronLinkBridgePolicy, tronlink_script()},
    };
    for (const Case& c : cases) {
        // Fetching a resource does not end the session: the Bitcoin bridge answers three requests
        // in a row here.
        RawResponse response = http_exchange(c.bridge.port, get_request(c.target, c.bridge.host));
        EXPECT_EQ(response.status, 200) << c.target;
        EXPECT_EQ(response.body, c.body) << c.target;
        // Comparing the full list also fails on an additional, repeated or reordered header.
        EXPECT_EQ(response.headers, full_headers(c.type, c.policy, c.body.size())) << c.target;
    }
}

TEST_F(AddressBridgeTest, EverythingElseIsAnEmptyForbidden) {
    const BridgeIdentity bitcoin = start(AddressBridge::bitcoin);
    const BridgeIdentity tron = start(AddressBridge::tronlink);
    // The token, target and body are valid here, so the refusal can come only from the origin.
    std::string wrong_origin = post_request(tron, kTronRecord, {.origin = "http://127.0.0.1:1"});
    // Each request differs from an accepted one in one respect. The logo is served by the Bitcoin
    // bridge but not by the TronLink one, a query makes a known path unknown, and localhost is
    // refused although the port is right. The wrong token has 36 characters, the length
    // identity_from_url reads, so its value is at fault and not its size.
    for (const auto& [bridge, request] : std::vector<std::pair<BridgeIdentity, std::string>>{
             {tron, get_request("/logo.png", tron.host)},
             {tron, get_request("/?x=1", tron.host)},
             {bitcoin, get_request("/?x=1", bitcoin.host)},
             {bitcoin, get_request("/bridge.js?v", bitcoin.host)},
             {bitcoin, get_request("/", "localhost:" + std::to_string(bitcoin.port))},
             {bitcoin, "HEAD / HTTP/1.1\r\nHost: " + bitcoin.host + "\r\nConnection: close\r\n\r\n"},
             {tron, wrong_origin},
             {tron, post_request(tron, kTronRecord, {.token = std::string(36, 'a')})},
             {tron, post_request(tron, kTronRecord, {.target = "/import?x"})},
         }) {
        // A refusal leaves the session running, as the same two bridges answer the whole list.
        RawResponse response = http_exchange(bridge.port, request);
        EXPECT_EQ(response.status, 403) << request.substr(0, 40);
        EXPECT_EQ(response.body, "") << request.substr(0, 40);
        EXPECT_EQ(header_value(response, "Content-Type"), "") << request.substr(0, 40);
    }
    EXPECT_TRUE(events.payloads().empty());
}

TEST_F(AddressBridgeTest, BodyCapIsEightKilobytesWhateverTheHeadersSay) {
    const BridgeIdentity bridge = start(AddressBridge::tronlink);
    std::string over = kTronRecord;
    // Pads to one byte over the cap, 8193 for a cap of 8192. Trailing spaces are legal JSON
    // whitespace, so size is the only reason to refuse.
    over.append(kMaxAddressImportBody + 1 - over.size(), ' ');
    // Neither the type nor a chunked body changes the cap.
    std::string chunked = post_request(bridge, "", {.content_type = "text/plain", .content_length = ""});
    // Replacing zero characters inserts the line before Connection. The empty content_length above
    // made post_request leave out Content-Length, so the body size is not announced up front.
    chunked.replace(chunked.find("Connection:"), 0, "Transfer-Encoding: chunked\r\n");
    // Chunk sizes are written in hexadecimal: 8193 bytes become 2001.
    const std::string chunk_size = [&] {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%zx", over.size());
        return std::string(hex);
    }();
    // One chunk holds the entire body, and the zero-size chunk with its blank line ends it.
    chunked += chunk_size + "\r\n" + over + "\r\n0\r\n\r\n";
    for (const std::string& request : {post_request(bridge, over), chunked,
                                       post_request(bridge, "not json"),
                                       post_request(bridge, R"({"schema":"vorlix-tronlink-import"})")}) {
        // Over-long, malformed and incomplete bodies all get the same empty 400, and the session
        // survives them: the accepted import below goes to this same bridge.
        RawResponse response = http_exchange(bridge.port, request);
        EXPECT_EQ(response.status, 400);
        EXPECT_EQ(response.body, "");
    }
    EXPECT_TRUE(events.payloads().empty());

    // Exactly at the cap, so the limit itself is still allowed.
    std::string exact = kTronRecord;
    exact.append(kMaxAddressImportBody - exact.size(), ' ');
    // A content_type of nullopt drops the header altogether, which shows that an import does not
    // need one.
    RawResponse accepted = http_exchange(bridge.port, post_request(bridge, exact, {.content_type = std::nullopt}));
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body, "Imported");
    // Unlike the pages and scripts, this reply carries no caching, referrer or policy headers. The
    // length 8 is that of "Imported".
    EXPECT_EQ(accepted.headers, (Headers{{"Content-Type", "text/plain; charset=UTF-8"},
                                         {"Connection", "close"},
                                         {"Content-Length", "8"}}));
    // The event is recorded on the session's thread, so the test waits for it. It must stop here
    // on failure, because front() on an empty list is undefined.
    ASSERT_TRUE(events.wait_for(1));
    EXPECT_EQ(events.payloads().front(), json({{"schema", "vorlix-tronlink-import"},
                                               {"version", 1},
                                               {"blockchain", "tron"},
                                               {"network", "mainnet"},
                                               {"walletAddress", "TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU7"},
                                               {"exportedAt", 1700000000000u}}));
    // One accepted import ends the session and closes its port.
    EXPECT_TRUE(port_refuses(bridge.port));
}

TEST_F(AddressBridgeTest, BitcoinPayloadCarriesTheCommandsRequestId) {
    const BridgeIdentity bridge = start(AddressBridge::bitcoin);
    EXPECT_EQ(http_exchange(bridge.port, post_request(bridge, kBitcoinRecord)).status, 200);
    ASSERT_TRUE(events.wait_for(1));
    // Copied into a variable because payloads() returns a temporary list that is gone after this
    // statement.
    const json payload = events.payloads().front();
    EXPECT_EQ(payload["requestId"], kRequestId);
    EXPECT_EQ(payload["addresses"], json::array({"bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq"}));
    // The six are schema, version, provider, network, addresses and requestId, so a further field
    // would be noticed.
    EXPECT_EQ(payload.size(), 6u);
    EXPECT_TRUE(port_refuses(bridge.port));
    // Counted after the port has closed, when no further import can come in.
    EXPECT_EQ(events.payloads().size(), 1u);
}

TEST_F(AddressBridgeTest, SessionEndsAfterThreeHundredWholeSeconds) {
    const BridgeIdentity bridge = start(AddressBridge::tronlink);
    // An answer shows the loop has begun and taken its start time.
    EXPECT_EQ(http_exchange(bridge.port, get_request("/", bridge.host)).status, 200);
    // ManualClock adds its offset to the real clock, so real time counts too: at 299 seconds, less
    // than one real second is left before the deadline.
    clock.advance(std::chrono::seconds(299));
    // Gives the loop time to notice the moved clock, so a session ending too early would fail the
    // next request.
    std::this_thread::sleep_for(kWaitSlot * 2);
    EXPECT_EQ(http_exchange(bridge.port, get_request("/", bridge.host)).status, 200);
    clock.advance(std::chrono::seconds(1));
    // port_refuses polls on the real clock, so advancing the manual one does not shorten its wait.
    EXPECT_TRUE(port_refuses(bridge.port));
}

TEST(BitcoinBridgeRequestId, AcceptsTheFourUuidForms) {
    // The forms are 32 bare digits, hyphenated, in braces, and with the urn:uuid: prefix. Digits
    // may be of either case.
    for (const char* id : {"0123456789abcdef0123456789ABCDEF", "01234567-89ab-cdef-0123-456789abcdef",
                           "{01234567-89ab-cdef-0123-456789abcdef}", "urn:uuid:01234567-89ab-cdef-0123-456789abcdef"}) {
        EXPECT_TRUE(is_uuid_text(id)) << id;
    }
    // Near misses: a last group of 11 digits, a g among 32 digits, a 0 where the first hyphen
    // belongs, square brackets for braces, and the prefix in capitals, which unlike the digits is
    // case-sensitive.
    for (const char* id : {"request", "", "01234567-89ab-cdef-0123-456789abcde", "0123456789abcdef0123456789abcdeg",
                           "01234567089ab-cdef-0123-456789abcdef", "[01234567-89ab-cdef-0123-456789abcdef]",
                           "URN:UUID:01234567-89ab-cdef-0123-456789abcdef"}) {
        EXPECT_FALSE(is_uuid_text(id)) << id;
    }
}

}  // namespace
