/*
 * Turns a JSON object of named keys into a file of separately sealed strings and back. Both
 * directions locate the file through keys_path and hold names to is_key_name, so the saver writes
 * no name that the loader would refuse. Loading is all or nothing: one bad entry fails the call.
 * Saving seals the complete new set in memory before it touches the file, so an error on the way
 * leaves the old set in place.
 */
#include "wallet_import/chain_api_keys.h"

#include "app/protect_secret.h"
#include "common/atomic_file.h"
#include "common/base64.h"
#include "common/json_write.h"
#include "platform/whole_file.h"

#include <filesystem>
#include <string>

namespace zantro::wallet_import {
namespace {

constexpr std::string_view kUnreadable = "Stored chain API keys are unreadable";

// The name "evmApiKeys.base" passes; "evm_keys" fails on its underscore and an empty name on its
// length.
bool is_key_name(std::string_view name) {
    if (name.empty() || name.size() > kMaxChainApiKeyName) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Creates the folder when it is missing, on loads as well as saves, so that a later write finds
// its directory.
Result<std::filesystem::path> keys_path(const AppHandle& app) {
    if (!app.app_data_folder) return make_error("unknown path");
    auto folder = app.app_data_folder();
    if (!folder) return std::move(folder).take_error();
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error) return make_error("Cannot create local data directory: " + error.message());
    return *folder / kChainApiKeysFile;
}

}  // namespace

Result<nlohmann::json> load_chain_api_keys(const AppHandle& app) {
    auto path = keys_path(app);
    if (!path) return std::move(path).take_error();
    std::error_code error;
    if (!std::filesystem::exists(*path, error)) return nlohmann::json::object();
    auto bytes = platform::read_regular_file(*path, kMaxChainApiKeysFileBytes);
    if (!bytes) return make_error(std::string(kUnreadable));
    // With exceptions off, malformed text becomes a discarded value, which is_object refuses along
    // with arrays and plain values.
    const auto stored = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, /*allow_exceptions=*/false);
    if (!stored.is_object()) return make_error(std::string(kUnreadable));
    nlohmann::json keys = nlohmann::json::object();
    for (const auto& [name, sealed_text] : stored.items()) {
        if (!is_key_name(name) || !sealed_text.is_string()) return make_error(std::string(kUnreadable));
        auto sealed = base64::decode(sealed_text.get_ref<const std::string&>());
        if (!sealed) return make_error(std::string(kUnreadable));
        auto plain = app::protect_secret(*sealed, app::SecretDirection::unprotect);
        // Passed on with its own text, unlike the checks around it, which answer kUnreadable.
        if (!plain) return std::move(plain).take_error();
        std::string key(plain->begin(), plain->end());
        if (!json_write::is_valid_utf8(key)) return make_error(std::string(kUnreadable));
        keys[name] = std::move(key);
    }
    return keys;
}

Status save_chain_api_keys(const AppHandle& app, const nlohmann::json& keys) {
    if (!keys.is_object()) return make_error("Invalid chain API key name");
    // Counted before empty values are dropped: 65 names are refused even when one of them is
    // empty.
    if (keys.size() > kMaxChainApiKeys) return make_error("Too many chain API keys");
    nlohmann::json stored = nlohmann::json::object();
    for (const auto& [name, value] : keys.items()) {
        if (!is_key_name(name) || !value.is_string()) return make_error("Invalid chain API key name");
        const std::string& key = value.get_ref<const std::string&>();
        // An empty value removes a key, since the file is replaced by this set alone.
        if (key.empty()) continue;
        if (key.size() > app::kMaxSecretBytes) return make_error("Chain API key is too long");
        auto sealed = app::protect_secret(
            std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()), app::SecretDirection::protect);
        if (!sealed) return std::move(sealed).take_error();
        stored[name] = base64::encode(*sealed);
    }
    auto path = keys_path(app);
    if (!path) return std::move(path).take_error();
    if (auto written = files::write_file_atomically(*path, stored.dump()); !written) {
        return make_error("Cannot store encrypted key: " + written.error());
    }
    return {};
}

}  // namespace zantro::wallet_import
