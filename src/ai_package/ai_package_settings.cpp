/*
 * Loads, checks and saves the package settings as one sealed JSON record. Reading goes from file
 * bytes through unprotect and JSON parsing to the strict decoder, and falls back to defaults when
 * no file is found. Saving decodes and validates the request, fills in a stored password if none
 * was sent, seals the record and replaces the file by way of a temporary one. Both command bodies
 * hold the settings lock throughout their file work and answer a view without the password.
 */
#include "ai_package/ai_package_settings.h"

#include "app/protect_secret.h"
#include "common/atomic_file.h"
#include "common/endpoints.h"
#include "common/json_decode.h"
#include "common/whatwg_url.h"
#include "platform/data_folders.h"
#include "platform/whole_file.h"

#include <filesystem>
#include <system_error>

namespace zantro::ai_package {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr std::string_view kSettingsFile = "settings.bin";
constexpr std::string_view kSettingsTemporary = "settings.tmp";
// Addresses longer than this are refused even when they parse.
constexpr std::size_t kMaxServiceUrlBytes = 2048;
// A sealed settings file is never near this; anything larger is not ours.
constexpr std::size_t kMaxSettingsFileBytes = 32768;
constexpr std::size_t kMaxRpcUserBytes = 256;
constexpr std::size_t kMaxRpcPasswordBytes = 4096;

constexpr std::string_view kDefaultRpcUrl = "http://127.0.0.1:8332/";
constexpr std::string_view kInscribePath = "/api/inscribe/";

constexpr std::string_view kCannotRead = "Cannot read Zantro AI settings.";
constexpr std::string_view kInvalidSettings = "Invalid Zantro AI settings.";
constexpr std::string_view kCannotDecode = "Cannot decode Zantro AI settings.";
constexpr std::string_view kInvalidCredentials = "Invalid RPC credentials.";
constexpr std::string_view kInvalidPath = "Invalid settings path.";
constexpr std::string_view kCannotCreate = "Cannot create settings storage.";
constexpr std::string_view kCannotWrite = "Cannot write settings.";
constexpr std::string_view kCannotSave = "Cannot save settings.";

// Only builds the path and creates nothing, so a read leaves the disk untouched;
// save_package_settings makes the folder itself.
Result<fs::path> settings_path(const AppHandle& app) {
    if (!app.app_data_folder) return make_error(std::string(kStorageUnavailable));
    auto folder = app.app_data_folder();
    if (!folder) return make_error(std::string(kStorageUnavailable));
    return *folder / platform::kAiPackageFolder / kSettingsFile;
}

// Members in the stored order: rpcUrl, rpcUser, rpcPassword, inscriptionUrl.
std::string stored_text(const PackageSettings& settings) {
    // ordered_json keeps insertion order, where plain Json would sort the keys. A missing password
    // is stored as null, which stays distinct from an empty one.
    nlohmann::ordered_json record;
    record["rpcUrl"] = settings.rpc_url;
    record["rpcUser"] = settings.rpc_user;
    record["rpcPassword"] = settings.rpc_password ? Json(*settings.rpc_password) : Json(nullptr);
    record["inscriptionUrl"] = settings.inscription_url;
    return record.dump();
}

// A missing and an empty password both show as rpcPasswordSaved false.
Json public_view(const PackageSettings& settings) {
    return Json{{"rpcUrl", settings.rpc_url},
                {"rpcUser", settings.rpc_user},
                {"inscriptionUrl", settings.inscription_url},
                {"rpcPasswordSaved", settings.rpc_password.has_value() && !settings.rpc_password->empty()}};
}

}  // namespace

Status check_service_url(std::string_view text, AllowedSchemes allowed) {
    auto url = url::parse(text);
    if (!url) return make_error(std::string(kEnterCompleteUrl));
    const bool scheme_ok =
        url->scheme == "https" || (url->scheme == "http" && allowed == AllowedSchemes::http_and_https);
    if (text.size() > kMaxServiceUrlBytes || !scheme_ok || !url->host || url->host->empty() ||
        !url->username.empty() || !url->password.empty() || url->query || url->fragment) {
        return make_error(std::string(kInvalidServiceUrl));
    }
    return {};
}

Result<PackageSettings> decode_package_settings(const Json& value) {
    decode::ObjectReader r(value, "struct Settings");
    PackageSettings settings{
        .rpc_url = r.text("rpcUrl"),
        .rpc_user = r.text("rpcUser"),
        .rpc_password = r.optional_text("rpcPassword"),
        .inscription_url = r.text("inscriptionUrl"),
    };
    // The reader holds any error from the reads above, so one check afterwards covers missing,
    // mistyped and unknown members before the settings are used.
    r.deny_unknown_fields({"rpcUrl", "rpcUser", "rpcPassword", "inscriptionUrl"});
    if (!r.ok()) return make_error(r.error());
    return settings;
}

PackageSettings default_package_settings() {
    auto base = endpoints::base_url(endpoints::kInscriptions);
    std::string origin = base ? *base : std::string(endpoints::default_base_url(endpoints::kInscriptions));
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    return PackageSettings{
        .rpc_url = std::string(kDefaultRpcUrl),
        .rpc_user = "",
        .rpc_password = std::nullopt,
        .inscription_url = origin + std::string(kInscribePath),
    };
}

PoisonableMutex& package_settings_lock() {
    static PoisonableMutex lock("Settings are busy.");
    return lock;
}

// Does not take the lock itself, because save_package_settings calls it while already holding it.
Result<PackageSettings> read_package_settings(const AppHandle& app) {
    auto path = settings_path(app);
    if (!path) return std::move(path).take_error();
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as present and goes on to
    // the read instead of yielding the defaults.
    if (!fs::exists(fs::symlink_status(*path, error))) return default_package_settings();
    auto sealed = platform::read_regular_file_classified(*path, kMaxSettingsFileBytes);
    if (!sealed) {
        if (sealed.error().failure == platform::FileReadFailure::too_large) {
            return make_error(std::string(kInvalidSettings));
        }
        return make_error(std::string(kCannotRead));
    }
    auto plain = app::protect_secret(*sealed, app::SecretDirection::unprotect);
    if (!plain) return std::move(plain).take_error();
    // The view borrows the bytes in plain, which must stay alive during the parse. Bad JSON, a
    // repeated key and a wrong shape all end in the same sentence, without the decoder's reason.
    auto parsed = decode::parse(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()),
                                {.reject_duplicate_keys = true});
    if (!parsed) return make_error(std::string(kCannotDecode));
    auto settings = decode_package_settings(*parsed);
    if (!settings) return make_error(std::string(kCannotDecode));
    return settings;
}

// Carries the password in clear, unlike public_view, so its result must not be used as a command's
// answer.
Json package_settings_config(const PackageSettings& settings) {
    return Json{{"rpcUrl", settings.rpc_url},
                {"rpcUser", settings.rpc_user},
                {"rpcPassword", settings.rpc_password ? Json(*settings.rpc_password) : Json(nullptr)},
                {"inscriptionUrl", settings.inscription_url}};
}

Result<Json> package_settings_view(const AppHandle& app) {
    auto guard = package_settings_lock().lock();
    if (!guard) return std::move(guard).take_error();
    auto settings = read_package_settings(app);
    if (!settings) return std::move(settings).take_error();
    return public_view(*settings);
}

Result<Json> save_package_settings(const AppHandle& app, const Json& value) {
    // Decoding needs no shared state, so a malformed request fails before waiting for the lock.
    auto decoded = decode_package_settings(value);
    if (!decoded) return std::move(decoded).take_error();
    PackageSettings settings = std::move(*decoded);

    // Held to the end, so no other save can slip in between reading the stored password and
    // replacing the file, or write the shared temporary name at the same time.
    auto guard = package_settings_lock().lock();
    if (!guard) return std::move(guard).take_error();
    // The default RPC address is plain http, so http has to pass here; the inscription address
    // must be https.
    if (auto checked = check_service_url(settings.rpc_url, AllowedSchemes::http_and_https); !checked) {
        return std::move(checked).take_error();
    }
    if (auto checked = check_service_url(settings.inscription_url, AllowedSchemes::https_only); !checked) {
        return std::move(checked).take_error();
    }
    // In a user:password pair the first colon ends the name: user "a:b" with password "c" would
    // read as user "a" with password "b:c".
    if (settings.rpc_user.size() > kMaxRpcUserBytes ||
        settings.rpc_user.find_first_of("\n\r:") != std::string::npos) {
        return make_error(std::string(kInvalidCredentials));
    }
    // Views never return the password, so null means keep the stored one, while an empty string
    // replaces it. Only this branch reads the old file: if that fails, the save fails too, whereas
    // a request carrying a password can overwrite a file that no longer decodes.
    if (!settings.rpc_password) {
        auto stored = read_package_settings(app);
        if (!stored) return std::move(stored).take_error();
        settings.rpc_password = stored->rpc_password;
    } else if (settings.rpc_password->size() > kMaxRpcPasswordBytes) {
        return make_error(std::string(kInvalidCredentials));
    }

    const std::string text = stored_text(settings);
    auto sealed = app::protect_secret(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), app::SecretDirection::protect);
    if (!sealed) return std::move(sealed).take_error();
    // The read path unprotects at most the secret limit; a sealed record past
    // it would be saved but never read back, so it is refused here instead.
    if (sealed->size() > app::kMaxSecretBytes) return make_error(std::string(app::kInvalidSecretSize));

    auto path = settings_path(app);
    if (!path) return std::move(path).take_error();
    // The temporary file goes in the same folder as the target, since a rename cannot cross file
    // systems.
    const fs::path folder = path->parent_path();
    if (folder.empty()) return make_error(std::string(kInvalidPath));
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return make_error(std::string(kCannotCreate));
    const fs::path temporary = folder / kSettingsTemporary;
    // Mode 0600 limits the file to its owner. settings.bin is not touched until this write has
    // succeeded, so a failure here leaves the previous settings in place.
    if (!files::write_synced_file(temporary, *sealed, 0600)) return make_error(std::string(kCannotWrite));
    if (!files::replace_file(temporary, *path)) return make_error(std::string(kCannotSave));
    // settings now includes a password carried over from the old file, so rpcPasswordSaved is
    // right even when the request sent null.
    return public_view(settings);
}

}  // namespace zantro::ai_package
