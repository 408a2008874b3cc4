// The AI package settings: where the user's Bitcoin Rozi node answers RPC
// calls (and with which credentials) and where the inscription service plans
// inscriptions. One small record, sealed with protect_secret in
// AiPackage1/settings.bin, read by the two settings commands and by every
// Rozi or plan request of the runtime worker. The RPC password leaves the
// back end only inside the worker's request; views carry `rpcPasswordSaved`.
//
// Also owns check_service_url, the address rule the browser policy reuses.
// Any thread; the settings lock serializes every read and write of the file.
#pragma once

#include "common/command_message.h"
#include "common/poisonable_mutex.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace zantro::ai_package {

struct PackageSettings {
    std::string rpc_url;
    std::string rpc_user;
    std::optional<std::string> rpc_password;
    std::string inscription_url;
};

inline constexpr std::string_view kEnterCompleteUrl = "Enter a complete service URL.";
inline constexpr std::string_view kInvalidServiceUrl =
    "Invalid service URL. Put RPC credentials in their separate fields.";
inline constexpr std::string_view kStorageUnavailable = "Zantro storage unavailable.";

enum class AllowedSchemes { http_and_https, https_only };

// A service address: parses as a URL (browsers' rules), at most 2048 bytes,
// http(s) as allowed, has a host, carries no credentials, query or fragment.
// Errors: kEnterCompleteUrl, kInvalidServiceUrl.
Status check_service_url(std::string_view text, AllowedSchemes allowed);

// Strict decoding: all of rpcUrl, rpcUser, inscriptionUrl required, rpcPassword
// optional (null when missing), nothing else. Answers the decoder's reason.
Result<PackageSettings> decode_package_settings(const nlohmann::json& value);

PackageSettings default_package_settings();

// The settings lock ("Settings are busy." once a holder failed).
PoisonableMutex& package_settings_lock();

// The stored settings, or the defaults when there is no file. Hold the lock.
Result<PackageSettings> read_package_settings(const AppHandle& app);

// The whole record as the worker's `config` (keys in ascending order).
nlohmann::json package_settings_config(const PackageSettings& settings);

// The two command bodies: answer the public view.
Result<nlohmann::json> package_settings_view(const AppHandle& app);
Result<nlohmann::json> save_package_settings(const AppHandle& app, const nlohmann::json& value);

}  // namespace zantro::ai_package
