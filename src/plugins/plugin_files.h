// The plug-in package folder: `Plugins` under the application data folder,
// with the subfolders `Built` (local builder output) and `Installed` (trusted
// packages the page installed). The back end only places files there; it
// never opens, lists, checks or deletes a package: the page checks digests,
// members and manifests. Error texts are the fixed sentences below or the
// system's "<message> (os error <code>)".
#pragma once

#include "common/command_message.h"
#include "common/poisonable_mutex.h"
#include "common/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace zantro::plugins {

inline constexpr std::string_view kInvalidArchiveName = "Invalid plugin archive name.";
inline constexpr std::string_view kArchiveTextTooLong = "Plugin archive exceeds its limit.";
inline constexpr std::string_view kInvalidArchiveBytes = "Invalid plugin archive bytes.";
inline constexpr std::string_view kArchiveSize = "Plugin files must be between 1 byte and 4 MB.";
inline constexpr std::string_view kFolderIsLink = "Plugin folder must not be a symbolic link.";
inline constexpr std::string_view kSubfolderIsLink = "Plugin subfolder must not be a symbolic link.";
inline constexpr std::string_view kArchiveIsLink = "Plugin archive must not be a symbolic link.";
inline constexpr std::string_view kPoisonedSaveLock = "poisoned lock: another task failed inside";

inline constexpr std::string_view kPackageExtension = ".zantroplugin";
// A package file is at most this large; the page enforces the same bound.
inline constexpr std::size_t kMaxPackageBytes = 4 * 1024 * 1024;
// Base64 of kMaxPackageBytes; longer text is refused before it is decoded.
inline constexpr std::size_t kMaxPackageText = 6'291'456;

// "Built" or "Installed", exactly; the subfolder's name.
bool is_plugin_kind(std::string_view kind);
// 1 to 100 of a-z 0-9 . _ -, not starting with "." and without "..".
bool is_package_id(std::string_view id);

// Resolves `Plugins`, creating it and its parents, and refuses a link there.
// Any thread.
Result<std::filesystem::path> plugins_root(const AppHandle& app);

// Resolves (creates) `Plugins` and, when open is true, hands it to the
// desktop's file manager. Replies with the folder's path. Any thread.
Result<std::string> open_plugin_folder(const AppHandle& app, bool open);

struct PluginFileRecord {
    std::string path;
    std::string folder;
};

// Writes one package under Plugins/<kind>/<id>.zantroplugin from its base64
// text, unless the file already holds exactly these bytes. Serialised by one
// process-wide lock. Any thread.
Result<PluginFileRecord> save_plugin_file(const AppHandle& app, std::string_view kind, std::string_view id,
                                          std::string_view content);

// The process-wide lock that every save holds for its whole run. A save that
// unwinds while holding it poisons it: later saves fail with
// kPoisonedSaveLock. Any thread.
Result<PoisonableMutex::Guard> lock_plugin_saves();

}  // namespace zantro::plugins
