/*
 * Keeps the key, the policy and the request counter together in one protected credential file.
 * Loading unprotects, parses, decodes and validates the record; storing encodes and protects it,
 * then replaces the file through a temporary one. The functions that load, count and store do not
 * take media_settings_lock themselves, so a caller that changes the record must hold it across the
 * whole sequence. Counting changes only the record in memory and lasts only once it is stored.
 */
#include "media/media_settings.h"

#include "app/protect_secret.h"
#include "common/atomic_file.h"
#include "common/json_decode.h"
#include "platform/clock.h"
#include "platform/uuid.h"
#include "platform/whole_file.h"

#include <algorithm>
#include <limits>

#include <unistd.h>

namespace zantro::media {
namespace {

using Json = nlohmann::json;

// Dividing seconds by this gives the day number used for the counter: 172799 is day 1 and 172800
// is day 2. Days therefore change at fixed multiples and do not follow the local time zone.
constexpr std::uint64_t kSecondsPerDay = 86400;
// A clock that went back by up to this much (an NTP correction) still counts.
constexpr std::uint64_t kClockSlackSeconds = 300;
constexpr std::size_t kMaxKeyBytes = 512;

// Returns a view that owns nothing, so the text has to outlive it.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads all fields and tests the reader once at the end. The field names must match those written
// by saved_json, or a stored file can no longer be loaded.
Result<Saved> decode_saved(const Json& value) {
    decode::ObjectReader reader(value, "struct Saved");
    Saved saved;
    saved.key = reader.text("key");
    saved.policy = reader.required<Policy>("policy", decode_policy);
    saved.day = reader.u64("day");
    saved.requests = reader.u64("requests");
    saved.high_water = reader.u64("highWater");
    if (!reader.ok()) return make_error(reader.error());
    return saved;
}

Json saved_json(const Saved& saved) {
    Json json = Json::object();
    json["key"] = saved.key;
    json["policy"] = policy_json(saved.policy);
    json["day"] = saved.day;
    json["requests"] = saved.requests;
    json["highWater"] = saved.high_water;
    return json;
}

}  // namespace

// The local static is created once, on first use, even when threads race to it, so the whole
// process shares one lock.
PoisonableMutex& media_settings_lock() {
    static PoisonableMutex lock{std::string(kSettingsBusy)};
    return lock;
}

// Checks names and kinds only; the ranges are left to validate_media_policy. Unlike decode_saved,
// it asks the reader to refuse unknown fields.
Result<Policy> decode_policy(const Json& value) {
    decode::ObjectReader reader(value, "struct Policy");
    reader.deny_unknown_fields({"enabled", "maxRequestsPerDay", "maxTextCharacters"});
    Policy policy;
    policy.enabled = reader.text_list("enabled");
    policy.max_requests_per_day = reader.u64("maxRequestsPerDay");
    policy.max_text_characters = reader.u64("maxTextCharacters");
    if (!reader.ok()) return make_error(reader.error());
    return policy;
}

Json policy_json(const Policy& policy) {
    // nlohmann keeps object keys sorted, which is also the order written here.
    Json json = Json::object();
    json["enabled"] = policy.enabled;
    json["maxRequestsPerDay"] = policy.max_requests_per_day;
    json["maxTextCharacters"] = policy.max_text_characters;
    return json;
}

// Both numeric ranges include their ends: 1 to 1000 requests a day and 1 to 10000 characters. An
// empty list of capabilities is valid and simply enables nothing.
Status validate_media_policy(const Policy& policy) {
    if (policy.enabled.size() > kCapabilities.size()) return make_error(std::string(kInvalidPolicy));
    for (const auto& entry : policy.enabled) {
        if (std::find(kCapabilities.begin(), kCapabilities.end(), entry) == kCapabilities.end()) {
            return make_error(std::string(kInvalidPolicy));
        }
    }
    if (policy.max_requests_per_day < 1 || policy.max_requests_per_day > 1000 || policy.max_text_characters < 1 ||
        policy.max_text_characters > 10000) {
        return make_error(std::string(kInvalidPolicy));
    }
    return {};
}

// Creates the data folder if needed, so even a mere load can make it. An existing folder is not an
// error.
Result<std::filesystem::path> resolve_elevenlabs_credential_path(const AppHandle& app) {
    if (!app.app_data_folder) return make_error(std::string(kDataUnavailable));
    auto folder = app.app_data_folder();
    if (!folder) return make_error(std::string(kDataUnavailable));
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error) return make_error(std::string(kCannotCreateStorage));
    return *folder / kCredentialFile;
}

// Separates three outcomes: an error, an empty optional when no file exists, and a validated
// record. Only the missing file means "not configured"; a damaged one is reported as an error.
Result<std::optional<Saved>> load_media_settings(const AppHandle& app) {
    auto path = resolve_elevenlabs_credential_path(app);
    if (!path) return std::move(path).take_error();
    std::error_code error;
    // The link itself is examined, not its target, so a link to a missing file is not mistaken for
    // an absent credential file.
    const auto status = std::filesystem::symlink_status(*path, error);
    // Tested before the error code, which may also be set when the file is simply missing.
    if (status.type() == std::filesystem::file_type::not_found) return std::optional<Saved>{};
    if (error) return make_error(std::string(kCannotReadStorage));
    // One byte past the secret limit tells an oversized file, which the
    // unprotect step refuses with its own size text.
    auto sealed = platform::read_regular_file_classified(*path, app::kMaxSecretBytes + 1);
    if (!sealed) {
        if (sealed.error().failure == platform::FileReadFailure::too_large) {
            return make_error(std::string(app::kInvalidSecretSize));
        }
        return make_error(std::string(kCannotReadStorage));
    }
    auto plain = app::protect_secret(*sealed, app::SecretDirection::unprotect);
    if (!plain) return std::move(plain).take_error();
    auto parsed = decode::parse(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
    if (!parsed) return make_error(std::string(kInvalidRecord));
    auto saved = decode_saved(*parsed);
    if (!saved) return make_error(std::string(kInvalidRecord));
    // The policy is validated on every load as well, so the planning and counting that follow can
    // rely on its ranges.
    if (auto valid = validate_media_policy(saved->policy); !valid) return std::move(valid).take_error();
    return std::optional<Saved>(std::move(*saved));
}

// Does not validate the policy, whereas loading refuses one out of range, so callers must check a
// new policy before storing it.
Status store_media_settings(const AppHandle& app, const Saved& saved) {
    std::string text;
    try {
        text = saved_json(saved).dump();
    } catch (const Json::exception&) {
        return make_error(std::string(kCannotEncode));
    }
    auto sealed = app::protect_secret(bytes_of(text), app::SecretDirection::protect);
    if (!sealed) return std::move(sealed).take_error();
    auto path = resolve_elevenlabs_credential_path(app);
    if (!path) return std::move(path).take_error();
    // A fresh name each time: a leftover of a failed save is never reused,
    // and the new file is created private (0600).
    const std::filesystem::path temporary = path->parent_path() / (platform::new_uuid_v4() + ".tmp");
    // The complete record is written to the temporary file first, so a failure here leaves the old
    // credential file in place and only the temporary is removed.
    if (auto written = files::write_synced_file(temporary, *sealed, 0600); !written) {
        ::unlink(temporary.c_str());
        return make_error(std::string(kCannotSave));
    }
    if (auto replaced = files::replace_file(temporary, *path); !replaced) {
        ::unlink(temporary.c_str());
        return make_error(std::string(kCannotReplace));
    }
    return {};
}

Result<std::uint64_t> current_time_seconds() {
    auto millis = platform::current_time_millis();
    if (!millis) return make_error(std::string(kCheckClock));
    return *millis / 1000;
}

// Works on a copy and assigns it back only on success, so a refused request leaves the caller's
// record as it was.
Status count_media_request(Saved& saved, std::uint64_t now) {
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Adds the slack without wrapping around at the top of the range. With a high water of 1000, a
    // clock at 700 still passes since 700 + 300 is not below it; at 699 the request is refused.
    const std::uint64_t allowed = now > max - kClockSlackSeconds ? max : now + kClockSlackSeconds;
    if (allowed < saved.high_water) return make_error(std::string(kCheckClockBeforeGenerating));
    Saved counted = saved;
    const std::uint64_t today = now / kSecondsPerDay;
    // A new day starts again from zero, before the limit is tested.
    if (today != counted.day) {
        counted.day = today;
        counted.requests = 0;
    }
    // With a limit of 3, a stored count of 2 passes and becomes 3; the next request that day is
    // refused.
    if (counted.requests >= counted.policy.max_requests_per_day) {
        return make_error(std::string(kDailyLimitReached));
    }
    counted.requests += 1;
    // Taking the maximum keeps the mark from moving back when the clock is slightly behind.
    counted.high_water = std::max(counted.high_water, now);
    saved = std::move(counted);
    return {};
}

// Reports whether a key is present, never the key itself. With no saved record it shows the
// default policy.
Json build_media_status(const std::optional<Saved>& saved) {
    Json status = Json::object();
    if (!saved) {
        status["configured"] = false;
        status["policy"] = policy_json(Policy{});
        status["requestsToday"] = 0;
        return status;
    }
    auto now = current_time_seconds();
    const std::uint64_t today = (now ? *now : 0) / kSecondsPerDay;
    status["configured"] = !saved->key.empty();
    status["policy"] = policy_json(saved->policy);
    // A count left from another day is shown as 0 without changing the record; the stored reset
    // happens with the next counted request.
    status["requestsToday"] = saved->day == today ? saved->requests : 0;
    return status;
}

// Accepts 1 to 512 bytes of visible ASCII, so blanks, line breaks and non-ASCII bytes are refused.
bool has_key_form(std::string_view key) {
    if (key.empty() || key.size() > kMaxKeyBytes) return false;
    return std::all_of(key.begin(), key.end(), [](unsigned char c) { return c >= 0x21 && c <= 0x7E; });
}

// Returns a part of the caller's text without copying, so that text must stay alive. Input of
// blanks alone gives an empty view; blanks in the middle are kept.
std::string_view trim_blanks(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace zantro::media
