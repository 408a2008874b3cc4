// The ordinal content fetch through the real dispatcher, against fakes of the
// maker's inscription service and the public content server on 127.0.0.1.
#include "common/base64.h"
#include "fakes/ordinals_fake.h"
#include "market/ordinal_content.h"
#include "market_fixture.h"

#include <cstdlib>

namespace zantro::market {
namespace {

using namespace std::chrono_literals;
using fakes::FakeResponse;
using testing::Json;

// Fits the id rule tested below: 64 hex digits, a lowercase "i", then an index of one digit.
const std::string kId = std::string(64, 'a') + "i0";
constexpr std::size_t kLimit = kMaxOrdinalContentBytes;

// The command replies with a JSON string holding base64. A failed decode is recorded as a
// non-fatal failure and gives an empty string, so the caller's comparison still runs and shows
// what was expected.
std::string decoded(const Json& reply) {
    auto bytes = base64::decode(reply.get<std::string>());
    EXPECT_TRUE(bytes) << bytes.error();
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// gtest builds a new fixture for each test, so the recorded request lists start empty and tests
// can check exact counts. The override variable belongs to the whole process; it is cleared at
// both ends so that no value from one test, or from the developer's shell, changes another.
class OrdinalContent : public testing::MarketFixture {
protected:
    void SetUp() override {
        MarketFixture::SetUp();
        ::unsetenv("VORLIX_CONTENT_BASE_URL");
        point_endpoints({{"inscriptions", m_fake.service_base()}, {"ordinals-content", m_fake.content_base()}});
        // One registration serves both bases: the fallback test reads this body from the content
        // server without having set it there first.
        m_fake.add_inscription(kId, "{\"p\":\"brc-20\"}", "application/json");
    }
    void TearDown() override {
        ::unsetenv("VORLIX_CONTENT_BASE_URL");
        MarketFixture::TearDown();
    }

    Result<Json> fetch(const std::string& id = kId) { return call("fetch_ordinal_content", {{"inscriptionId", id}}); }
    // Sums both servers, so an unchanged total shows that an id or override was refused before
    // either base was contacted.
    std::size_t request_count() const {
        return m_fake.service_requests().size() + m_fake.content_requests().size();
    }
    // The base as it appears in error texts: without the id and without the query that the request
    // itself carries.
    std::string service() const { return m_fake.service_base() + "/api/inscription"; }
    std::string content() const { return m_fake.content_base() + "/content"; }

    fakes::OrdinalsFake m_fake;
};

// The defaults hold scheme and host only. The fetch adds "/api/inscription" or "/content" itself,
// so a path or trailing slash here would end up doubled in the request.
TEST(OrdinalContentEndpoints, BuiltInBasesAreOrigins) {
    EXPECT_EQ(endpoints::default_base_url("inscriptions"), "https://inscribe.vorlix.com");
    EXPECT_EQ(endpoints::default_base_url("ordinals-content"), "https://ordinals.com");
}

// 599 has no registered phrase. The placeholder matters because it is copied into fetch errors, as
// in "HTTP 599 <unknown status code>".
TEST(OrdinalContentReasons, StandardPhrasesAndUnknownCodes) {
    EXPECT_EQ(http_reason_phrase(302), "Found");
    EXPECT_EQ(http_reason_phrase(404), "Not Found");
    EXPECT_EQ(http_reason_phrase(599), "<unknown status code>");
}

TEST_F(OrdinalContent, InscriptionIdRuleIsExact) {
    const std::string hex(64, 'f');
    // Accepted at the edges: uppercase hex, an index of 12 digits, and mixed digits where 22
    // listed characters plus 42 nines make 64.
    for (const std::string& id : {std::string(64, 'A') + "i0", hex + "i123456789012", "0123456789abcdefABCDEF" +
                                                                                          std::string(42, '9') + "i7"}) {
        m_fake.add_inscription(id, "x", "text/plain");
        auto reply = fetch(id);
        ASSERT_TRUE(reply) << id << ": " << reply.error();
        EXPECT_EQ(decoded(*reply), "x");
    }
    // The accepted ids above did reach the server, so the refused ones are measured against this
    // count and not against zero.
    const std::size_t before = request_count();
    // Nearly all of these miss the rule by one detail: 13 index digits, none, a sign that a
    // lenient number parser would take, 63 or 65 hex digits, a space at either end, a capital "I",
    // or "g" as the 64th digit.
    for (const std::string& id : {hex + "i1234567890123", hex + "i", hex + "i+1", hex + "i-1", std::string(63, 'f') + "i0",
                                  std::string(65, 'f') + "i0", " " + hex + "i0", hex + "i0 ", hex + "I0", hex + "i0i0",
                                  std::string(63, 'f') + "gi0", std::string()}) {
        auto reply = fetch(id);
        ASSERT_FALSE(reply) << id;
        EXPECT_EQ(reply.error(), "Invalid inscription ID") << id;
    }
    EXPECT_EQ(request_count(), before);
}

// A first success ends the search, so the content server must see no request at all.
TEST_F(OrdinalContent, TheServiceIsAskedForRawContentFirst) {
    auto reply = fetch();
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(decoded(*reply), "{\"p\":\"brc-20\"}");
    const auto asked = m_fake.service_requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "GET");
    EXPECT_EQ(asked[0].target, "/api/inscription/" + kId + "?raw=1");
    EXPECT_TRUE(m_fake.content_requests().empty());
}

TEST_F(OrdinalContent, EachFailedBaseIsRecordedAndTheNextAsked) {
    // One byte over the limit. It is sent once with a declared length and once chunked, where no
    // length is announced and the fetch has to count the bytes as they arrive.
    const std::string big_body(kLimit + 1, 'b');
    struct Case {
        const char* name;
        FakeResponse service;
        std::string reason;
    };
    const Case cases[] = {
        {"not found", {.status = 404, .body = "gone"}, "HTTP 404 Not Found"},
        {"server error", {.status = 500, .body = "oops"}, "HTTP 500 Internal Server Error"},
        {"unknown status", {.status = 599}, "HTTP 599 <unknown status code>"},
        {"empty body", {.body = ""}, "empty content"},
        // A length that is declared but never sent: only the declared length
        // can settle it before the deadline.
        {"declared above the limit", {.body = big_body, .stall_after_bytes = 0}, "content exceeds 16 MB"},
        {"sent above the limit", {.body = big_body, .chunked = true}, "content exceeds 16 MB"},
    };
    // Each case runs twice. With the content server healthy, the service's failure stays hidden
    // and the fallback body is returned; with both failing, the error must list both reasons.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_fake.answer_service(kId, c.service);
        const auto started = std::chrono::steady_clock::now();
        auto reply = fetch();
        ASSERT_TRUE(reply) << reply.error();
        // Settled by what was sent, not by the fetch's deadline.
        EXPECT_LT(std::chrono::steady_clock::now() - started, ContentFetchOptions{}.timeout);
        EXPECT_EQ(decoded(*reply), "{\"p\":\"brc-20\"}");
        m_fake.answer_content(kId, {.status = 404});
        auto failed = fetch();
        ASSERT_FALSE(failed);
        // Reasons are joined with " | " in the order asked, for example "<service>: HTTP 500
        // Internal Server Error | <content>: HTTP 404 Not Found".
        EXPECT_EQ(failed.error(), service() + ": " + c.reason + " | " + content() + ": HTTP 404 Not Found");
        // Restores the fallback; otherwise the next case's first fetch would fail on the 404 set
        // above.
        m_fake.answer_content(kId, {.body = "{\"p\":\"brc-20\"}"});
    }
}

TEST_F(OrdinalContent, ARedirectIsAStatusAndIsNeverFollowed) {
    // The target is on the same fake server, so a client that followed the redirect would show up
    // as a second recorded request.
    m_fake.answer_service(kId, {.status = 302, .headers = {{"Location", m_fake.service_base() + "/moved"}}});
    m_fake.answer_content(kId, {.status = 302, .headers = {{"Location", m_fake.content_base() + "/moved"}}});
    auto reply = fetch();
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), service() + ": HTTP 302 Found | " + content() + ": HTTP 302 Found");
    for (const auto& requests : {m_fake.service_requests(), m_fake.content_requests()}) {
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_NE(requests[0].target, "/moved");
    }
    EXPECT_EQ(m_fake.content_requests()[0].target, "/content/" + kId);
}

TEST_F(OrdinalContent, TheLimitHoldsToTheByteWithoutADeclaredLength) {
    // Exactly the limit must pass, the counterpart of the limit plus one byte refused above.
    // Chunked sending leaves only the running count to decide.
    m_fake.answer_service(kId, {.body = std::string(kLimit, 'z'), .chunked = true});
    auto reply = fetch();
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(decoded(*reply).size(), kLimit);
    EXPECT_TRUE(m_fake.content_requests().empty());
}

TEST_F(OrdinalContent, ATimedOutBaseIsRecordedWithTheClientText) {
    // An immediate 404 here leaves the whole wait to the content server.
    m_fake.answer_service(kId, {.status = 404});
    // One byte of "late" arrives before the stall, so the deadline has to cover the body as well
    // as the headers, and the partial body must not be returned.
    m_fake.answer_content(kId, {.body = "late", .stall_after_bytes = 1});
    // Called directly and not through the dispatcher, because the shortened timeout is passed as
    // an option.
    auto reply = fetch_ordinal_content(kId, {.timeout = 1s});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), service() + ": HTTP 404 Not Found | " + content() + ": The request timed out.");
}

TEST_F(OrdinalContent, TheOverrideIsTrimmedAndAskedFirst) {
    // A second fake with its own body, so the reply shows which server answered.
    fakes::OrdinalsFake local;
    local.add_inscription(kId, "local", "text/plain");
    struct Case {
        std::string value;
        std::string target;
    };
    // The first value loses its outer whitespace and all three slashes before the id is added.
    // "?raw=1" goes with the "/api/inscription" path and not with "/content". The temporary server
    // in the last value is gone once the array is built, which leaves a port without a listener.
    const Case cases[] = {
        {" \t" + local.service_base() + "/api/inscription///\n", "/api/inscription/" + kId + "?raw=1"},
        {local.content_base() + "/content/", "/content/" + kId},
        {"http://localhost:" + std::to_string(fakes::HttpServer().port()) + "/content", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ::setenv("VORLIX_CONTENT_BASE_URL", c.value.c_str(), 1);
        auto reply = fetch();
        ASSERT_TRUE(reply) << reply.error();
        if (c.target.empty()) continue;  // nobody listens there: the service answered
        EXPECT_EQ(decoded(*reply), "local");
        // Service requests come first in the joined list, so back() is the newest one only while
        // the service case runs before the content case. Keep that order when adding cases.
        std::vector<fakes::RecordedRequest> asked = local.service_requests();
        for (const auto& r : local.content_requests()) asked.push_back(r);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().target, c.target);
    }
    EXPECT_TRUE(m_fake.content_requests().empty());

    // Read at every call: once unset, the built-in bases answer again.
    ::unsetenv("VORLIX_CONTENT_BASE_URL");
    const std::size_t local_before = local.service_requests().size() + local.content_requests().size();
    auto reply = fetch();
    ASSERT_TRUE(reply);
    EXPECT_EQ(decoded(*reply), "{\"p\":\"brc-20\"}");
    EXPECT_EQ(local.service_requests().size() + local.content_requests().size(), local_before);
}

TEST_F(OrdinalContent, AllThreeBasesAreReportedInOrder) {
    fakes::HttpServer override_server;  // answers 404 to everything
    const std::string base = override_server.base_url() + "/api/inscription";
    ::setenv("VORLIX_CONTENT_BASE_URL", base.c_str(), 1);
    // A different status per base makes a swapped order visible in the joined error.
    m_fake.answer_service(kId, {.status = 500});
    m_fake.answer_content(kId, {.status = 410});
    auto reply = fetch();
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), base + ": HTTP 404 Not Found | " + service() + ": HTTP 500 Internal Server Error | " +
                                 content() + ": HTTP 410 Gone");
    EXPECT_EQ(override_server.requests().at(0).target, "/api/inscription/" + kId + "?raw=1");
}

TEST_F(OrdinalContent, RefusedOverridesFailBeforeAnyRequest) {
    // 249 bytes after trimming is the longest accepted value.
    const std::string padded = m_fake.content_base() + "/";
    // Fills the value up to 249 bytes: a 23-byte `padded`, for instance, gets 226 letters.
    const std::string longest = padded + std::string(249 - padded.size(), 'p');
    // Covers blank text, plain http to loopback without a port, plain http to other hosts
    // including one that merely begins with "localhost", a query, a fragment, user info, a missing
    // host, 250 bytes, and another scheme.
    const std::string refused[] = {
        "",
        "   ",
        "http://127.0.0.1/content",
        "http://localhost/content",
        "http://localhost.example:80/content",
        "http://example.com/content",
        "https://example.com/content?x=1",
        "https://example.com/content#top",
        "https://user@example.com/content",
        "https://",
        longest + "q",
        "ftp://example.com/content",
    };
    for (const auto& value : refused) {
        ::setenv("VORLIX_CONTENT_BASE_URL", value.c_str(), 1);
        auto reply = fetch();
        ASSERT_FALSE(reply) << value;
        // A refused override ends the fetch with its own error; it does not fall back to the
        // built-in bases.
        EXPECT_EQ(reply.error(), kContentOverrideRefused) << value;
    }
    EXPECT_EQ(request_count(), 0u);

    ::setenv("VORLIX_CONTENT_BASE_URL", (longest + "/ ").c_str(), 1);
    m_fake.answer_service(kId, {.status = 404});
    m_fake.answer_content(kId, {.status = 404});
    auto reply = fetch();
    ASSERT_FALSE(reply);
    // The raw value was 251 bytes and is accepted, so the length is measured after trimming. The
    // error names the trimmed base.
    EXPECT_TRUE(reply.error().starts_with(longest + ": HTTP 404 Not Found | ")) << reply.error();
}

}  // namespace
}  // namespace zantro::market
