/*
 * Runs one ElevenLabs operation in two phases. Under the settings lock it loads the saved record,
 * checks that the operation is enabled, plans the request, reads the upload if there is one, and
 * stores the raised count; only a copy of the key, the plan and the body leave that block. The
 * exchange then runs without the lock, and the plan's flags and path choose how the reply is
 * turned into JSON. Audio ends up in the File Box, and the caller gets its path, type and size
 * instead of the bytes.
 */
#include "media/media_generate.h"

#include "common/base64.h"
#include "common/http_client.h"
#include "common/json_decode.h"
#include "files_box/files_box_store.h"
#include "media/elevenlabs_client.h"
#include "media/media_request_plan.h"
#include "media/media_settings.h"
#include "media/media_upload.h"
#include "platform/uuid.h"

#include <algorithm>

namespace zantro::media {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kEnableFirst = "Enable this ElevenLabs capability in Settings → AI API first.";
constexpr std::string_view kRequestInterrupted = "ElevenLabs request interrupted. Check provider history before retrying.";
constexpr std::string_view kUnexpectedAudio = "Unexpected ElevenLabs audio format.";
constexpr std::string_view kInvalidResponse = "Invalid ElevenLabs response.";
constexpr std::string_view kResultTooLarge = "Media result exceeds the tool response limit. Check provider history.";

Result<Json> generate_fail(std::string_view text) { return make_error(std::string(text)); }

// Strips the hyphens, so the usual 36-character UUID text becomes 32 characters for use inside a
// file name.
std::string compact_uuid() {
    std::string id = platform::new_uuid_v4();
    id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
    return id;
}

// Returns a copy, or null when the value is not an object or lacks the member. Because a
// non-object gives null, calls can be nested: a reply without "outputs" still yields null for
// "lossless_audio" instead of throwing.
Json member_or_null(const Json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(name);
    return found == object.end() ? Json(nullptr) : *found;
}

// Measures the serialized text, not the number of members: 100,000 bytes pass and 100,001 are
// refused. The request has already been made and counted by then, hence the hint to check the
// provider history.
Result<Json> limited(Json reply) {
    if (reply.dump().size() > kMaxJsonResultBytes) return generate_fail(kResultTooLarge);
    return reply;
}

// Replaces each preview's base64 audio with the File Box record from save_generated_audio, keeping
// the entry's other members. The size limit is applied only at the end, when the audio is out of
// the reply, so it measures what the caller receives.
Result<Json> voice_previews(const AppHandle& app, Json reply) {
    if (!reply.is_object() || !reply.contains("previews") || !reply["previews"].is_array()) {
        return generate_fail("Missing voice previews.");
    }
    Json& previews = reply["previews"];
    // Only the first five previews are kept, which bounds how many files one reply can create:
    // eight previews become five, three stay three.
    if (previews.size() > 5) previews.erase(previews.begin() + 5, previews.end());
    // Files saved before a later preview fails stay in the File Box.
    for (Json& entry : previews) {
        if (!entry.is_object()) return generate_fail("Invalid voice preview.");
        const auto audio = entry.find("audio_base_64");
        if (audio == entry.end() || !audio->is_string()) return generate_fail("Missing voice preview audio.");
        // The decoded bytes have to exist before the next line erases the member, because the
        // audio iterator and the string it refers to die with it.
        auto bytes = base64::decode(audio->get_ref<const std::string&>());
        entry.erase("audio_base_64");
        if (!bytes) return generate_fail("Invalid preview audio.");
        auto saved = save_generated_audio(app, *bytes);
        if (!saved) return saved;
        entry["audio"] = std::move(*saved);
    }
    return limited(std::move(reply));
}

// A dub that is not completed is a normal answer, not an error: the caller gets the status and any
// error member and can ask again. Only a completed one goes on to the download, where a missing or
// unsuitable output address is a failure.
Result<Json> dubbing_result(const AppHandle& app, const Json& reply) {
    const Json status = member_or_null(reply, "status");
    if (!status.is_string() || status.get<std::string>() != "completed") {
        return Json{{"projectId", member_or_null(reply, "project_id")},
                    {"languageId", member_or_null(reply, "language_id")},
                    {"status", status},
                    {"error", member_or_null(reply, "error")}};
    }
    const Json address = member_or_null(member_or_null(reply, "outputs"), "lossless_audio");
    if (!address.is_string()) return generate_fail("Dubbing output is not available yet.");
    // This reference points into the local address value, which therefore has to stay alive until
    // the request has its own copy.
    const std::string& url = address.get_ref<const std::string&>();
    if (!http::parse_url(url)) return generate_fail("Invalid dubbing output URL.");
    if (!is_dubbing_output_address(url)) {
        return generate_fail("Unsupported dubbing output host. Download the result from your ElevenLabs dashboard.");
    }
    // The storage address is signed in its query: no key goes with it.
    http::Request request;
    request.url = url;
    // The empty second argument stands where run_elevenlabs_operation passes the API key.
    auto download = elevenlabs_exchange(std::move(request), {});
    if (!download) {
        if (download.error().no_response) {
            return generate_fail("Cannot download completed dub. The project is retained in ElevenLabs.");
        }
        return make_error(download.error().text);
    }
    // The file extension follows the reply's content type, since the dub may arrive as MP3, WAV or
    // FLAC. A type outside this list is refused before anything is stored.
    std::string extension;
    const std::string& type = download->content_type;
    if (type == "audio/mpeg") extension = "mp3";
    else if (type == "audio/wav" || type == "audio/x-wav") extension = "wav";
    else if (type == "audio/flac" || type == "audio/x-flac") extension = "flac";
    else return generate_fail("Unsupported dubbed audio format.");
    // A view over the downloaded body, which must outlive it. The size reported below is this raw
    // count, not the longer base64 text handed to the File Box.
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(download->body.data()), download->body.size());
    auto stored = files_box::files_box_store_file(app, "", "elevenlabs-dub-" + compact_uuid() + "." + extension,
                                                  base64::encode(bytes));
    if (!stored) return std::move(stored).take_error();
    return Json{{"status", "completed"},
                {"fileBoxPath", *stored},
                {"mime", type},
                {"bytes", bytes.size()},
                {"projectId", member_or_null(reply, "project_id")},
                {"languageId", member_or_null(reply, "language_id")}};
}

}  // namespace

bool is_dubbing_output_address(std::string_view url) {
    // Only https://storage.googleapis.com/eleven-dubbing/...: no user, no
    // password, no port; the query is the storage signature and not checked.
    constexpr std::string_view prefix = "https://";
    if (!url.starts_with(prefix)) return false;
    const std::string_view rest = url.substr(prefix.size());
    // The authority ends at the first slash, question mark or hash. For the expected host that is
    // position 22, leaving the bare host name; a port such as :443 or a user part would stay in
    // the authority and fail the exact comparison.
    const std::size_t end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, end);
    if (authority != kDubbingStorageHost) return false;
    // With no delimiter there is no path, and substr(npos) on the next line would throw.
    if (end == std::string_view::npos) return false;
    return rest.substr(end).starts_with("/eleven-dubbing/");
}

// The name and type are fixed as MP3 because the plans that set audio_result ask for mp3_44100_128
// in their path.
Result<Json> save_generated_audio(const AppHandle& app, std::span<const std::uint8_t> bytes) {
    auto stored = files_box::files_box_store_file(app, "", "elevenlabs-" + compact_uuid() + ".mp3", base64::encode(bytes));
    if (!stored) return std::move(stored).take_error();
    return Json{{"fileBoxPath", *stored}, {"mime", "audio/mpeg"}, {"bytes", bytes.size()}};
}

// Every operation takes this route, so fetching a dubbing result also needs the capability enabled
// and counts towards the daily limit. Failures up to and including the settings store end the call
// before anything is sent.
Result<Json> run_elevenlabs_operation(const AppHandle& app, std::string_view operation, const Json& parameters) {
    std::string key;
    MediaRequestPlan plan;
    std::string body;
    {
        // Held from loading to storing, so two calls cannot both read the same count and each
        // write back the same raised value.
        auto guard = media_settings_lock().lock();
        if (!guard) return std::move(guard).take_error();
        auto loaded = load_media_settings(app);
        if (!loaded) return std::move(loaded).take_error();
        // The outer result reports a failed load, while an empty optional inside it means that no
        // credential file exists yet.
        if (!*loaded) return generate_fail(kConfigureFirst);
        Saved saved = std::move(**loaded);
        const auto& enabled = saved.policy.enabled;
        if (saved.key.empty() || std::find(enabled.begin(), enabled.end(), operation) == enabled.end()) {
            return generate_fail(kEnableFirst);
        }
        auto planned = plan_media_request(operation, parameters, saved.policy.max_text_characters);
        if (!planned) return std::move(planned).take_error();
        plan = std::move(*planned);
        if (plan.upload) {
            auto upload = attach_media_upload(app, plan.body, plan.upload->file_box_path, plan.upload->field);
            if (!upload) return std::move(upload).take_error();
            body = std::move(upload->body);
            // The upload supplies its own content type, which replaces the plan's default of
            // application/json for the multipart body.
            plan.content_type = std::move(upload->content_type);
        } else if (!plan.dubbing_result) {
            // nlohmann's dump throws on a string that is not valid UTF-8; the exception becomes an
            // ordinary error here.
            try {
                body = plan.body.dump();
            } catch (const Json::exception&) {
                return generate_fail("Invalid media input.");
            }
        }
        // Counted and stored before anything is sent: a failed or cut-off
        // request still counts, since ElevenLabs may have done the work.
        auto now = current_time_seconds();
        if (!now) return std::move(now).take_error();
        if (auto counted = count_media_request(saved, *now); !counted) return std::move(counted).take_error();
        if (auto stored = store_media_settings(app, saved); !stored) return std::move(stored).take_error();
        // The key is moved out only after the store, which still needs it inside the saved record.
        key = std::move(saved.key);
    }

    // The guard ended with the block above, so a slow exchange does not keep other users of the
    // settings waiting.
    auto base = elevenlabs_base_url();
    if (!base) return generate_fail(kCannotCreateConnection);
    http::Request request;
    request.url = *base + plan.path;
    if (!plan.dubbing_result) {
        request.method = "POST";
        request.headers.emplace_back("Content-Type", plan.content_type);
        request.body = std::move(body);
    }
    auto reply = elevenlabs_exchange(std::move(request), key);
    if (!reply) {
        // Without a response it is unknown whether the work was done, so the text advises checking
        // the history first. Other errors already carry their own text.
        if (reply.error().no_response) return generate_fail(kRequestInterrupted);
        return make_error(reply.error().text);
    }
    if (plan.audio_result) {
        const std::string& type = reply->content_type;
        if (type != "audio/mpeg" && type != "audio/mp3" && type != "application/octet-stream") {
            return generate_fail(kUnexpectedAudio);
        }
        return save_generated_audio(app, std::span(reinterpret_cast<const std::uint8_t*>(reply->body.data()),
                                                   reply->body.size()));
    }
    auto parsed = decode::parse(reply->body);
    if (!parsed) return generate_fail(kInvalidResponse);
    if (plan.dubbing_result) return dubbing_result(app, *parsed);
    // This must stay equal to the path voice_design sets for a preview; if they differ, the reply
    // goes to limited with its base64 audio still inside.
    if (plan.path == "/v1/text-to-voice/design") return voice_previews(app, std::move(*parsed));
    return limited(std::move(*parsed));
}

}  // namespace zantro::media
