/*
 * Works out per-user folders from environment variables alone, read afresh on each call, without
 * looking at the disk.
 */
#include "platform/data_folders.h"

#include "config/app_identity.h"

#include <cstdlib>

namespace zantro::platform {
namespace {

// XDG rule: the variable when it names an absolute folder, else HOME joined
// with the fallback.
Result<std::filesystem::path> xdg_root(const char* variable, const char* fallback) {
    // Unset, empty and relative values all fall through to HOME; "/data" is returned as it stands,
    // without the fallback.
    if (const char* value = std::getenv(variable); value && value[0] == '/') {
        return std::filesystem::path(value);
    }
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        // The fallback must stay relative, because joining an absolute path would discard HOME:
        // "/home/u" with ".config" gives "/home/u/.config".
        return std::filesystem::path(home) / fallback;
    }
    return make_error(std::string(kUnknownPath));
}

}  // namespace

Result<std::filesystem::path> user_data_root() { return xdg_root("XDG_DATA_HOME", ".local/share"); }
Result<std::filesystem::path> user_config_root() { return xdg_root("XDG_CONFIG_HOME", ".config"); }
Result<std::filesystem::path> user_cache_root() { return xdg_root("XDG_CACHE_HOME", ".cache"); }

Result<std::filesystem::path> app_data_folder() {
    auto root = user_data_root();
    if (!root) return std::move(root).take_error();
    return *root / config::kIdentifier;
}

}  // namespace zantro::platform
