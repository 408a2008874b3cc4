// The user's ElevenLabs settings: the API key, the policy (which media
// capabilities tools may use, the daily request limit and the longest text)
// and the day's request counter with a clock high-water mark. All of it lives
// in one sealed file, media-elevenlabs.dpapi, directly in the application data
// folder; every reader and writer holds media_settings_lock(). The key never
// leaves this area: the page learns only whether one is saved. Any thread.
#pragma once

#include "common/command_message.h"
#include "common/poisonable_mutex.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zantro::media {

inline constexpr std::string_view kCredentialFile = "media-elevenlabs.dpapi";

// The capabilities a policy may enable, one per generation operation.
inline constexpr std::array<std::string_view, 7> kCapabilities = {
    "text-to-speech", "speech-to-text", "voice-design", "voice-cloning", "music", "sound-effects", "dubbing"};

inline constexpr std::string_view kInvalidPolicy = "Invalid media permissions or limits.";
inline constexpr std::string_view kDataUnavailable = "Zantro data unavailable.";
inline constexpr std::string_view kCannotCreateStorage = "Cannot create credential storage.";
inline constexpr std::string_view kCannotReadStorage = "Cannot read ElevenLabs credential storage.";
inline constexpr std::string_view kInvalidRecord = "Invalid ElevenLabs credential record.";
inline constexpr std::string_view kCannotEncode = "Cannot encode media settings.";
inline constexpr std::string_view kCannotSave = "Cannot save media settings.";
inline constexpr std::string_view kCannotReplace = "Cannot replace media settings.";
inline constexpr std::string_view kConfigureFirst = "Configure ElevenLabs in Settings → AI API.";
inline constexpr std::string_view kCheckClock = "Check the system clock.";
inline constexpr std::string_view kCheckClockBeforeGenerating = "Check the system clock before generating media.";
inline constexpr std::string_view kDailyLimitReached = "Zantro's daily ElevenLabs request limit has been reached.";
inline constexpr std::string_view kSettingsBusy = "Media settings are busy.";
inline constexpr std::string_view kEnterKey = "Enter an ElevenLabs API key.";
inline constexpr std::string_view kEnterValidKey = "Enter a valid ElevenLabs API key.";
inline constexpr std::string_view kSaveKeyFirst = "Save an ElevenLabs API key first.";

struct Policy {
    std::vector<std::string> enabled;
    std::uint64_t max_requests_per_day = 20;
    std::uint64_t max_text_characters = 5000;
};

struct Saved {
    std::string key;
    Policy policy;
    std::uint64_t day = 0;
    std::uint64_t requests = 0;
    std::uint64_t high_water = 0;
};

// The one process-wide lock over the settings file. A holder that unwinds by
// an exception breaks it; later takers get "Media settings are busy.".
PoisonableMutex& media_settings_lock();

// Strict decoding of a policy object: exactly the three keys, non-negative
// integers. Answers the decoder's reason.
Result<Policy> decode_policy(const nlohmann::json& value);
nlohmann::json policy_json(const Policy& policy);
Status validate_media_policy(const Policy& policy);

Result<std::filesystem::path> resolve_elevenlabs_credential_path(const AppHandle& app);
// The record, or none when the file does not exist.
Result<std::optional<Saved>> load_media_settings(const AppHandle& app);
Status store_media_settings(const AppHandle& app, const Saved& saved);

// Whole seconds since 1970 from the platform clock (which tests replace).
Result<std::uint64_t> current_time_seconds();
// Counts one request into `saved` at `now`; the record is unchanged on failure.
Status count_media_request(Saved& saved, std::uint64_t now);
nlohmann::json build_media_status(const std::optional<Saved>& saved);

// The key form every sent key has: 1 to 512 bytes of 0x21..0x7E.
bool has_key_form(std::string_view key);
std::string_view trim_blanks(std::string_view text);

}  // namespace zantro::media
