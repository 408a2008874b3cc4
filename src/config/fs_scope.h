// The live file-system scope of the shell's fs plug-in: the resolved global
// scope of "fs" with its folder variables bound to this user's folders, plus
// the paths the user picked in a dialog during this run (memory only). A path
// is usable when an allow entry matches it and no deny entry does; it is
// matched after normalising and resolving the symbolic links of its existing
// part, so neither ".." nor a link can lead out. Refusal text:
// "forbidden path: <path as given>". Thread-safe: the shell's dialogs add
// while fs commands check, on any thread.
#pragma once

#include "common/result.h"
#include "config/resolved_permissions.h"

#include <filesystem>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zantro::config {

// The application's folders that the scope's variables name. An empty path
// is a folder that could not be resolved; patterns using it match nothing.
struct AppFolders {
    std::filesystem::path config;      // $APPCONFIG    = $XDG_CONFIG_HOME/<identifier>
    std::filesystem::path data;        // $APPDATA      = $XDG_DATA_HOME/<identifier>
    std::filesystem::path local_data;  // $APPLOCALDATA = the application data folder (the same folder)
    std::filesystem::path cache;       // $APPCACHE     = $XDG_CACHE_HOME/<identifier>
    std::filesystem::path log;         // $APPLOG       = $APPDATA/logs
};

// From the XDG variables (and HOME) of this process. Any thread.
AppFolders resolve_app_folders();

// What a dialog handed back: a file, or a folder with its direct contents or
// with everything below it.
enum class PickedKind { File, Folder, FolderRecursive };

class FsScope {
public:
    // The global scope of "fs" in `resolved`, bound to `folders`. The secret
    // store's key folder is denied on top, wherever it lies, picked or not.
    FsScope(const ResolvedPermissions& resolved, const AppFolders& folders);

    FsScope(const FsScope&) = delete;
    FsScope& operator=(const FsScope&) = delete;

    // Widens the scope for the rest of this run with a path the user picked.
    void allow_picked(const std::filesystem::path& path, PickedKind kind);

    // The normalised path to use when `path` is in scope; else "forbidden path: <path>".
    Result<std::filesystem::path> resolve(std::string_view path) const;
    Status check(std::string_view path) const;

private:
    struct Pattern {
        std::filesystem::path base;          // a bound, normalised folder
        std::vector<std::string> tail;       // glob segments below it
    };
    struct Picked {
        std::filesystem::path path;
        PickedKind kind;
    };

    static std::vector<Pattern> compile(const std::vector<nlohmann::json>& entries, const AppFolders& folders);
    static bool matches(const Pattern& pattern, const std::filesystem::path& path);

    std::vector<Pattern> m_allow;
    std::vector<Pattern> m_deny;
    std::vector<std::filesystem::path> m_denied_trees;  // each folder and all below it
    mutable std::shared_mutex m_mutex;
    std::vector<Picked> m_picked;  // guarded by m_mutex
};

}  // namespace zantro::config
