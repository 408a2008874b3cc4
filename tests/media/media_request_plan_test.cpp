/*
 * Checks how an operation name and its JSON parameters become a request plan, with no server,
 * files or settings involved. A table feeds plan_media_request one case after another with a text
 * limit of 5000 and compares either the error sentence or the path, body and upload field of the
 * plan. A second test varies the text limit that the caller passes in, to separate it from the
 * fixed cap on prompts.
 */
#include "media/media_request_plan.h"

#include <gtest/gtest.h>

namespace zantro::media {
namespace {

using Json = nlohmann::json;

// A refused case fills only the first three fields. In an accepted case an empty path or body
// means that it is not compared, but an empty upload_field is a real expectation: the plan must
// have no upload.
struct PlanCase {
    std::string operation;
    std::string parameters;  // JSON text, so number spellings stay exact
    std::string expected;    // the error sentence, or "" when the plan is checked below
    std::string path = {};
    std::string body = {};
    std::string upload_field = {};
};

// Repeats a whole string because é takes two bytes in UTF-8, which the single-character
// constructor of std::string cannot repeat.
std::string repeat(std::string_view unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
}

TEST(MediaRequestPlan, EveryKindWithItsDefaultsAndRefusals) {
    // 5000 characters but 10,000 bytes. It passes the limit of 5000, and with one x added it
    // fails, so the limit counts characters and not bytes.
    const std::string t5000 = repeat("é", 5000);
    // Blank text is refused, even with the wide space U+3000, yet the spaces around hi are sent as
    // given. An empty modelId for speech is passed on, while null for a transcript selects
    // scribe_v2. A music duration outside the range is refused, but one that is not a non-negative
    // integer, such as "5000", -1 or 1e4, falls back to 30000. A dubbing result ignores the
    // fileBoxPath of 7 because it needs no file.
    const std::vector<PlanCase> cases = {
        {"text-to-speech", R"({"text":" hi ","voiceId":"v_1-A"})", "", "/v1/text-to-speech/v_1-A?output_format=mp3_44100_128",
         R"({"model_id":"eleven_multilingual_v2","text":" hi "})"},
        {"text-to-speech", R"({"text":"hi","voiceId":"v","modelId":""})", "", "/v1/text-to-speech/v?output_format=mp3_44100_128",
         R"({"model_id":"","text":"hi"})"},
        {"text-to-speech", R"({"text":"hi","voiceId":"v","modelId":")" + repeat("m", 101) + R"("})", "Invalid model ID."},
        {"text-to-speech", R"({"text":"hi","voiceId":"a b"})", "Invalid media identifier."},
        {"text-to-speech", R"({"text":"hi","voiceId":"a/b"})", "Invalid media identifier."},
        {"text-to-speech", R"({"text":"hi","voiceId":")" + repeat("a", 101) + R"("})", "Invalid voiceId length."},
        {"text-to-speech", R"({"text":")" + t5000 + R"(","voiceId":"v"})", ""},
        {"text-to-speech", R"({"text":")" + t5000 + R"(x","voiceId":"v"})", "Invalid text length."},
        {"text-to-speech", R"({"text":"   \u3000","voiceId":"v"})", "Invalid text length."},
        {"text-to-speech", R"({"text":"","voiceId":"v"})", "Invalid text length."},
        {"text-to-speech", R"({"text":5,"voiceId":"v"})", "Missing text."},
        {"text-to-speech", R"({"text":"hi","voiceId":"v","speed":1})", "Unsupported media parameter."},
        {"text-to-speech", R"(["text"])", "Media parameters must be an object."},
        {"Text-To-Speech", R"({})", "Unsupported ElevenLabs media operation."},
        {"speech-to-text", R"({"fileBoxPath":"a/clip.mp3","modelId":null})", "", "/v1/speech-to-text",
         R"({"model_id":"scribe_v2"})", "file"},
        {"speech-to-text", R"({"fileBoxPath":"clip.mp3","modelId":"scribe_v3"})", "Choose scribe_v1 or scribe_v2."},
        {"speech-to-text", R"({"modelId":"scribe_v1"})", "Missing fileBoxPath."},
        {"voice-design", R"({"description":"A calm and deep narrator"})", "", "/v1/text-to-voice/design",
         R"({"auto_generate_text":true,"voice_description":"A calm and deep narrator"})"},
        {"voice-design", R"({"description":"A calm and deep narrator","text":")" + repeat("s", 99) + R"("})",
         "Voice preview text requires at least 100 characters."},
        {"voice-design", R"({"description":"A calm and deep narrator","text":")" + repeat("s", 100) + R"("})", "",
         "/v1/text-to-voice/design",
         R"({"auto_generate_text":false,"text":")" + repeat("s", 100) + R"(","voice_description":"A calm and deep narrator"})"},
        {"voice-design", R"({"description":")" + repeat("d", 19) + R"("})", "Voice description requires at least 20 characters."},
        {"voice-design", R"({"description":"A calm and deep narrator","action":"keep"})", "Voice design action must be preview or save."},
        {"voice-design", R"({"description":"A calm and deep narrator","action":"save","name":"Nora","generatedVoiceId":"g1"})", "",
         "/v1/text-to-voice", R"({"generated_voice_id":"g1","voice_description":"A calm and deep narrator","voice_name":"Nora"})"},
        {"voice-cloning", R"({"name":"Me","fileBoxPath":"me.wav"})", "", "/v1/voices/add", R"({"name":"Me"})", "files"},
        {"music", R"({"prompt":"jazz","durationMs":3000})", "", "/v1/music?output_format=mp3_44100_128",
         R"({"music_length_ms":3000,"prompt":"jazz"})"},
        {"music", R"({"prompt":"jazz","durationMs":120000})", ""},
        {"music", R"({"prompt":"jazz","durationMs":2999})", "Music duration must be 3–120 seconds."},
        {"music", R"({"prompt":"jazz","durationMs":120001})", "Music duration must be 3–120 seconds."},
        {"music", R"({"prompt":"jazz","durationMs":"5000"})", "", "/v1/music?output_format=mp3_44100_128",
         R"({"music_length_ms":30000,"prompt":"jazz"})"},
        {"music", R"({"prompt":"jazz","durationMs":-1})", "", "", R"({"music_length_ms":30000,"prompt":"jazz"})"},
        {"music", R"({"prompt":"jazz","durationMs":1e4})", "", "", R"({"music_length_ms":30000,"prompt":"jazz"})"},
        {"music", R"({"prompt":")" + repeat("p", 4101) + R"("})", "Invalid prompt length."},
        {"sound-effects", R"({"text":"rain"})", "", "/v1/sound-generation?output_format=mp3_44100_128",
         R"({"duration_seconds":5.0,"text":"rain"})"},
        {"sound-effects", R"({"text":"rain","durationSeconds":0.5})", ""},
        {"sound-effects", R"({"text":"rain","durationSeconds":30})", ""},
        {"sound-effects", R"({"text":"rain","durationSeconds":0.4})", "Sound duration must be 0.5–30 seconds."},
        {"sound-effects", R"({"text":"rain","durationSeconds":31})", "Sound duration must be 0.5–30 seconds."},
        {"dubbing", R"({"fileBoxPath":"talk.mp4","targetLanguage":"es"})", "", "/v1/dubbing/project",
         R"({"target_language":"es"})", "file"},
        {"dubbing", R"({"fileBoxPath":"talk.mp4","targetLanguage":")" + repeat("e", 21) + R"("})", "Invalid language code."},
        {"dubbing", R"({"action":"result","projectId":"p1","languageId":"es","fileBoxPath":7})", "",
         "/v1/dubbing/project/p1/language/es", "{}"},
        {"dubbing", R"({"action":"stop"})", "Dubbing action must be start or result."},
    };
    for (const auto& c : cases) {
        // Names the failing case in the output; the cut at 80 bytes keeps the long texts out of
        // it.
        SCOPED_TRACE(c.operation + " " + c.parameters.substr(0, 80));
        auto plan = plan_media_request(c.operation, Json::parse(c.parameters), 5000);
        if (!c.expected.empty()) {
            ASSERT_FALSE(plan);
            EXPECT_EQ(plan.error(), c.expected);
            // A refused case has no plan, so the checks below must not run.
            continue;
        }
        ASSERT_TRUE(plan) << plan.error();
        if (!c.path.empty()) {
            EXPECT_EQ(plan->path, c.path);
        }
        if (!c.body.empty()) {
            // Compares the text and not the Json values, because nlohmann::json treats 5 and 5.0
            // as equal and the spelling would go unchecked.
            EXPECT_EQ(plan->body.dump(), c.body);
        }
        EXPECT_EQ(plan->upload.has_value(), !c.upload_field.empty());
        if (plan->upload) {
            EXPECT_EQ(plan->upload->field, c.upload_field);
        }
        // Derived from the operation alone, so it also holds for the cases that give no path.
        EXPECT_EQ(plan->audio_result,
                  c.operation == "text-to-speech" || c.operation == "music" || c.operation == "sound-effects");
        // The final slash makes the difference: starting a dub uses /v1/dubbing/project and is not
        // a result, while /v1/dubbing/project/p1/language/es is one.
        EXPECT_EQ(plan->dubbing_result, c.path.starts_with("/v1/dubbing/project/"));
    }
}

// The smaller of the two limits applies. With 10000 allowed, 4100 characters pass and 4101 fail at
// the fixed cap; with 50 allowed, 50 pass and 51 fail.
TEST(MediaRequestPlan, PromptLimitFollowsThePolicyBelowItsOwnCap) {
    EXPECT_TRUE(plan_media_request("music", Json{{"prompt", std::string(4100, 'p')}}, 10000));
    EXPECT_FALSE(plan_media_request("music", Json{{"prompt", std::string(4101, 'p')}}, 10000));
    EXPECT_TRUE(plan_media_request("music", Json{{"prompt", std::string(50, 'p')}}, 50));
    EXPECT_EQ(plan_media_request("music", Json{{"prompt", std::string(51, 'p')}}, 50).error(), "Invalid prompt length.");
}

}  // namespace
}  // namespace zantro::media
