// Moving, renaming and deleting File Box entries.
#include "files_box/files_box_ops.h"
#include "files_box/files_box_paths.h"
#include "files_box/files_box_tree.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>

namespace zantro::files_box {

// Replies keep the member order in which they are built.
using Json = ReplyValue;

namespace {

// One request covers what a user can select on a screen; more is a mistake.
constexpr std::size_t kMaxDeleteEntries = 500;

// True when inner lies strictly below outer, compared component by component.
bool lies_below(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    // With outer /r/a, inner /r/a/b leaves outer exhausted and b unread, so the result is true.
    // Equal paths leave nothing unread and give false. /r/ab differs at the second name, where a
    // plain string prefix test would have matched.
    auto [outer_end, inner_at] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return outer_end == outer.end() && inner_at != inner.end();
}

// Splits at each slash and keeps empty pieces, so the result has at least one component. The
// delete code calls it after the path has resolved, when every component is a valid name.
std::vector<std::string> components_of(std::string_view path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        components.emplace_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) return components;
        start = slash + 1;
    }
}

}  // namespace

// The order of the checks decides which answer the user gets, and nothing changes on disk before
// the single rename at the end.
Result<Json> move_files_box_entry(const AppHandle& app, std::string_view path, std::string_view destination) {
    auto box = lock_files_box_root(app);
    if (!box) return std::move(box).take_error();
    if (path.empty() || destination.empty()) return make_error("The File Box root cannot be moved.");

    auto source = resolve_files_box_path(box->root, path, LastComponent::MustExist);
    if (!source) return to_error(std::move(source).take_error());
    // The destination is the full new path, not the folder to move into. Its parent folders must
    // exist already; only its last component may be missing.
    auto target = resolve_files_box_path(box->root, destination, LastComponent::MayBeMissing);
    if (!target) return to_error(std::move(target).take_error());
    // Moving an entry onto itself succeeds without doing anything. This must come before the
    // exists check, which would report the entry as its own conflict.
    if (source->path == target->path) return Json(nullptr);
    // Moving "a" to "a/b" is caught here with a clear sentence instead of the rename's os error.
    if (lies_below(target->path, source->path)) return make_error("A folder cannot be moved into itself.");
    if (target->exists()) return make_error("A file or folder with that name already exists.");
    // NOREPLACE: an entry that appears meanwhile is never overwritten.
    if (::renameat2(source->folder.get(), source->name.c_str(), target->folder.get(), target->name.c_str(),
                    RENAME_NOREPLACE) != 0) {
        return to_error(last_os_error());
    }
    return Json(nullptr);
}

// Works in two phases. Until every path has resolved and every tree has been checked, a problem
// fails the whole request with nothing removed. After that, failures are collected per entry and
// the remaining entries are still processed.
Result<Json> delete_files_box_entries(const AppHandle& app, const std::vector<std::string>& paths) {
    auto box = lock_files_box_root(app);
    if (!box) return std::move(box).take_error();
    // The count is taken before repeats are dropped, so 501 copies of one path are refused.
    if (paths.empty() || paths.size() > kMaxDeleteEntries) {
        return make_error("Select between 1 and 500 File Box entries.");
    }

    // requested points into the caller's vector, which outlives this function's use of it. The
    // resolved descriptors stay open, so later steps act on the parent folder that was resolved.
    struct Selected {
        const std::string* requested;
        std::vector<std::string> components;
        ResolvedPath resolved;
    };
    // Validation: every path must resolve before anything is removed.
    std::vector<Selected> selected;
    for (const std::string& path : paths) {
        if (path.empty()) return make_error("The File Box root cannot be deleted.");
        auto resolved = resolve_files_box_path(box->root, path, LastComponent::MustExist);
        if (!resolved) return to_error(std::move(resolved).take_error());
        selected.push_back(Selected{&path, components_of(path), std::move(resolved).value()});
    }
    // Folders before what they contain, so that repeats and entries inside a
    // selected folder can be dropped.
    std::stable_sort(selected.begin(), selected.end(), [](const Selected& a, const Selected& b) {
        return a.components.size() < b.components.size();
    });
    std::vector<Selected> kept;
    for (Selected& candidate : selected) {
        // Comparing components keeps "a" from covering "ab". For "a/b", "a", "a" the sort gives
        // "a", "a", "a/b", and only the first "a" is kept. Dropped paths appear in neither list of
        // the reply.
        const bool covered = std::any_of(kept.begin(), kept.end(), [&](const Selected& k) {
            return k.components.size() <= candidate.components.size() &&
                   std::equal(k.components.begin(), k.components.end(), candidate.components.begin());
        });
        if (!covered) kept.push_back(std::move(candidate));
    }
    // All trees are checked before the first removal, so a refused entry deep in the last one
    // leaves the earlier ones untouched.
    for (const Selected& entry : kept) {
        auto checked = check_tree(entry.resolved.folder.get(), entry.resolved.name, 0, box->root.metadata);
        if (!checked) return to_error(std::move(checked).take_error());
    }

    Json deleted = Json::array();
    Json errors = Json::array();
    for (const Selected& entry : kept) {
        const int folder = entry.resolved.folder.get();
        const std::string& name = entry.resolved.name;
        // Looked up again because the entry may have changed or vanished since validation, for
        // instance through another program that does not take the lock.
        auto metadata = metadata_at(folder, name);
        if (metadata) metadata = refuse_links(std::move(metadata).value());
        if (!metadata) {
            errors.push_back(*entry.requested + ": " + metadata.error().text());
            continue;
        }
        if (metadata->is_folder()) {
            // The root's metadata is the expected mount, so a file system mounted below the folder
            // is not entered.
            auto removed = remove_tree_at(folder, name, box->root.metadata);
            if (!removed) {
                errors.push_back(*entry.requested + ": " + removed.error().text() +
                                 ". Some folder contents may already have been deleted. Refresh before retrying.");
                continue;
            }
        } else if (::unlinkat(folder, name.c_str(), 0) != 0) {
            // Flag 0 makes unlinkat refuse a folder, so one that took the file's place meanwhile
            // ends up here as an error.
            errors.push_back(*entry.requested + ": " + last_os_error().text());
            continue;
        }
        // Reports the path exactly as it was requested, so the caller can match the reply to its
        // selection.
        deleted.push_back(*entry.requested);
    }
    Json reply;
    reply["deleted"] = std::move(deleted);
    reply["errors"] = std::move(errors);
    return reply;
}

}  // namespace zantro::files_box
