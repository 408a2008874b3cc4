/*
 * Answers the app's ElevenLabs commands: account status, save, disconnect, key test and catalog
 * reading, with generation passed on to run_elevenlabs_operation. The handlers share one stored
 * record of key, policy and request count, and load or store it under media_settings_lock. They
 * release that lock before talking to ElevenLabs, so what was loaded earlier may be out of date
 * afterwards; save therefore loads again before it writes. register_media_commands ties the
 * handlers to their command names.
 */
#include "media/media_commands.h"

#include "media/elevenlabs_client.h"
#include "media/media_generate.h"
#include "media/media_settings.h"

#include "common/json_decode.h"

#include <algorithm>

namespace zantro::media {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kConnectFirst = "Connect ElevenLabs first.";
constexpr std::string_view kReadVoicesOrModels = "Read voices or models.";
constexpr std::string_view kInvalidCatalog = "Invalid ElevenLabs catalog response.";
constexpr std::string_view kInvalidVoices = "Invalid voices response.";
constexpr std::string_view kInvalidModels = "Invalid models response.";

Result<Json> fail(std::string_view text) { return make_error(std::string(text)); }

// Loads the record under the lock and lets go of the lock before answering,
// so no network exchange ever runs while it is held.
Result<std::optional<Saved>> load_locked(const AppHandle& app) {
    // The guard lives until the result is built, so the load runs wholly under the lock. The
    // caller gets a snapshot that another command may change at once.
    auto guard = media_settings_lock().lock();
    if (!guard) return std::move(guard).take_error();
    return load_media_settings(app);
}

// The trimmed key when `api_key` holds a non-blank text.
std::optional<std::string> typed_key(const std::optional<std::string>& api_key) {
    if (!api_key) return std::nullopt;
    const std::string_view trimmed = trim_blanks(*api_key);
    // A key of blanks counts as not typed, so save and test fall back to the stored key instead of
    // refusing it.
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

Result<Json> status(const app::CommandArgs&, const AppHandle& app) {
    auto guard = media_settings_lock().lock();
    if (!guard) return std::move(guard).take_error();
    // No record yet is not an error: the empty optional goes on to build_media_status.
    auto saved = load_media_settings(app);
    if (!saved) return std::move(saved).take_error();
    return build_media_status(*saved);
}

// Goes over the record twice. The first load only finds a key to test and lets go of the lock; the
// second, under a lock held to the end, supplies the counters for the new record.
Result<Json> save(const app::CommandArgs& args, const AppHandle& app) {
    auto policy = decode_policy(args.json("policy"));
    // A policy that cannot be decoded gets one fixed text, while a decoded one that breaks a rule
    // keeps the validator's own.
    if (!policy) return fail(kInvalidPolicy);
    if (auto valid = validate_media_policy(*policy); !valid) return std::move(valid).take_error();

    auto first = load_locked(app);
    if (!first) return std::move(first).take_error();
    std::string key;
    // A typed key wins over the stored one. With none typed, the stored key is tested again and
    // saved with the new policy.
    if (auto typed = typed_key(args.optional_text("apiKey"))) {
        key = std::move(*typed);
    } else if (*first) {
        key = (*first)->key;
    } else {
        return fail(kEnterKey);
    }
    if (!has_key_form(key)) return fail(kEnterValidKey);
    // A key ElevenLabs refuses is never written; the old record stays.
    if (auto tested = test_elevenlabs_account(key); !tested) return std::move(tested).take_error();

    // The second load picks up any request counted while the test ran.
    auto guard = media_settings_lock().lock();
    if (!guard) return std::move(guard).take_error();
    // Load and store must be one step under this guard, or a request counted between them would be
    // overwritten with the older number.
    auto second = load_media_settings(app);
    if (!second) return std::move(second).take_error();
    auto now = current_time_seconds();
    if (!now) return fail(kCheckClock);
    Saved record;
    record.key = std::move(key);
    record.policy = std::move(*policy);
    // Saving again keeps the day and its count, so a new key or policy does not set the count back
    // to 0.
    if (*second) {
        record.day = (*second)->day;
        record.requests = (*second)->requests;
        // The larger value is kept so that the mark cannot fall when the clock is set back: a
        // stored 1000 with a now of 900 stays 1000.
        record.high_water = std::max((*second)->high_water, *now);
    } else {
        // Whole days of 86400 seconds, the rest dropped: 200000 gives day 2.
        record.day = *now / 86400;
        record.requests = 0;
        record.high_water = *now;
    }
    if (auto stored = store_media_settings(app, record); !stored) return std::move(stored).take_error();
    return build_media_status(record);
}

Result<Json> disconnect(const app::CommandArgs&, const AppHandle& app) {
    auto guard = media_settings_lock().lock();
    if (!guard) return std::move(guard).take_error();
    auto saved = load_media_settings(app);
    if (!saved) return std::move(saved).take_error();
    // Without a record nothing is written. The answer is null either way, so disconnecting twice
    // does no harm.
    if (!*saved) return Json(nullptr);
    Saved record = std::move(**saved);
    // The record is emptied, not deleted. Day, count and high_water survive, so a later save
    // carries on from them, and the empty key is what connected_key takes as disconnected.
    record.key.clear();
    record.policy.enabled.clear();
    if (auto stored = store_media_settings(app, record); !stored) return std::move(stored).take_error();
    return Json(nullptr);
}

// Stores nothing: a typed key is tried without replacing the saved one, and the request count is
// not touched.
Result<Json> test(const app::CommandArgs& args, const AppHandle& app) {
    std::string key;
    if (auto typed = typed_key(args.optional_text("apiKey"))) {
        key = std::move(*typed);
    } else {
        auto saved = load_locked(app);
        if (!saved) return std::move(saved).take_error();
        if (!*saved) return fail(kSaveKeyFirst);
        key = (*saved)->key;
    }
    if (!has_key_form(key)) return fail(kEnterValidKey);
    if (auto tested = test_elevenlabs_account(key); !tested) return std::move(tested).take_error();
    return Json{{"ok", true}};
}

// The saved key of a connected account, read under the lock; the wording of
// a missing or disconnected account is the caller's.
Result<std::string> connected_key(const AppHandle& app, std::string_view not_configured,
                                  std::string_view disconnected) {
    auto saved = load_locked(app);
    if (!saved) return std::move(saved).take_error();
    // No record means that nothing was ever saved, an empty key that disconnect cleared it. The
    // record is tested first because the key can only be reached through it.
    if (!*saved) return make_error(std::string(not_configured));
    if ((*saved)->key.empty()) return make_error(std::string(disconnected));
    return std::move((*saved)->key);
}

// A member copied as the provider sent it; null when the entry lacks it.
Json copied(const Json& entry, const char* member) {
    // An entry that is no object, such as a number in the list, gives null for each member, so one
    // odd entry does not fail the whole catalog. The member's type is not checked.
    if (!entry.is_object()) return nullptr;
    const auto found = entry.find(member);
    return found == entry.end() ? Json(nullptr) : *found;
}

// Equals the page_size asked for voices. The models address carries no such limit, so there the
// loop alone holds the list to 100.
constexpr std::size_t kMaxCatalogEntries = 100;

Result<Json> read(const app::CommandArgs& args, const AppHandle& app) {
    // The account is checked before the resource, so a disconnected user is told to connect even
    // when the resource name is wrong.
    auto key = connected_key(app, kConfigureFirst, kConnectFirst);
    if (!key) return std::move(key).take_error();
    const std::string& resource = args.text("resource");
    const bool voices = resource == "voices";
    if (!voices && resource != "models") return fail(kReadVoicesOrModels);

    auto base = elevenlabs_base_url();
    if (!base) return fail(kCannotCreateConnection);
    http::Request request;
    request.url = *base + (voices ? "/v2/voices?page_size=100" : "/v1/models");
    auto reply = elevenlabs_exchange(std::move(request), *key);
    if (!reply) return make_error(reply.error().text);
    auto parsed = decode::parse(reply->body);
    if (!parsed) return fail(kInvalidCatalog);

    if (voices) {
        // Points into parsed, which lives until the return, so the list is not copied. It stays
        // null when the body is no object or "voices" is missing or no array, and the three cases
        // share one text.
        const Json* list = nullptr;
        if (parsed->is_object()) {
            const auto found = parsed->find("voices");
            if (found != parsed->end() && found->is_array()) list = &*found;
        }
        if (list == nullptr) return fail(kInvalidVoices);
        Json projected = Json::array();
        for (std::size_t i = 0; i < list->size() && i < kMaxCatalogEntries; ++i) {
            const Json& entry = (*list)[i];
            projected.push_back(Json{{"voiceId", copied(entry, "voice_id")},
                                     {"name", copied(entry, "name")},
                                     {"category", copied(entry, "category")}});
        }
        // has_more is passed on as sent and is null when the reply lacks it.
        return Json{{"voices", std::move(projected)}, {"hasMore", copied(*parsed, "has_more")}};
    }
    // Unlike voices, the models reply is a bare array at the top level, so there is no member to
    // look up.
    if (!parsed->is_array()) return fail(kInvalidModels);
    Json projected = Json::array();
    // Of 130 entries the first 100 are returned, in the order received.
    for (std::size_t i = 0; i < parsed->size() && i < kMaxCatalogEntries; ++i) {
        const Json& entry = (*parsed)[i];
        projected.push_back(Json{{"modelId", copied(entry, "model_id")},
                                 {"name", copied(entry, "name")},
                                 {"textToSpeech", copied(entry, "can_do_text_to_speech")}});
    }
    return Json{{"models", std::move(projected)}};
}

}  // namespace

void register_media_commands(app::CommandRegistry& registry) {
    // Decodes only to learn whether the value is a policy and drops the result; save decodes the
    // argument again for its own use.
    registry.add_record_type("Policy", [](const Json& value) -> Status {
        auto policy = decode_policy(value);
        if (!policy) return std::move(policy).take_error();
        return {};
    });
    registry.add_body("zantro_elevenlabs_status", status);
    registry.add_body("zantro_elevenlabs_save", save);
    registry.add_body("zantro_elevenlabs_disconnect", disconnect);
    registry.add_body("zantro_elevenlabs_test", test);
    registry.add_body("zantro_elevenlabs_read", read);
    // Wrapped in a lambda because run_elevenlabs_operation takes the operation name and its input,
    // not the whole argument set as the handlers above do.
    registry.add_body("zantro_elevenlabs_generate", [](const app::CommandArgs& args, const AppHandle& app) {
        return run_elevenlabs_operation(app, args.text("operation"), args.json("input"));
    });
}

}  // namespace zantro::media
