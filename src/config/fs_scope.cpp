#include "config/fs_scope.h"

#include "config/app_identity.h"
#include "platform/data_folders.h"
#include "platform/secret_store.h"

#include <array>
#include <mutex>
#include <utility>

namespace zantro::config {
namespace {

namespace fs = std::filesystem;

std::string forbidden(std::string_view path) { return "forbidden path: " + std::string(path); }

// Lexically normal and with the links of its existing part resolved.
std::optional<fs::path> normalise(const fs::path& path) {
    if (path.empty() || !path.is_absolute()) return std::nullopt;
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    if (ec) return std::nullopt;
    out = out.lexically_normal();
    // "/a/b/" and "/a/b" are the same folder.
    if (!out.has_filename() && out != out.root_path()) out = out.parent_path();
    // The links that resolve are gone now; one that is left points nowhere
    // yet, and could point anywhere by the time the path is used.
    fs::path prefix;
    for (const auto& part : out) {
        prefix /= part;
        if (fs::is_symlink(fs::symlink_status(prefix, ec))) return std::nullopt;
    }
    return out;
}

fs::path folder_for(std::string_view variable, const AppFolders& f) {
    if (variable == "$APPCONFIG") return f.config;
    if (variable == "$APPDATA") return f.data;
    if (variable == "$APPLOCALDATA") return f.local_data;
    if (variable == "$APPCACHE") return f.cache;
    if (variable == "$APPLOG") return f.log;
    return {};  // folders the page is never granted are not bound
}

// "**" spans segments: at the end one or more (a folder's contents, not the
// folder itself), elsewhere any number. Other segments match one path segment
// by the label rule ('*' any run, '?' one character).
bool tail_matches(std::span<const std::string> glob, std::span<const std::string> rest) {
    if (glob.empty()) return rest.empty();
    if (glob.front() == "**") {
        if (glob.size() == 1) return !rest.empty();
        for (std::size_t skip = 0; skip <= rest.size(); ++skip) {
            if (tail_matches(glob.subspan(1), rest.subspan(skip))) return true;
        }
        return false;
    }
    if (rest.empty() || !label_matches(glob.front(), rest.front())) return false;
    return tail_matches(glob.subspan(1), rest.subspan(1));
}

// The segments of `path` below `base`, or nothing when it is not at or below it.
std::optional<std::vector<std::string>> below(const fs::path& base, const fs::path& path) {
    auto b = base.begin();
    auto p = path.begin();
    for (; b != base.end(); ++b, ++p) {
        if (p == path.end() || *b != *p) return std::nullopt;
    }
    std::vector<std::string> rest;
    for (; p != path.end(); ++p) rest.push_back(p->string());
    return rest;
}

}  // namespace

AppFolders resolve_app_folders() {
    AppFolders f;
    const fs::path id(kIdentifier);
    if (auto root = platform::user_config_root()) f.config = *root / id;
    if (auto root = platform::user_data_root()) f.data = *root / id;
    if (auto folder = platform::app_data_folder()) f.local_data = *folder;
    if (auto root = platform::user_cache_root()) f.cache = *root / id;
    if (!f.data.empty()) f.log = f.data / "logs";
    return f;
}

std::vector<FsScope::Pattern> FsScope::compile(const std::vector<nlohmann::json>& entries,
                                               const AppFolders& folders) {
    std::vector<Pattern> out;
    for (const auto& entry : entries) {
        const auto path = entry.find("path");
        if (path == entry.end() || !path->is_string()) continue;
        const std::string text = path->get<std::string>();
        const auto slash = text.find('/');
        const fs::path folder = folder_for(std::string_view(text).substr(0, slash), folders);
        const auto base = normalise(folder);
        if (!base) continue;
        Pattern pattern{*base, {}};
        if (slash != std::string::npos) {
            for (const auto& segment : fs::path(text.substr(slash + 1))) {
                if (!segment.empty()) pattern.tail.push_back(segment.string());
            }
        }
        out.push_back(std::move(pattern));
    }
    return out;
}

bool FsScope::matches(const Pattern& pattern, const fs::path& path) {
    const auto rest = below(pattern.base, path);
    return rest && tail_matches(pattern.tail, *rest);
}

FsScope::FsScope(const ResolvedPermissions& resolved, const AppFolders& folders) {
    ScopeEntries entries;
    if (auto global = resolved.global_scopes.find("fs"); global != resolved.global_scopes.end()) {
        entries = global->second;
    }
    m_allow = compile(entries.allow, folders);
    m_deny = compile(entries.deny, folders);
    // The key that seals every stored secret is for the back end alone. Its
    // folder lies outside the configured scope today; denying it here keeps
    // it out whatever a dialog adds or wherever the folder moves.
    if (auto key = platform::secret_key_path()) {
        if (auto folder = normalise(key->parent_path())) m_denied_trees.push_back(*folder);
    }
}

void FsScope::allow_picked(const fs::path& path, PickedKind kind) {
    const auto normal = normalise(path);
    if (!normal) return;
    std::unique_lock lock(m_mutex);
    m_picked.push_back(Picked{*normal, kind});
}

Result<fs::path> FsScope::resolve(std::string_view text) const {
    if (text.find('\0') != std::string_view::npos) return make_error(forbidden(text));
    const auto path = normalise(fs::path(text));
    if (!path) return make_error(forbidden(text));

    bool allowed = false;
    for (const auto& p : m_allow) {
        if (matches(p, *path)) {
            allowed = true;
            break;
        }
    }
    if (!allowed) {
        std::shared_lock lock(m_mutex);
        for (const auto& picked : m_picked) {
            const auto rest = below(picked.path, *path);
            if (!rest) continue;
            if (rest->empty() || picked.kind == PickedKind::FolderRecursive ||
                (picked.kind == PickedKind::Folder && rest->size() == 1)) {
                allowed = true;
                break;
            }
        }
    }
    if (!allowed) return make_error(forbidden(text));
    for (const auto& p : m_deny) {
        if (matches(p, *path)) return make_error(forbidden(text));
    }
    for (const auto& tree : m_denied_trees) {
        if (below(tree, *path)) return make_error(forbidden(text));
    }
    return *path;
}

Status FsScope::check(std::string_view path) const {
    auto resolved = resolve(path);
    if (!resolved) return std::move(resolved).take_error();
    return {};
}

}  // namespace zantro::config
