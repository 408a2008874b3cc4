/*
 * Exercises the browser permission policy through its save and read commands and by editing the
 * stored file directly. Saving reduces each site to its origin, rejects duplicates found after
 * that reduction, and writes compact JSON; reading applies checks again, so a hand-made file gets
 * no exemption. The helpers build a valid policy, which the refusal cases then spoil in one place.
 * Writing the file by hand needs an earlier successful save, because opening a stream does not
 * create the folder.
 */
#include "ai_package_fixture.h"

namespace zantro::ai_package::testing {
namespace {

Json site(std::string url, bool permission = true, bool read_only = true) {
    return Json{{"url", std::move(url)}, {"permission", permission}, {"readOnly", read_only}};
}
Json policy_of(Json sites, bool free_access = false) {
    return Json{{"version", 1}, {"freeAccess", free_access}, {"freeReadOnly", true}, {"sites", std::move(sites)}};
}

class BrowserPolicyTest : public AiPackageTest {
protected:
    fs::path file() const { return data / "AiBrowser" / "browser-policy.json"; }
    // Hands back the whole result, so callers can test a refusal as well as a success.
    Result<Json> save(Json policy) {
        return invoke("zantro_ai_browser_save_policy", Json{{"policy", std::move(policy)}});
    }
};

TEST_F(BrowserPolicyTest, DefaultWithoutAFileCreatesNothing) {
    auto policy = invoke("zantro_ai_browser_policy", Json::object());
    ASSERT_TRUE(policy.ok()) << policy.error();
    EXPECT_EQ(*policy, Json::parse(R"({"version":1,"freeAccess":false,"freeReadOnly":true,"sites":[]})"));
    EXPECT_FALSE(fs::exists(data / "AiBrowser"));
}

TEST_F(BrowserPolicyTest, NormalizesSitesToOrigins) {
    struct Case {
        std::vector<std::string> urls;
        std::vector<std::string> stored;  // empty with an error
        std::string error;
    };
    const std::string invalid = "Invalid service URL. Put RPC credentials in their separate fields.";
    // An address without a scheme gets https, so localhost:3000 is a host with a port here,
    // whereas check_service_url takes host:8080 as a URL with the scheme host. Default ports are
    // dropped (80 for http, 443 for https) and others kept, and http and https on one host count
    // as two sites.
    const std::vector<Case> cases = {
        {{"Example.COM"}, {"https://example.com"}, ""},
        {{"https://example.com/a/b"}, {"https://example.com"}, ""},
        {{"http://example.com:80/", "https://example.com:443"}, {"http://example.com", "https://example.com"}, ""},
        {{"https://example.com:8443/x", "http://example.com:8080"},
         {"https://example.com:8443", "http://example.com:8080"}, ""},
        {{"münchen.example"}, {"https://xn--mnchen-3ya.example"}, ""},
        {{"  https://EXAMPLE.org/  "}, {"https://example.org"}, ""},
        {{"localhost:3000"}, {"https://localhost:3000"}, ""},
        {{"http://127.1:8000/"}, {"http://127.0.0.1:8000"}, ""},
        {{"example.com", "https://example.com/"}, {}, "This website is already listed."},
        {{"https://example.com/?q"}, {}, invalid},
        {{"https://example.com/#top"}, {}, invalid},
        {{"https://me@example.com/"}, {}, invalid},
        {{"ftp://example.com/"}, {}, invalid},
        {{"https://exa mple.com"}, {}, "Enter a complete service URL."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Json(c.urls).dump());
        Json sites = Json::array();
        for (const auto& url : c.urls) sites.push_back(site(url));
        auto saved = save(policy_of(sites));
        if (!c.error.empty()) {
            EXPECT_EQ(saved ? std::string() : saved.error(), c.error);
            continue;
        }
        ASSERT_TRUE(saved.ok()) << saved.error();
        std::vector<std::string> stored;
        for (const auto& entry : saved->at("sites")) stored.push_back(entry["url"]);
        EXPECT_EQ(stored, c.stored);
    }
}

TEST_F(BrowserPolicyTest, StoresCompactJsonInMemberOrder) {
    ASSERT_TRUE(save(policy_of(Json::array({site("Example.com/x", true, false), site("http://b.example", false)}))));
    // The order is that of the policy's members, not the alphabetical order nlohmann::json gives
    // by default, and the list keeps the order in which the sites were given.
    EXPECT_EQ(read_file(file()),
              R"({"version":1,"freeAccess":false,"freeReadOnly":true,"sites":[)"
              R"({"url":"https://example.com","permission":true,"readOnly":false},)"
              R"({"url":"http://b.example","permission":false,"readOnly":true}]})");
    EXPECT_EQ(invoke("zantro_ai_browser_policy", Json::object())->at("sites").size(), 2U);
    EXPECT_FALSE(fs::exists(data / "AiBrowser" / "browser-policy.tmp"));
}

TEST_F(BrowserPolicyTest, LimitsAndDecoding) {
    Json hundred = Json::array();
    // One hundred distinct hosts is the most a policy may hold; the copy with one more fails. This
    // save also creates the folder that the file writes below need.
    for (int i = 0; i < 100; ++i) hundred.push_back(site("site" + std::to_string(i) + ".example"));
    EXPECT_TRUE(save(policy_of(hundred)).ok());
    Json more = hundred;
    more.push_back(site("one-more.example"));
    EXPECT_EQ(save(policy_of(more)).error(), "Invalid AI Browser permissions.");
    Json version_two = policy_of(Json::array());
    version_two["version"] = 2;
    EXPECT_EQ(save(version_two).error(), "Invalid AI Browser permissions.");

    // These cannot be decoded as the version's type at all, so they fail as bad arguments; the 2
    // above decodes and is refused by the policy's own check.
    for (Json bad_version : {Json(256), Json(-1), Json(1.5)}) {
        Json policy = policy_of(Json::array());
        policy["version"] = bad_version;
        EXPECT_TRUE(save(policy).error().starts_with("invalid args `policy`")) << bad_version;
    }
    Json extra_site = policy_of(Json::array({site("a.example")}));
    extra_site["sites"][0]["note"] = "x";
    EXPECT_TRUE(save(extra_site).error().starts_with("invalid args `policy`"));

    // Files that are not a policy, or are too large, are reported on read.
    std::ofstream(file(), std::ios::trunc) << R"({"version":256,"freeAccess":false,"freeReadOnly":true,"sites":[]})";
    // The same 256 that was a bad argument in a save is reported as an unreadable file here.
    EXPECT_EQ(error_of("zantro_ai_browser_policy", Json::object()), "Cannot read AI Browser permissions.");
    // The file is 64 KiB plus one byte. Its spaces are not JSON either, but the message differs
    // from the one above, so the size is what counts.
    std::ofstream(file(), std::ios::trunc) << std::string(65537, ' ');
    EXPECT_EQ(error_of("zantro_ai_browser_policy", Json::object()), "Invalid AI Browser permissions.");
    // A hand-edited file that no longer normalizes fails every read.
    std::ofstream(file(), std::ios::trunc)
        << R"({"version":1,"freeAccess":false,"freeReadOnly":true,"sites":[)"
        << R"({"url":"a.example","permission":true,"readOnly":true},)"
        << R"({"url":"https://a.example/","permission":true,"readOnly":true}]})";
    // Both entries reduce to the same https origin, so the second is a duplicate although the
    // texts differ.
    EXPECT_EQ(error_of("zantro_ai_browser_policy", Json::object()), "This website is already listed.");
}

}  // namespace
}  // namespace zantro::ai_package::testing
