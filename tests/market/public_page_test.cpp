// The public collection page fetch through the real dispatcher, against a
// fake marketplace on 127.0.0.1 that stands in for the accepted hosts.
#include "fakes/http_server.h"
#include "market/collection_url.h"
#include "market/zantro_market_research.h"
#include "market_fixture.h"
#include "platform/clock.h"

namespace zantro::market {
namespace {

using namespace std::chrono_literals;
using fakes::FakeResponse;
using testing::Json;

// The value ends in 123 milliseconds, so a time cut to whole seconds would not match observedAt.
constexpr std::uint64_t kNow = 1'760'000'000'123;

// Gives a test its own fake site and a frozen clock. Both market hosts lead to the same server, so
// one request log covers them both.
class ZantroPublicPage : public testing::MarketFixture {
protected:
    void SetUp() override {
        MarketFixture::SetUp();
        point_endpoints({{"magisat.io", m_site.base_url()}, {"gamma.io", m_site.base_url()}});
        // kNow is a compile-time constant, so the lambda needs no capture and holds no pointer to
        // the fixture.
        platform::set_clock_source([] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(kNow)); });
    }
    void TearDown() override {
        // The clock source lives outside the fixture. Without this reset the frozen time would
        // carry over into the next test of the same process.
        platform::set_clock_source({});
        MarketFixture::TearDown();
    }

    FakeResponse html(std::string body, std::string type = "text/html; charset=utf-8") {
        return {.body = std::move(body), .headers = {{"Content-Type", std::move(type)}}};
    }

    // Calls the command by name, so the address check, the fetch and the shape of the reply are
    // tested together. The payload carries no time limit, which is why the deadline test calls
    // fetch_public_page directly.
    Result<Json> fetch(const std::string& url) { return call("zantro_market_public_page", {{"url", url}}); }

    fakes::HttpServer m_site;
};

TEST(ZantroMarketEndpoints, EveryAcceptedHostIsAnEndpointOfItsOwn) {
    EXPECT_EQ(endpoints::default_base_url("opensea"), "https://api.opensea.io");
    for (const auto* market : {&first_marketplace(), &second_marketplace()}) {
        for (std::string_view host : market->hosts) {
            if (!host.empty()) EXPECT_EQ(endpoints::default_base_url(host), "https://" + std::string(host));
        }
    }
}

// Capital letters in the host and the explicit port 443 are accepted and still lead to the
// magisat.io endpoint. The final slash has to survive the check, since the fake's route is
// registered with it.
TEST_F(ZantroPublicPage, FetchesTheCheckedAddressWithItsTrailingSlash) {
    m_site.route("/collections/quiet-cats/", html("<p>Floor 0.01 BTC</p>"));
    auto page = fetch("https://MAGISAT.io:443/collections/quiet-cats/");
    ASSERT_TRUE(page) << page.error();
    // Compares the whole object, so an extra field in the reply fails as well.
    EXPECT_EQ(*page, (Json{{"html", "<p>Floor 0.01 BTC</p>"}, {"observedAt", kNow}}));

    const auto requests = m_site.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/collections/quiet-cats/");
    // Stays empty when the header is missing, and the comparison after the loop then fails.
    std::string agent;
    for (const auto& [name, value] : requests[0].headers) {
        if (name == "User-Agent") agent = value;
    }
    EXPECT_EQ(agent, "Zantro-Market-Floor/1.0");
}

TEST_F(ZantroPublicPage, RefusedAddressesMakeNoRequest) {
    // Port 8443 is refused although an explicit 443 passes in the test above, and a bare question
    // mark counts as parameters even with nothing after it.
    const std::pair<std::string, std::string> cases[] = {
        {"not a url", "Invalid collection URL."},
        {"https://example.com/collections/cats", "Unsupported public marketplace."},
        {"https://127.0.0.1/collections/cats", "Unsupported public marketplace."},
        {"http://magisat.io/collections/cats", "Use a public HTTPS collection URL without parameters."},
        {"https://magisat.io/collections/cats/more", "Use a public HTTPS collection URL without parameters."},
        {"https://magisat.io:8443/collections/cats", "Use a public HTTPS collection URL without parameters."},
        {"https://magisat.io/collections/cats?", "Use a public HTTPS collection URL without parameters."},
        {"https://user@magisat.io/collections/cats", "Use a public HTTPS collection URL without parameters."},
    };
    for (const auto& [url, error] : cases) {
        auto page = fetch(url);
        ASSERT_FALSE(page) << url;
        EXPECT_EQ(page.error(), error) << url;
    }
    EXPECT_TRUE(m_site.requests().empty());
}

// A redirect is reported as an error and not followed. The type check looks for lower-case
// text/html anywhere in the header value: it passes inside a parameter, while TEXT/HTML or a
// missing header is refused. The size limit is inclusive, so 2,000,000 bytes pass and 2,000,001
// fail, with a chunked body too. The lone byte e9 is not valid UTF-8, whereas c3 a9 is.
TEST_F(ZantroPublicPage, StatusAndContentTypeDecideBeforeTheBody) {
    const std::string url = "https://gamma.io/ordinals/collections/cats";
    const std::string path = "/ordinals/collections/cats";
    const struct {
        FakeResponse answer;
        // Without an error the page must succeed and return the body unchanged.
        std::optional<std::string> error;
    } cases[] = {
        {{.status = 301, .headers = {{"Location", "https://gamma.io/"}}},
         "Public page unavailable (301 Moved Permanently). No value saved."},
        {{.status = 404}, "Public page unavailable (404 Not Found). No value saved."},
        {{.status = 599}, "Public page unavailable (599 <unknown status code>). No value saved."},
        {html("ok", "text/html"), std::nullopt},
        {html("ok", "application/x-thing; q=text/html"), std::nullopt},
        {html("ok", "TEXT/HTML"), "Expected a public HTML collection page."},
        {html("ok", "application/xhtml+xml"), "Expected a public HTML collection page."},
        {{.body = "ok"}, "Expected a public HTML collection page."},
        // Refused at the head: the stalled body is never waited for.
        {{.body = std::string(100, 'x'), .headers = {{"Content-Type", "text/plain"}}, .stall_after_bytes = 5},
         "Expected a public HTML collection page."},
        {html(std::string(2'000'000, 'a')), std::nullopt},
        {html(std::string(2'000'001, 'a')), "Public page exceeds the 2 MB limit."},
        {{.body = std::string(2'000'001, 'a'), .headers = {{"Content-Type", "text/html"}}, .chunked = true},
         "Public page exceeds the 2 MB limit."},
        {html("caf\xe9"), "Page is not UTF-8."},
        {html("caf\xc3\xa9 \xf0\x9f\x90\xb1"), std::nullopt},
    };
    for (const auto& c : cases) {
        // Routing the same path again replaces the previous answer, so one address serves the
        // whole table.
        m_site.route(path, c.answer);
        auto page = fetch(url);
        if (c.error) {
            ASSERT_FALSE(page) << c.answer.status;
            EXPECT_EQ(page.error(), *c.error);
        } else {
            ASSERT_TRUE(page) << page.error();
            EXPECT_EQ((*page)["html"], Json(c.answer.body));
        }
    }
}

// The head is acceptable, so the fetch goes on to the body, where the fake stops after 10 of 100
// bytes. The limit of 400 ms must therefore cover reading the body as well as waiting for the
// head.
TEST_F(ZantroPublicPage, AStalledBodyEndsAtTheDeadlineWithTheClientText) {
    m_site.route("/collections/cats", {.body = std::string(100, 'x'),
                                       .headers = {{"Content-Type", "text/html"}},
                                       .stall_after_bytes = 10});
    auto page = fetch_public_page("https://magisat.io/collections/cats", 400ms);
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error(), "The request timed out.");
}

}  // namespace
}  // namespace zantro::market
