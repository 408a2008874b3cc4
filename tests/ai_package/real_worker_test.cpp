// The back end with the real runtime worker (resources/zantro-ai-runtime, as
// the build links it) against loopback fakes: an inscription plan reaches
// the `inscriptions` endpoint through the default settings, and a Rozi read
// carries the saved credentials to the node and nowhere else.
#include "ai_package_fixture.h"
#include "fakes/http_server.h"

namespace zantro::ai_package::testing {
namespace {

// Drives two commands end to end, with two local HTTP servers in place of the remote ends. SetUp
// links the built runtime below the test's temporary folder and points the inscriptions endpoint
// at one server, while the second test points the saved settings at the other. Each test then
// issues a command and compares its result with what the server recorded.
class RealWorkerTest : public AiPackageTest {
protected:
    void SetUp() override {
        AiPackageTest::SetUp();
        fs::create_directories(temp / "resources");
        fs::create_directory_symlink(fs::path(ZANTRO_TEST_BUILD_DIR) / "resources" / "zantro-ai-runtime",
                                     temp / "resources" / "zantro-ai-runtime");
        // The fake's address is known only once it exists, so the file is written here for each
        // test and not kept as a fixture.
        std::ofstream(temp / "endpoints.json", std::ios::trunc) << Json{{"inscriptions", service.base_url()}}.dump();
    }
    fakes::HttpServer service;
    fakes::HttpServer node;
};

TEST_F(RealWorkerTest, PlansThroughTheInscriptionsEndpoint) {
    service.route("/api/inscribe/plan", {.body = R"({"feeSats":1234})", .headers = {{"Content-Type", "application/json"}}});
    const Json input = Json::parse(R"({"files":[{"name":"a.png","size":10}],"feeRate":12})");
    auto plan = call("inscription.plan", input);
    ASSERT_TRUE(plan.ok()) << plan.error();
    EXPECT_EQ(*plan, Json::parse(R"({"feeSats":1234})"));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(Json::parse(requests[0].body), input);
}

TEST_F(RealWorkerTest, ReadsRoziWithTheSavedCredentials) {
    node.fallback([](const fakes::RecordedRequest&) {
        return fakes::FakeResponse{.body = R"({"result":840000,"error":null,"id":"zantro"})",
                                   .headers = {{"Content-Type", "application/json"}}};
    });
    ASSERT_TRUE(invoke("zantro_ai_package_save_settings",
                       Json{{"value",
                             {{"rpcUrl", node.base_url() + "/"},
                              {"rpcUser", "rozi"},
                              {"rpcPassword", "pa55"},
                              {"inscriptionUrl", "https://inscribe.example/api/inscribe/"}}}}));
    auto count = call("bitcoin.read", Json{{"method", "getblockcount"}, {"params", Json::array()}});
    ASSERT_TRUE(count.ok()) << count.error();
    EXPECT_EQ(*count, 840000);
    std::string authorization;
    const auto requests = node.requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& [name, value] : requests[0].headers) {
        // HTTP header names ignore case, so both usual spellings are accepted.
        if (name == "Authorization" || name == "authorization") authorization = value;
    }
    // Basic authentication is the base64 form of user, colon and password: "rozi:pa55" becomes
    // "cm96aTpwYTU1".
    EXPECT_EQ(authorization, "Basic cm96aTpwYTU1");

    auto refused = call("bitcoin.read", Json{{"method", "sendrawtransaction"}, {"params", Json::array({"00"})}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().find("pa55"), std::string::npos);
    // Still the one request from getblockcount, so the refused method was stopped before it
    // reached the node.
    EXPECT_EQ(node.requests().size(), 1U);
}

}  // namespace
}  // namespace zantro::ai_package::testing
