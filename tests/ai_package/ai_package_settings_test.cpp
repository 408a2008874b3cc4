/*
 * Checks how the AI package's settings are validated, stored and read back. One plain test feeds
 * check_service_url a table of addresses; the fixture tests go through the save and settings
 * commands and also look at the file on disk. The record is sealed as a whole, and replies tell
 * whether a password is stored rather than the password itself. A null password in a save keeps
 * the stored one, so a test that needs one has to save it first.
 */
#include "ai_package/ai_package_settings.h"
#include "ai_package_fixture.h"
#include "app/protect_secret.h"

namespace zantro::ai_package::testing {
namespace {

constexpr std::string_view kComplete = "Enter a complete service URL.";
constexpr std::string_view kInvalid = "Invalid service URL. Put RPC credentials in their separate fields.";

// The two refusals differ by stage: text that does not parse as an absolute URL gets kComplete,
// while a URL that parses but breaks a rule gets kInvalid. Even an empty query or fragment, a bare
// ? or #, is refused.
TEST(CheckServiceUrl, FollowsBrowserUrlRules) {
    struct Case {
        std::string text;
        AllowedSchemes allowed;
        std::string_view error;  // empty: accepted
    };
    const auto http = AllowedSchemes::http_and_https;
    const auto https = AllowedSchemes::https_only;
    // The prefix is 21 characters, so 2028 letters bring the URL to 2049, one past the longest
    // accepted; the last case cuts it back to 2048.
    const std::string long_path = "https://node.example/" + std::string(2049 - 21, 'a');
    const std::vector<Case> cases = {
        {"http://127.0.0.1:8332/", http, ""},
        {"  https://node.example/rpc/  ", https, ""},
        {"https://MÜNCHEN.example/x", https, ""},
        {"http://node.example/", https, kInvalid},
        {"host:8080", http, kInvalid},            // a URL whose scheme is "host"
        {"1.2.3.4:80", http, kComplete},          // no scheme: does not parse
        {"127.0.0.1:8332", http, kComplete},
        {"https://user@node.example/", http, kInvalid},
        {"https://:secret@node.example/", http, kInvalid},
        {"https://node.example/?", http, kInvalid},
        {"https://node.example/#", http, kInvalid},
        {"ftp://node.example/", http, kInvalid},
        {"file:///etc/passwd", http, kInvalid},
        {"https://", http, kComplete},
        {"https://exa mple.com/", http, kComplete},
        {long_path, http, kInvalid},
        {long_path.substr(0, 2048), http, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        auto checked = check_service_url(c.text, c.allowed);
        EXPECT_EQ(checked ? std::string() : checked.error(), c.error);
    }
}

class PackageSettingsTest : public AiPackageTest {
protected:
    // Takes the value of the reply without a check, so use it only for saves that must succeed;
    // RefusesBadRecords calls invoke itself to see the error.
    Json save(Json value) { return invoke("zantro_ai_package_save_settings", Json{{"value", std::move(value)}}).value(); }
    // The password is Json rather than a string so that a test can pass null (keep), an empty
    // string (clear) or text (replace).
    static Json settings(Json password, std::string user = "rozi") {
        return Json{{"rpcUrl", "http://127.0.0.1:8332/"},
                    {"rpcUser", std::move(user)},
                    {"rpcPassword", std::move(password)},
                    {"inscriptionUrl", "https://inscribe.example/api/inscribe/"}};
    }
    fs::path file() const { return data / "AiPackage1" / "settings.bin"; }
};

TEST_F(PackageSettingsTest, AnswersDefaultsWithoutAFileAndCreatesNothing) {
    auto view = invoke("zantro_ai_package_settings", Json::object());
    ASSERT_TRUE(view.ok()) << view.error();
    EXPECT_EQ(*view, (Json{{"rpcUrl", "http://127.0.0.1:8332/"},
                           {"rpcUser", ""},
                           {"inscriptionUrl", "http://127.0.0.1:9/api/inscribe/"},
                           {"rpcPasswordSaved", false}}));
    EXPECT_FALSE(fs::exists(data / "AiPackage1"));
}

TEST_F(PackageSettingsTest, SealsTheRecordAndKeepsThePasswordWhenNullIsSaved) {
    auto first = save(settings("hunter2-secret"));
    EXPECT_EQ(first["rpcPasswordSaved"], true);
    EXPECT_FALSE(first.contains("rpcPassword"));
    const std::string sealed = read_file(file());
    EXPECT_EQ(sealed.find("hunter2-secret"), std::string::npos);
    auto plain = app::protect_secret(std::span(reinterpret_cast<const std::uint8_t*>(sealed.data()), sealed.size()),
                                     app::SecretDirection::unprotect);
    ASSERT_TRUE(plain.ok());
    // Pins the exact bytes under the seal: compact JSON in this member order, with the password in
    // full.
    EXPECT_EQ(std::string(plain->begin(), plain->end()),
              R"({"rpcUrl":"http://127.0.0.1:8332/","rpcUser":"rozi","rpcPassword":"hunter2-secret",)"
              R"("inscriptionUrl":"https://inscribe.example/api/inscribe/"})");

    // The user name changes while null leaves the password in place; the settings command then
    // confirms that this was stored and not merely answered.
    auto kept = save(settings(nullptr, "other"));
    EXPECT_EQ(kept["rpcPasswordSaved"], true);
    EXPECT_EQ(kept["rpcUser"], "other");
    EXPECT_EQ(invoke("zantro_ai_package_settings", Json::object())->at("rpcPasswordSaved"), true);

    EXPECT_EQ(save(settings(""))["rpcPasswordSaved"], false);
    EXPECT_FALSE(fs::exists(data / "AiPackage1" / "settings.tmp"));
}

TEST_F(PackageSettingsTest, RefusesBadRecords) {
    struct Case {
        Json value;
        std::string error;
    };
    // Starts from a valid record and replaces one member, so a refusal can be traced to that
    // member alone.
    auto with = [](std::string key, Json value) {
        Json record = settings(nullptr);
        record[key] = std::move(value);
        return record;
    };
    const std::vector<Case> cases = {
        {with("rpcUser", std::string(256, 'u')), ""},
        {with("rpcUser", std::string(257, 'u')), "Invalid RPC credentials."},
        {with("rpcUser", "a:b"), "Invalid RPC credentials."},
        {with("rpcUser", "a\nb"), "Invalid RPC credentials."},
        {with("rpcPassword", std::string(4097, 'p')), "Invalid RPC credentials."},
        {with("rpcUrl", "https://u:p@node.example/"), std::string(kInvalid)},
        {with("inscriptionUrl", "http://inscribe.example/api/inscribe/"), std::string(kInvalid)},
        {with("rpcUrl", "node.example:8332"), std::string(kInvalid)},
        // Long addresses and a long password would seal past what can be
        // read back: refused rather than stored unreadable.
        {with("rpcPassword", std::string(3950, 'p')), "Invalid secret size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump().substr(0, 80));
        auto saved = invoke("zantro_ai_package_save_settings", Json{{"value", c.value}});
        EXPECT_EQ(saved ? std::string() : saved.error(), c.error);
    }

    // Decoding is strict both ways: an unknown member and a missing one are each refused as a bad
    // `value` argument.
    Json extra = settings(nullptr);
    extra["other"] = 1;
    EXPECT_TRUE(error_of("zantro_ai_package_save_settings", Json{{"value", extra}}).starts_with("invalid args `value`"));
    Json missing = settings(nullptr);
    missing.erase("inscriptionUrl");
    EXPECT_TRUE(
        error_of("zantro_ai_package_save_settings", Json{{"value", missing}}).starts_with("invalid args `value`"));
}

TEST_F(PackageSettingsTest, ReportsUnreadableFiles) {
    fs::create_directories(file().parent_path());
    // The file is 32 KiB plus one byte. The temporary stream closes at the end of the statement,
    // so the bytes are on disk before the read.
    std::ofstream(file(), std::ios::binary) << std::string(32769, 'x');
    EXPECT_EQ(error_of("zantro_ai_package_settings", Json::object()), "Invalid Zantro AI settings.");
    // Truncating leaves an empty file, which fails with the message for a bad secret size instead
    // of the settings' own.
    std::ofstream(file(), std::ios::binary | std::ios::trunc).flush();
    EXPECT_EQ(error_of("zantro_ai_package_settings", Json::object()), "Invalid secret size");
}

}  // namespace
}  // namespace zantro::ai_package::testing
