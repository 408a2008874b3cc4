/*
 * Checks how the ElevenLabs settings and their commands behave, first through plain functions and
 * then through dispatched commands. The plain tests feed policies, clock readings and header
 * values straight to the helpers. The fixture tests send save, status, test, disconnect and read
 * commands to the application while a fake server records the requests and plays back prepared
 * answers. The sealed settings file in the data folder links the commands: save writes it, and
 * later commands take the key, limits and daily count from it. Most of these tests therefore save
 * a key first, and some move the fixture's clock between steps.
 */
#include "media/elevenlabs_client.h"
#include "media/media_settings.h"
#include "media_fixture.h"
#include "platform/whole_file.h"

#include <sys/stat.h>

#include <future>
#include <mutex>
#include <thread>

namespace zantro::media::testing {
namespace {

using fakes::FakeResponse;

// The whole status reply while no record exists. Tests compare complete replies with it, so a new
// field or a changed default limit must be entered here too.
const Json kDefaultStatus = Json{{"configured", false},
                                 {"policy", {{"enabled", Json::array()}, {"maxRequestsPerDay", 20}, {"maxTextCharacters", 5000}}},
                                 {"requestsToday", 0}};

// Returns the value of the first matching header. An absent header gives an empty string, the same
// as a header sent empty, so callers compare against a non-empty value.
std::string header_of(const fakes::RecordedRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers) {
        // HTTP header names ignore case, so the comparison does too. Passing both end iterators
        // makes lengths count as well: "xi-api" does not match "xi-api-key".
        if (std::equal(key.begin(), key.end(), name.begin(), name.end(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            return value;
        }
    }
    return {};
}

TEST(MediaPolicy, LimitsAndIdentifiers) {
    struct Case {
        std::vector<std::string> enabled;
        std::uint64_t per_day;
        std::uint64_t characters;
        bool valid;
    };
    // The valid rows sit on the bounds: 1 and 1000 requests, 1 and 10000 characters, and seven
    // names. The refused rows step just past one bound each. Eight copies of "music" fail on
    // length alone, because the second row shows that a repeated known name is accepted. Names are
    // matched exactly, so a capital letter or a leading space is enough to refuse one.
    const std::vector<Case> cases = {
        {{}, 1, 1, true},
        {{"music", "music"}, 1000, 10000, true},
        {{"text-to-speech", "speech-to-text", "voice-design", "voice-cloning", "music", "sound-effects", "dubbing"},
         20, 5000, true},
        {{}, 0, 5000, false},
        {{}, 1001, 5000, false},
        {{}, 20, 0, false},
        {{}, 20, 10001, false},
        {{"music", "music", "music", "music", "music", "music", "music", "music"}, 20, 5000, false},
        {{"Music"}, 20, 5000, false},
        {{" music"}, 20, 5000, false},
    };
    for (const auto& c : cases) {
        auto status = validate_media_policy(Policy{c.enabled, c.per_day, c.characters});
        EXPECT_EQ(status.ok(), c.valid) << c.per_day << " " << c.characters << " " << c.enabled.size();
        // Whichever field is out of range, the refusal is the same sentence.
        if (!status) {
            EXPECT_EQ(status.error(), kInvalidPolicy);
        }
    }
}

TEST(MediaPolicy, DecodingIsStrict) {
    // Each text breaks one rule: a missing field, an unknown field, a fraction, and a negative
    // number where an unsigned count is needed.
    for (const char* text : {R"({"enabled":[],"maxRequestsPerDay":1})",
                             R"({"enabled":[],"maxRequestsPerDay":1,"maxTextCharacters":1,"extra":1})",
                             R"({"enabled":[],"maxRequestsPerDay":1.5,"maxTextCharacters":1})",
                             R"({"enabled":[],"maxRequestsPerDay":-1,"maxTextCharacters":1})"}) {
        EXPECT_FALSE(decode_policy(Json::parse(text))) << text;
    }
    EXPECT_TRUE(decode_policy(Json::parse(R"({"enabled":["music"],"maxRequestsPerDay":1,"maxTextCharacters":1})")));
}

TEST(MediaCounting, ClockHighWaterAndDays) {
    // The mark lies in day 11, since 1,000,000 / 86400 rounds down to 11. Each block below works
    // on its own copy, so no step sees the count left by another.
    Saved saved;
    saved.policy.max_requests_per_day = 20;
    saved.high_water = 1'000'000;
    saved.day = 1'000'000 / 86400;

    Saved early = saved;
    // A clock may run up to 300 seconds behind the mark: 1,000,000 - 999,700 is exactly 300 and
    // still counts. The mark itself must not move back, or repeated small steps could walk the
    // clock backwards.
    EXPECT_TRUE(count_media_request(early, 999'700));
    EXPECT_EQ(early.high_water, 1'000'000u);
    EXPECT_EQ(early.requests, 1u);

    Saved too_early = saved;
    // One second further back makes the gap 301, and the request is refused without being counted.
    auto refused = count_media_request(too_early, 999'699);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kCheckClockBeforeGenerating);
    EXPECT_EQ(too_early.requests, 0u);

    // A full count on an earlier day restarts on the new day.
    Saved full = saved;
    full.requests = 20;
    // 1,000,100 is still in day 11, which ends at 1,036,800, so the limit of 20 applies. A refusal
    // must leave the record as it was, including the mark, even though this time is later than it.
    Saved same_day = full;
    auto limited = count_media_request(same_day, 1'000'100);
    ASSERT_FALSE(limited);
    EXPECT_EQ(limited.error(), kDailyLimitReached);
    EXPECT_EQ(same_day.requests, 20u);
    EXPECT_EQ(same_day.high_water, 1'000'000u);
    // Two days on is 1,172,800, which falls in day 13. The old count of 20 no longer matters: the
    // request becomes the first of the new day, and day and mark move with it.
    EXPECT_TRUE(count_media_request(full, 2 * 86400 + 1'000'000));
    EXPECT_EQ(full.day, (2 * 86400 + 1'000'000) / 86400);
    EXPECT_EQ(full.requests, 1u);
    EXPECT_EQ(full.high_water, 2 * 86400 + 1'000'000u);

    // The slack saturates instead of wrapping at the top of the range.
    Saved top = saved;
    top.high_water = std::numeric_limits<std::uint64_t>::max();
    // This time is only 10 seconds behind the mark and must pass. In 64 bits, adding 300 to it
    // would wrap round to 289, which would look far too early.
    EXPECT_TRUE(count_media_request(top, std::numeric_limits<std::uint64_t>::max() - 10));
}

TEST(MediaResponse, ContentTypeAndStatusSentences) {
    // Parameters after the semicolon are cut off, while letter case and a leading space are kept.
    // A control character makes the whole value count as absent, giving the same empty string as
    // an empty header.
    EXPECT_EQ(content_type_of("audio/MPEG; charset=x"), "audio/MPEG");
    EXPECT_EQ(content_type_of(" application/json"), " application/json");
    EXPECT_EQ(content_type_of("audio/mpeg\x01"), "");
    EXPECT_EQ(content_type_of(""), "");
    // Status 500 gets the general sentence with its number filled in, while 429 has a sentence of
    // its own.
    EXPECT_EQ(status_sentence(500),
              "ElevenLabs returned HTTP 500. A failed generation may still consume credits; check your account before "
              "retrying.");
    EXPECT_EQ(status_sentence(429), kRateLimited);
}

TEST_F(MediaFixture, NotConfiguredUntilSavedAndKeyIsTrimmedAndSealed) {
    auto first = call("zantro_elevenlabs_status");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, kDefaultStatus);

    // The repeated "music" is deliberate: the policy comes back as it was sent, duplicates
    // included.
    auto saved = save("  sk_secret_key_123  ", policy({"music", "music"}, 3, 100));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ((*saved)["configured"], true);
    EXPECT_EQ((*saved)["policy"]["enabled"], Json({"music", "music"}));
    EXPECT_EQ((*saved)["requestsToday"], 0);
    // Saving asks the server about the account exactly once, and with the trimmed key, so the key
    // that was checked is the key that is stored.
    const auto requests = m_fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/v1/user");
    EXPECT_EQ(header_of(requests[0], "xi-api-key"), "sk_secret_key_123");

    // The file is private, sealed, and nothing else is left in the folder.
    const fs::path file = data_folder() / "media-elevenlabs.dpapi";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Searches every regular file under the root, not just the settings file, so a plain copy of
    // the key or a leftover temporary file anywhere below it is found.
    for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
        if (!entry.is_regular_file()) continue;
        auto bytes = platform::read_regular_file(entry.path(), 64 << 20);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()).find("sk_secret_key_123"), std::string::npos)
            << entry.path();
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp"));
    }
    // Loading has two layers: the read can fail, or it can succeed and find no record. Both are
    // checked before the record is used.
    auto loaded = load_media_settings(m_app);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ((*loaded)->key, "sk_secret_key_123");
    // A save stamps the record with the current time, so later counting already has a mark to
    // compare the clock with.
    EXPECT_EQ((*loaded)->high_water, kNoon);
    EXPECT_EQ((*loaded)->day, kNoon / 86400);
}

TEST_F(MediaFixture, RejectedKeyIsNeverStoredAndOldRecordStays) {
    ASSERT_TRUE(save("first_key", policy(Json::array(), 5, 10)));
    // The server's answer repeats the key. The error below must equal the fixed sentence, which
    // shows that nothing from this body reaches the caller.
    m_fake.answer("/v1/user", FakeResponse{401, "{\"detail\":\"bad key second_key\"}"});
    auto rejected = save("second_key", policy({"music"}, 9, 9));
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.error(), kRejectedKey);
    auto loaded = load_media_settings(m_app);
    ASSERT_TRUE(loaded && *loaded);
    // The key and the policy stand or fall together: after the refusal the old limit of 5 is still
    // there, not the 9 sent with the bad key.
    EXPECT_EQ((*loaded)->key, "first_key");
    EXPECT_EQ((*loaded)->policy.max_requests_per_day, 5u);
}

TEST_F(MediaFixture, KeyChoiceAndFormErrors) {
    struct Case {
        Json api_key;
        std::string error;
    };
    // No file yet.
    for (const Case& c : std::vector<Case>{{nullptr, std::string(kEnterKey)},
                                           {"   ", std::string(kEnterKey)},
                                           {std::string(513, 'a'), std::string(kEnterValidKey)},
                                           {"two words", std::string(kEnterValidKey)},
                                           {"caf\xc3\xa9", std::string(kEnterValidKey)}}) {
        auto reply = save(c.api_key);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), c.error) << c.api_key;
    }
    auto untested = call("zantro_elevenlabs_test", Json{{"apiKey", nullptr}});
    ASSERT_FALSE(untested);
    EXPECT_EQ(untested.error(), kSaveKeyFirst);
    // All the refusals above happen locally: no request went out and no file was created.
    EXPECT_TRUE(m_fake.requests().empty());
    EXPECT_FALSE(fs::exists(data_folder() / "media-elevenlabs.dpapi"));

    // 512 bytes are a key.
    ASSERT_TRUE(save(std::string(512, 'k')));
    // A null key asks for the stored key to be tested.
    auto tested = call("zantro_elevenlabs_test", Json{{"apiKey", nullptr}});
    ASSERT_TRUE(tested) << tested.error();
    EXPECT_EQ(*tested, Json({{"ok", true}}));
    // Saving again without a key keeps the stored one.
    ASSERT_TRUE(save(nullptr, policy(Json::array(), 7, 7)));
    // The kept key is sent to the server again even when only the policy changes.
    EXPECT_EQ(header_of(m_fake.requests().back(), "xi-api-key"), std::string(512, 'k'));
}

TEST_F(MediaFixture, DisconnectKeepsLimitsAndTodaysCount) {
    // Without a record, disconnecting succeeds with a null reply and does not create a file.
    auto none = call("zantro_elevenlabs_disconnect");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->is_null());
    EXPECT_FALSE(fs::exists(data_folder() / "media-elevenlabs.dpapi"));

    ASSERT_TRUE(save("the_key", policy({"music", "dubbing"}, 4, 44)));
    {
        auto loaded = load_media_settings(m_app);
        ASSERT_TRUE(loaded && *loaded);
        // Counts two requests on a copy of the record and stores it, which gives today's count a
        // value of 2 without running any generation.
        Saved record = **loaded;
        ASSERT_TRUE(count_media_request(record, kNoon + 5));
        ASSERT_TRUE(count_media_request(record, kNoon + 6));
        ASSERT_TRUE(store_media_settings(m_app, record));
    }
    ASSERT_TRUE(call("zantro_elevenlabs_disconnect"));
    auto status = call("zantro_elevenlabs_status");
    ASSERT_TRUE(status);
    // Disconnecting clears the key and the enabled list but keeps 4, 44 and the count of 2.
    // Otherwise disconnecting and reconnecting would reset the daily limit.
    EXPECT_EQ(*status, Json({{"configured", false},
                             {"policy", {{"enabled", Json::array()}, {"maxRequestsPerDay", 4}, {"maxTextCharacters", 44}}},
                             {"requestsToday", 2}}));
    // Another day shows nothing counted, without any write.
    set_now(kNoon + 86400);
    EXPECT_EQ((*call("zantro_elevenlabs_status"))["requestsToday"], 0);

    // The record now exists but holds no key, so a null key is answered with a different sentence
    // than in the case where there is no file at all.
    for (const char* name : {"zantro_elevenlabs_test", "zantro_elevenlabs_save"}) {
        Json payload{{"apiKey", nullptr}};
        if (std::string(name) == "zantro_elevenlabs_save") payload["policy"] = policy();
        auto reply = call(name, payload);
        ASSERT_FALSE(reply) << name;
        EXPECT_EQ(reply.error(), kEnterValidKey) << name;
    }
    // A new key reconnects and keeps the count.
    set_now(kNoon + 60);
    auto again = save("new_key");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ((*again)["configured"], true);
    EXPECT_EQ((*again)["requestsToday"], 2);
}

TEST_F(MediaFixture, SaveMovesTheHighWaterMarkUp) {
    ASSERT_TRUE(save("the_key"));
    set_now(kNoon + 1000);
    // No new key and no new policy of interest here: the save alone must move the mark from kNoon
    // to kNoon + 1000.
    ASSERT_TRUE(save(nullptr));
    auto loaded = load_media_settings(m_app);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ((*loaded)->high_water, kNoon + 1000);
    Saved record = **loaded;
    // 1000 - 699 is 301 seconds behind the new mark, one more than the slack allows. Measured
    // against the old mark, the same time would have passed.
    auto refused = count_media_request(record, kNoon + 699);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kCheckClockBeforeGenerating);
}

TEST_F(MediaFixture, BrokenOrForeignRecordIsReportedAndLeftAlone) {
    const fs::path file = data_folder() / "media-elevenlabs.dpapi";
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the size read next covers the
    // whole text.
    std::ofstream(file) << "not sealed by this user";
    const auto before = fs::file_size(file);
    for (const char* name : {"zantro_elevenlabs_status", "zantro_elevenlabs_disconnect"}) {
        auto reply = call(name);
        ASSERT_FALSE(reply) << name;
        EXPECT_FALSE(reply.error().empty());
    }
    // Even a save with a new key must not replace a record that cannot be opened, since that would
    // discard its limits and count. The unchanged size shows that the file was left in place.
    auto save_reply = save("a_key");
    ASSERT_FALSE(save_reply);
    EXPECT_EQ(fs::file_size(file), before);
}

TEST_F(MediaFixture, ResponseCheckSentences) {
    // An empty error marks an answer that must be accepted.
    struct Case {
        FakeResponse response;
        std::string error;
    };
    const std::string other_prefix = "ElevenLabs returned HTTP ";
    const std::string other_suffix =
        ". A failed generation may still consume credits; check your account before retrying.";
    std::vector<Case> cases;
    cases.push_back({FakeResponse{403, ""}, std::string(kDenied)});
    cases.push_back({FakeResponse{429, ""}, std::string(kRateLimited)});
    // An error body far above the cap is never read.
    cases.push_back({FakeResponse{500, std::string(40u << 20, 'e')}, other_prefix + "500" + other_suffix});
    // The redirect points back at the fake server, so following it would show up among the
    // recorded requests.
    cases.push_back({FakeResponse{302, "", {{"Location", m_fake.base_url() + "/v1/elsewhere"}}}, other_prefix + "302" + other_suffix});
    cases.push_back({FakeResponse{200, "not json"}, std::string(kInvalidAccount)});
    // An account needs an object with a string user_id. A number, a missing field and an array are
    // refused, but an empty string passes.
    cases.push_back({FakeResponse{200, R"({"user_id":7})"}, std::string(kNoAccount)});
    cases.push_back({FakeResponse{200, R"({"name":"x"})"}, std::string(kNoAccount)});
    cases.push_back({FakeResponse{200, R"(["user_id"])"}, std::string(kNoAccount)});
    cases.push_back({FakeResponse{200, R"({"user_id":""})"}, ""});
    // Exactly 32 MiB is read whole (and is no account); one byte more is refused.
    cases.push_back({FakeResponse{200, std::string(kMaxMediaResponseBytes, 'x')}, std::string(kInvalidAccount)});
    cases.push_back({FakeResponse{200, std::string(kMaxMediaResponseBytes + 1, 'x')}, std::string(kTooLarge)});
    // A chunked answer announces no total length, so the limit has to hold while the bytes arrive
    // rather than by a look at the header.
    FakeResponse chunked{200, std::string(kMaxMediaResponseBytes + 1, 'x')};
    chunked.chunked = true;
    cases.push_back({chunked, std::string(kTooLarge)});
    // An answer that breaks off early is reported as interrupted, and the part that did arrive is
    // not judged as an account.
    FakeResponse cut{200, std::string(100000, 'x')};
    cut.body_pause_at = 1000;
    cut.cut_off = true;
    cases.push_back({cut, std::string(kInterrupted)});
    for (const auto& c : cases) {
        m_fake.answer("/v1/user", c.response);
        auto reply = call("zantro_elevenlabs_test", Json{{"apiKey", "key_1"}});
        if (c.error.empty()) {
            EXPECT_TRUE(reply) << reply.error();
        } else {
            ASSERT_FALSE(reply) << c.response.status;
            EXPECT_EQ(reply.error(), c.error) << c.response.status << " " << c.response.body.size();
        }
    }
    // The redirect was not followed.
    for (const auto& request : m_fake.requests()) EXPECT_EQ(request.target, "/v1/user");

    // Nobody listening: no response at all.
    point_at("http://127.0.0.1:9");
    auto unreachable = call("zantro_elevenlabs_test", Json{{"apiKey", "key_1"}});
    ASSERT_FALSE(unreachable);
    EXPECT_EQ(unreachable.error(), kCannotReach);
}

TEST_F(MediaFixture, StatusAnswersWhileATestIsWaitingForElevenLabs) {
    ASSERT_TRUE(save("the_key"));
    // ElevenLabs answers the test only when this test says so (or after a
    // minute, so that a status call stuck behind the test fails instead of
    // hanging).
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    // Both the watchdog and the test body may release the answer, and a second set_value on the
    // same promise would throw.
    std::once_flag once;
    const auto answer = [&] { std::call_once(once, [&] { release.set_value(); }); };
    // Declared after everything it uses, so it is joined before the future, the flag and the
    // lambda are destroyed. If an assertion leaves the test early, that join lasts until the
    // watchdog's minute is over.
    std::jthread watchdog([&] {
        if (released.wait_for(std::chrono::seconds(60)) != std::future_status::ready) answer();
    });
    m_fake.answer("/v1/user", FakeResponse{.status = 200, .body = R"({"user_id":"u"})", .hold = released});
    // The save above has already made a request, so the wait below looks for growth from this
    // number rather than for a first request.
    const std::size_t asked = m_fake.requests().size();
    auto sink = std::make_shared<zantro::testing::RecordingSink>();
    CommandMessage message = zantro::testing::make_message("zantro_elevenlabs_test", Json{{"apiKey", nullptr}}, sink);
    message.app = std::make_shared<AppHandle>(m_app);
    // Dispatched directly with its own sink, because the reply cannot come until the answer is
    // released further down.
    ASSERT_TRUE(m_dispatcher.dispatch_invoke(message));
    // Waits up to 2000 times 10 ms, about 20 seconds. The status call only proves something once
    // the other command has reached the server.
    for (int i = 0; i < 2000 && m_fake.requests().size() == asked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(m_fake.requests().size(), asked) << "the test is waiting for ElevenLabs";
    auto status = call("zantro_elevenlabs_status");
    ASSERT_TRUE(status);
    // No reply to the first command yet, so the status really was answered while that command was
    // still waiting.
    EXPECT_EQ(sink->replies(), 0);
    answer();
    ASSERT_TRUE(sink->wait(std::chrono::seconds(20)));
    EXPECT_TRUE(sink->resolved());
}

TEST_F(MediaFixture, MalformedPolicyIsRefusedBeforeTheBody) {
    // The policy lacks maxTextCharacters, so the command is refused before the key is sent
    // anywhere.
    auto reply = call("zantro_elevenlabs_save",
                      Json{{"apiKey", "k"}, {"policy", {{"enabled", Json::array()}, {"maxRequestsPerDay", 1}}}});
    ASSERT_FALSE(reply);
    EXPECT_TRUE(m_fake.requests().empty());
    auto out_of_range = save("k", policy(Json::array(), 1001));
    ASSERT_FALSE(out_of_range);
    EXPECT_EQ(out_of_range.error(), kInvalidPolicy);
}

}  // namespace
}  // namespace zantro::media::testing

namespace zantro::media::testing {
namespace {

using fakes::FakeResponse;

TEST_F(MediaFixture, CatalogueProjectsEntriesAndNeverCounts) {
    // The capital V is not a valid resource, yet the answer is about the missing key. The stored
    // key is checked before the resource name, as the same call shows again after saving and after
    // disconnecting.
    auto unconfigured = call("zantro_elevenlabs_read", Json{{"resource", "Voices"}});
    ASSERT_FALSE(unconfigured);
    EXPECT_EQ(unconfigured.error(), "Configure ElevenLabs in Settings → AI API.");

    ASSERT_TRUE(save("the_key"));
    Json models = Json::array();
    // Sends 150 models to show that the list is cut to the first 100. Entry 99 is odd, so its
    // textToSpeech is false, and the unknown secret_extra field must not be passed on.
    for (int i = 0; i < 150; ++i) {
        models.push_back(Json{{"model_id", "m" + std::to_string(i)}, {"name", "Model"}, {"can_do_text_to_speech", i % 2 == 0},
                              {"secret_extra", "x"}});
    }
    m_fake.answer("/v1/models", FakeResponse{200, models.dump(), {{"Content-Type", "application/json"}}});
    auto read_models = call("zantro_elevenlabs_read", Json{{"resource", "models"}});
    ASSERT_TRUE(read_models) << read_models.error();
    ASSERT_EQ((*read_models)["models"].size(), 100u);
    EXPECT_EQ((*read_models)["models"][99], Json({{"modelId", "m99"}, {"name", "Model"}, {"textToSpeech", false}}));

    struct Case {
        std::string body;
        Json expected;  // a reply, or the error text as a string
    };
    // Known fields are copied without checking their type, so the number 5 stays a number. A
    // missing field, or an entry that is not an object, gives nulls instead of an error. Only a
    // wrong outer shape or invalid JSON fails the whole reply.
    const std::vector<Case> cases = {
        {R"({"voices":[{"voice_id":5,"name":"A","extra":1},"odd"]})",
         Json{{"voices", {{{"voiceId", 5}, {"name", "A"}, {"category", nullptr}},
                          {{"voiceId", nullptr}, {"name", nullptr}, {"category", nullptr}}}},
              {"hasMore", nullptr}}},
        {R"({"voices":[],"has_more":true})", Json{{"voices", Json::array()}, {"hasMore", true}}},
        {R"({"voices":{}})", "Invalid voices response."},
        {R"([1])", "Invalid voices response."},
        {"<html>", "Invalid ElevenLabs catalog response."},
    };
    for (const auto& c : cases) {
        m_fake.answer("/v2/voices", FakeResponse{200, c.body});
        auto reply = call("zantro_elevenlabs_read", Json{{"resource", "voices"}});
        if (c.expected.is_string()) {
            ASSERT_FALSE(reply) << c.body;
            EXPECT_EQ(reply.error(), c.expected.get<std::string>());
        } else {
            ASSERT_TRUE(reply) << reply.error();
            EXPECT_EQ(*reply, c.expected);
        }
    }
    EXPECT_EQ(m_fake.requests().back().target, "/v2/voices?page_size=100");
    m_fake.answer("/v1/models", FakeResponse{200, "{}"});
    EXPECT_EQ(call("zantro_elevenlabs_read", Json{{"resource", "models"}}).error(), "Invalid models response.");
    m_fake.answer("/v1/models", FakeResponse{401, ""});
    EXPECT_EQ(call("zantro_elevenlabs_read", Json{{"resource", "models"}}).error(), kRejectedKey);
    EXPECT_EQ(call("zantro_elevenlabs_read", Json{{"resource", "Voices"}}).error(), "Read voices or models.");
    // Reading the catalogue, successfully or not, leaves the daily count untouched.
    EXPECT_EQ((*call("zantro_elevenlabs_status"))["requestsToday"], 0);

    ASSERT_TRUE(call("zantro_elevenlabs_disconnect"));
    EXPECT_EQ(call("zantro_elevenlabs_read", Json{{"resource", "Voices"}}).error(), "Connect ElevenLabs first.");
}

}  // namespace
}  // namespace zantro::media::testing
