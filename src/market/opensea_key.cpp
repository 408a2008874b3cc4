#include "market/opensea_key.h"

#include "app/protect_secret.h"
#include "common/atomic_file.h"
#include "common/json_write.h"
#include "platform/whole_file.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zantro::market {
namespace {

// The form of a key: printable ASCII without the space, within these lengths.
constexpr std::size_t kMinKeyBytes = 8;
constexpr std::size_t kMaxKeyBytes = 512;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

bool has_key_form(std::string_view key) {
    if (key.size() < kMinKeyBytes || key.size() > kMaxKeyBytes) return false;
    for (unsigned char c : key) {
        if (c < 0x21 || c > 0x7E) return false;
    }
    return true;
}

}  // namespace

Result<std::filesystem::path> resolve_opensea_key_path(const AppHandle& app) {
    if (!app.app_data_folder) return make_error("unknown path");
    auto folder = app.app_data_folder();
    if (!folder) return std::move(folder).take_error();
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error) return make_error(std::string(kCannotCreateDataFolder) + error.message());
    return *folder / kOpenSeaKeyFile;
}

Result<std::string> load_opensea_key(const AppHandle& app) {
    auto path = resolve_opensea_key_path(app);
    if (!path) return std::move(path).take_error();
    // One byte past the secret limit is enough to tell an oversized file,
    // which the unprotect step refuses with its own size text.
    auto sealed = platform::read_regular_file(*path, app::kMaxSecretBytes + 1);
    if (!sealed) {
        if (sealed.error().starts_with("file is larger than")) return make_error(std::string(app::kInvalidSecretSize));
        return make_error(std::string(kKeyNotConfigured));
    }
    auto plain = app::protect_secret(*sealed, app::SecretDirection::unprotect);
    if (!plain) return std::move(plain).take_error();
    std::string key(plain->begin(), plain->end());
    if (!json_write::is_valid_utf8(key)) return make_error(std::string(kUndecodableKey));
    return key;
}

bool opensea_key_status(const AppHandle& app) {
    auto path = resolve_opensea_key_path(app);
    if (!path) return false;
    std::error_code error;
    return std::filesystem::exists(*path, error) && !error;
}

Status save_opensea_key(const AppHandle& app, std::string_view key) {
    const std::string_view text = trimmed(key);
    if (!has_key_form(text)) return make_error(std::string(kInvalidKeyFormat));
    auto sealed = app::protect_secret(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), app::SecretDirection::protect);
    if (!sealed) return std::move(sealed).take_error();
    auto path = resolve_opensea_key_path(app);
    if (!path) return std::move(path).take_error();

    // A leftover temporary from a failed save is replaced by a fresh file, so
    // the new one is made private (0600) whatever the old one's mode was; a
    // link standing in its place is removed, never followed.
    const std::filesystem::path temporary = path->parent_path() / kOpenSeaKeyTemporary;
    ::unlink(temporary.c_str());
    if (auto written = files::write_synced_file(temporary, *sealed, 0600); !written) {
        return make_error(std::string(kCannotStoreKey) + written.error());
    }
    // Renaming over the key replaces it in one step: at every moment either
    // the old or the new key is in place.
    if (auto installed = files::replace_file(temporary, *path); !installed) {
        return make_error(std::string(kCannotInstallKey) + installed.error());
    }
    return {};
}

Status delete_opensea_key(const AppHandle& app) {
    auto path = resolve_opensea_key_path(app);
    if (!path) return std::move(path).take_error();
    std::error_code error;
    const auto status = std::filesystem::status(*path, error);
    if (error || !std::filesystem::exists(status)) return {};
    if (::unlink(path->c_str()) != 0) return make_error(std::strerror(errno));
    return {};
}

}  // namespace zantro::market
