/*
 * Turns an operation name and its parameters into a MediaRequestPlan. plan_media_request refuses
 * unknown parameter names first and then calls the builder for that operation, which reads each
 * value through the shared helpers and stops at the first error. Required values must be present
 * and valid, while many optional ones fall back to a default when they are missing or of the wrong
 * kind. Lengths of free text are counted in code points, so the limits do not depend on how many
 * bytes a character takes.
 */
#include "media/media_request_plan.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace zantro::media {
namespace {

using Json = nlohmann::json;

// The code points of a UTF-8 text (the JSON parser has already refused
// invalid UTF-8).
std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length. For é, stored as C3 A9, the length is 2: C3 &
        // 1F is 3, shifted left by six gives 192, and adding A9 & 3F, which is 41, makes 233, or
        // U+00E9.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        // The second condition stops at the end of the text, so a sequence cut short is not read
        // past its last byte.
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

// Covers white space beyond ASCII, such as the no-break space U+00A0 and the ideographic space
// U+3000, so a text made only of these counts as blank in read_text.
bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Runs before a builder touches the parameters. The object check is what lets the builders call
// find on them directly, and the name check turns a misspelled optional parameter into an error
// instead of a silent default.
Status check_parameters(const Json& parameters, std::initializer_list<std::string_view> allowed) {
    if (!parameters.is_object()) return make_error("Media parameters must be an object.");
    for (const auto& [key, value] : parameters.items()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            return make_error("Unsupported media parameter.");
        }
    }
    return {};
}

// The text exactly as given: a JSON string, not blank, within `limit`
// code points (white space at the ends counts and is kept).
Result<std::string> read_text(const Json& parameters, const std::string& key, std::uint64_t limit) {
    const auto found = parameters.find(key);
    if (found == parameters.end() || !found->is_string()) return make_error("Missing " + key + ".");
    const std::string& text = found->get_ref<const std::string&>();
    const auto points = code_points(text);
    // all_of is true for an empty range, so an empty string fails here along with a blank one. The
    // limit itself is allowed: with a limit of 100, 100 code points pass and 101 do not.
    if (std::all_of(points.begin(), points.end(), is_unicode_space) || points.size() > limit) {
        return make_error("Invalid " + key + " length.");
    }
    return text;
}

// Accepts ASCII letters, digits, hyphen and underscore only. Some identifiers are joined into a
// request path without escaping, so a slash, question mark or percent sign must not get through;
// "ab/cd" is refused.
Result<std::string> read_identifier(const Json& parameters, const std::string& key) {
    auto text = read_text(parameters, key, 100);
    if (!text) return text;
    const bool plain = std::all_of(text->begin(), text->end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (!plain) return make_error("Invalid media identifier.");
    return text;
}

// Counts in the same unit as read_text, so minimum and maximum lengths agree.
std::size_t length_of(const std::string& text) { return code_points(text).size(); }

// A string member, or none when it is absent or of another kind (which
// takes the default).
std::optional<std::string> string_member(const Json& parameters, const char* key) {
    const auto found = parameters.find(key);
    if (found == parameters.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// Declares the named result in the surrounding scope and leaves the function with its error if the
// read failed; afterwards the value is read as *name. It expands to two statements, so it needs a
// braced block and cannot be the sole body of an if.
#define TRY_READ(name, expression)             \
    auto name = (expression);                  \
    if (!name) return std::move(name).take_error()

// The voice goes into the path, the text and model into the body. Checks run in the order voice,
// model, text, which decides the error reported when several are wrong.
Result<MediaRequestPlan> text_to_speech(const Json& p, std::uint64_t max_text) {
    TRY_READ(voice, read_identifier(p, "voiceId"));
    std::string model = "eleven_multilingual_v2";
    if (auto given = string_member(p, "modelId")) {
        // This limit is in bytes, unlike the code point limits of read_text.
        if (given->size() > 100) return make_error("Invalid model ID.");
        model = std::move(*given);
    }
    MediaRequestPlan plan;
    plan.path = "/v1/text-to-speech/" + *voice + "?output_format=mp3_44100_128";
    TRY_READ(text, read_text(p, "text", max_text));
    plan.body = Json{{"text", *text}, {"model_id", model}};
    plan.audio_result = true;
    return plan;
}

// The body's members become text fields of the multipart form and the File Box file goes into the
// field "file". A model of another JSON kind takes the default, but a string other than the two
// names is an error.
Result<MediaRequestPlan> speech_to_text(const Json& p) {
    std::string model = "scribe_v2";
    if (auto given = string_member(p, "modelId")) {
        if (*given != "scribe_v1" && *given != "scribe_v2") return make_error("Choose scribe_v1 or scribe_v2.");
        model = std::move(*given);
    }
    MediaRequestPlan plan;
    plan.path = "/v1/speech-to-text";
    plan.body = Json{{"model_id", model}};
    TRY_READ(file, read_text(p, "fileBoxPath", 500));
    plan.upload = MediaUpload{*file, "file"};
    return plan;
}

Result<MediaRequestPlan> voice_design(const Json& p, std::uint64_t max_text) {
    // The stricter of the policy and the fixed cap wins: a policy of 10000 gives 1000, a policy of
    // 300 gives 300. The same limit serves the description and the sample text.
    const std::uint64_t limit = std::min<std::uint64_t>(max_text, 1000);
    TRY_READ(description, read_text(p, "description", limit));
    if (length_of(*description) < 20) return make_error("Voice description requires at least 20 characters.");
    std::string action = "preview";
    if (auto given = string_member(p, "action")) {
        if (*given != "preview" && *given != "save") return make_error("Voice design action must be preview or save.");
        action = std::move(*given);
    }
    MediaRequestPlan plan;
    // A preview creates candidate voices; a save needs the generatedVoiceId of one of them along
    // with a name. The description is required for both and has been checked above.
    if (action == "preview") {
        plan.path = "/v1/text-to-voice/design";
        plan.body = Json{{"voice_description", *description}, {"auto_generate_text", true}};
        const auto text = p.find("text");
        // An explicit null counts as absent and leaves text generation to the service. Any other
        // non-string value reaches read_text and is refused there.
        if (text != p.end() && !text->is_null()) {
            // Automatic text has to be switched off when the caller supplies the sample.
            plan.body["auto_generate_text"] = false;
            TRY_READ(sample, read_text(p, "text", limit));
            if (length_of(*sample) < 100) return make_error("Voice preview text requires at least 100 characters.");
            plan.body["text"] = *sample;
        }
        return plan;
    }
    plan.path = "/v1/text-to-voice";
    plan.body = Json{{"voice_description", *description}};
    TRY_READ(name, read_text(p, "name", 100));
    plan.body["voice_name"] = *name;
    TRY_READ(generated, read_identifier(p, "generatedVoiceId"));
    plan.body["generated_voice_id"] = *generated;
    return plan;
}

// The file goes into the form field "files", where speech-to-text and dubbing use "file".
Result<MediaRequestPlan> voice_cloning(const Json& p) {
    MediaRequestPlan plan;
    plan.path = "/v1/voices/add";
    TRY_READ(name, read_text(p, "name", 100));
    plan.body = Json{{"name", *name}};
    TRY_READ(file, read_text(p, "fileBoxPath", 500));
    plan.upload = MediaUpload{*file, "files"};
    return plan;
}

Result<MediaRequestPlan> music(const Json& p, std::uint64_t max_text) {
    std::uint64_t duration = 30000;
    // Only a whole, non-negative number counts; any other kind takes the default.
    const auto given = p.find("durationMs");
    // The unsigned test comes first so that a value above the signed range is never read as int64.
    // 45000 is used as given, while 45000.0, -5 and "45000" all keep the default of 30000.
    const bool whole = given != p.end() && given->is_number_integer() &&
                       (given->is_number_unsigned() || given->get<std::int64_t>() >= 0);
    if (whole) {
        duration = given->get<std::uint64_t>();
        // Applies only to a duration that was given: 2999 is an error, not rounded up to 3000.
        if (duration < 3000 || duration > 120000) return make_error("Music duration must be 3–120 seconds.");
    }
    MediaRequestPlan plan;
    plan.path = "/v1/music?output_format=mp3_44100_128";
    // The prompt is held to 4100 code points even when the policy allows more.
    TRY_READ(prompt, read_text(p, "prompt", std::min<std::uint64_t>(max_text, 4100)));
    plan.body = Json{{"prompt", *prompt}, {"music_length_ms", duration}};
    plan.audio_result = true;
    return plan;
}

Result<MediaRequestPlan> sound_effects(const Json& p, std::uint64_t max_text) {
    double duration = 5.0;
    // Whole and fractional numbers both count, so 7 becomes 7.0; a string such as "7" keeps the
    // default of 5 seconds.
    if (const auto given = p.find("durationSeconds"); given != p.end() && given->is_number()) {
        duration = given->get<double>();
        // The finite test is needed for NaN, which makes both range comparisons false and would
        // otherwise pass.
        if (!std::isfinite(duration) || duration < 0.5 || duration > 30) {
            return make_error("Sound duration must be 0.5–30 seconds.");
        }
    }
    MediaRequestPlan plan;
    plan.path = "/v1/sound-generation?output_format=mp3_44100_128";
    TRY_READ(text, read_text(p, "text", max_text));
    plan.body = Json{{"text", *text}, {"duration_seconds", duration}};
    plan.audio_result = true;
    return plan;
}

// Starting uploads a file and names a target language; fetching a result needs only the project
// and language identifiers, both placed in the path.
Result<MediaRequestPlan> dubbing(const Json& p) {
    std::string action = "start";
    if (auto given = string_member(p, "action")) {
        if (*given != "start" && *given != "result") return make_error("Dubbing action must be start or result.");
        action = std::move(*given);
    }
    MediaRequestPlan plan;
    if (action == "result") {
        TRY_READ(project, read_identifier(p, "projectId"));
        TRY_READ(language, read_identifier(p, "languageId"));
        plan.path = "/v1/dubbing/project/" + *project + "/language/" + *language;
        // Tells run_elevenlabs_operation to send no body and to hand the parsed reply to its own
        // dubbing_result step.
        plan.dubbing_result = true;
        return plan;
    }
    TRY_READ(language, read_identifier(p, "targetLanguage"));
    // read_identifier has already allowed up to 100 characters; this narrows it. Only ASCII
    // remains by now, so bytes and characters are the same count.
    if (language->size() > 20) return make_error("Invalid language code.");
    plan.path = "/v1/dubbing/project";
    plan.body = Json{{"target_language", *language}};
    TRY_READ(file, read_text(p, "fileBoxPath", 500));
    plan.upload = MediaUpload{*file, "file"};
    return plan;
}

#undef TRY_READ

}  // namespace

// Each branch pairs an operation name with the parameters its builder may read, so a new parameter
// has to be added to the list here as well as to the builder. Names are compared exactly, and an
// unknown one falls through to the error at the end.
Result<MediaRequestPlan> plan_media_request(std::string_view operation, const Json& p,
                                            std::uint64_t max_text_characters) {
    Status checked;
    if (operation == "text-to-speech") {
        if (!(checked = check_parameters(p, {"text", "voiceId", "modelId"}))) return std::move(checked).take_error();
        return text_to_speech(p, max_text_characters);
    }
    if (operation == "speech-to-text") {
        if (!(checked = check_parameters(p, {"fileBoxPath", "modelId"}))) return std::move(checked).take_error();
        return speech_to_text(p);
    }
    if (operation == "voice-design") {
        if (!(checked = check_parameters(p, {"action", "description", "text", "name", "generatedVoiceId"}))) {
            return std::move(checked).take_error();
        }
        return voice_design(p, max_text_characters);
    }
    if (operation == "voice-cloning") {
        if (!(checked = check_parameters(p, {"name", "fileBoxPath"}))) return std::move(checked).take_error();
        return voice_cloning(p);
    }
    if (operation == "music") {
        if (!(checked = check_parameters(p, {"prompt", "durationMs"}))) return std::move(checked).take_error();
        return music(p, max_text_characters);
    }
    if (operation == "sound-effects") {
        if (!(checked = check_parameters(p, {"text", "durationSeconds"}))) return std::move(checked).take_error();
        return sound_effects(p, max_text_characters);
    }
    if (operation == "dubbing") {
        if (!(checked = check_parameters(p, {"action", "fileBoxPath", "targetLanguage", "projectId", "languageId"}))) {
            return std::move(checked).take_error();
        }
        return dubbing(p);
    }
    return make_error("Unsupported ElevenLabs media operation.");
}

}  // namespace zantro::media
