// Import into and export out of the File Box through staging folders.
#include "files_box/files_box_transfer.h"

#include "files_box/files_box_lock.h"
#include "files_box/files_box_ops.h"
#include "files_box/files_box_paths.h"
#include "files_box/files_box_tree.h"
#include "platform/uuid.h"

#include <fcntl.h>
#include <stdio.h>
#include <unicode/unistr.h>

#include <mutex>

namespace zantro::files_box {

// Replies keep the member order in which they are built.
using Json = ReplyValue;

namespace {

// One request covers what a user picks in one dialog.
constexpr std::size_t kMaxTransferEntries = 500;
constexpr std::string_view kNotPicked = "This location was not chosen in a file dialog.";

std::mutex g_policy_mutex;
OutsidePathPolicy g_policy;

bool outside_path_allowed(const std::string& path) {
    // The kernel reads a path up to its first NUL: "<picked>/..\0/x" would
    // pass the check as a name inside the picked folder and open the x
    // beside it.
    if (path.find('\0') != std::string::npos) return false;
    std::lock_guard<std::mutex> guard(g_policy_mutex);
    return !g_policy || g_policy(std::filesystem::path(path));
}

// An entry to copy: the folder that holds it and its name there.
struct Source {
    Fd folder;
    std::string name;
};

struct Destination {
    Fd folder;
    EntryMetadata metadata;
};

// Opens the folder that holds an outside path and names the entry in it. The
// folders above the entry are the user's and may be links; the entry itself
// is never followed.
IoResult<Source> open_outside_source(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::filesystem::path outside(path);
    std::string name = outside.filename().string();
    if (name.empty() || name == "." || name == "..") return IoError::message("Invalid source name.");
    const std::filesystem::path parent = outside.has_parent_path() ? outside.parent_path() : ".";
    int fd = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return last_os_error();
    return Source{Fd(fd), std::move(name)};
}

IoResult<Destination> open_outside_destination(std::string path) {
    // A trailing slash would make the kernel follow a link named by the path.
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return last_os_error();
    Fd folder(fd);
    auto metadata = metadata_of(folder.get());
    if (metadata) metadata = refuse_links(std::move(metadata).value());
    if (!metadata) return std::move(metadata).take_error();
    return Destination{std::move(folder), *metadata};
}

// Copies one entry into a staging folder beside its destination and renames
// the finished copy to a free name; answers that name.
IoResult<std::string> copy_entry_into(const Source& source, const Destination& destination) {
    auto entry = open_path_at(source.folder.get(), source.name);
    if (!entry) return std::move(entry).take_error();
    auto source_metadata = metadata_of(entry->get());
    if (source_metadata) source_metadata = refuse_links(std::move(source_metadata).value());
    if (!source_metadata) return std::move(source_metadata).take_error();
    if (source_metadata->is_folder()) {
        auto inside = is_same_or_inside(destination.folder.get(), *source_metadata);
        if (!inside) return std::move(inside).take_error();
        if (*inside) return IoError::message("Cannot copy a folder into itself.");
    }
    if (!is_valid_utf8(source.name)) return IoError::message("Invalid source name.");
    auto target = unique_entry_path(destination.folder.get(), source.name);
    if (!target) return target;

    const std::string staging_name = std::string(kStagingPrefix) + platform::new_uuid_v4();
    auto staging = create_folder_at(destination.folder.get(), staging_name);
    if (!staging) return std::move(staging).take_error();
    auto copied = copy_tree(source.folder.get(), source.name, staging->get(), "content", 0, *source_metadata);
    // The whole copy reaches the disk before it gets its real name.
    if (copied) {
        // The staging descriptor is a path handle; syncfs needs an open folder.
        Fd folder(::openat(staging->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid() || ::syncfs(folder.get()) != 0) copied = last_os_error();
    }
    if (copied && ::renameat2(staging->get(), "content", destination.folder.get(), target->c_str(),
                              RENAME_NOREPLACE) != 0) {
        copied = errno == EEXIST ? IoError::message("Destination already exists.") : last_os_error();
    }
    // Best effort: a staging folder left behind stays hidden from listings.
    (void)remove_tree_at(destination.folder.get(), staging_name, destination.metadata);
    if (!copied) return std::move(copied).take_error();
    return target;
}

// The text of one path component for an error line, invalid UTF-8 replaced.
std::string lossy_text(const std::string& bytes) {
    std::string text;
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), bytes.size())).toUTF8String(text);
    return text;
}

std::string final_component(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return std::filesystem::path(path).filename().string();
}

}  // namespace

void set_outside_path_policy(OutsidePathPolicy policy) {
    std::lock_guard<std::mutex> guard(g_policy_mutex);
    g_policy = std::move(policy);
}

Result<Json> import_files_box_entries(const AppHandle& app, std::string_view path,
                                      const std::vector<std::string>& sources) {
    auto lock = lock_files_box();
    if (!lock) return std::move(lock).take_error();
    if (sources.size() > kMaxTransferEntries) return make_error("Import at most 500 entries at once.");
    auto root = files_box_root(app);
    if (!root) return std::move(root).take_error();
    auto folder = resolve_files_box_path(*root, path, LastComponent::MustExist);
    if (!folder) return to_error(std::move(folder).take_error());
    Destination destination{std::move(folder->entry), *folder->metadata};

    Json imported = Json::array();
    Json errors = Json::array();
    for (const std::string& source_path : sources) {
        IoResult<std::string> copied = IoError::message(kNotPicked);
        if (outside_path_allowed(source_path)) {
            auto source = open_outside_source(source_path);
            copied = source ? copy_entry_into(*source, destination) : std::move(source).take_error();
        }
        if (copied) {
            imported.push_back(*copied);
        } else {
            errors.push_back(lossy_text(final_component(source_path)) + ": " + copied.error().text());
        }
    }
    Json reply;
    reply["imported"] = std::move(imported);
    reply["errors"] = std::move(errors);
    return reply;
}

Result<Json> export_files_box_entries(const AppHandle& app, const std::vector<std::string>& paths,
                                      const std::string& destination_path) {
    auto lock = lock_files_box();
    if (!lock) return std::move(lock).take_error();
    if (paths.size() > kMaxTransferEntries) return make_error("Export at most 500 entries at once.");
    auto root = files_box_root(app);
    if (!root) return std::move(root).take_error();
    if (!paths.empty() && !outside_path_allowed(destination_path)) return make_error(std::string(kNotPicked));

    Json imported = Json::array();
    Json errors = Json::array();
    for (const std::string& path : paths) {
        auto resolved = resolve_files_box_path(*root, path, LastComponent::MustExist);
        if (!resolved) return to_error(std::move(resolved).take_error());
        Source source{std::move(resolved->folder), resolved->name};
        if (source.name.empty()) {
            // The root itself: copied under its own name, "Files".
            int parent = ::openat(resolved->entry.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (parent < 0) return to_error(last_os_error());
            source = Source{Fd(parent), root->path.filename().string()};
        }
        auto destination = open_outside_destination(destination_path);
        auto copied = destination ? copy_entry_into(source, *destination) : std::move(destination).take_error();
        if (copied) {
            imported.push_back(*copied);
        } else {
            errors.push_back(path + ": " + copied.error().text());
        }
    }
    Json reply;
    reply["imported"] = std::move(imported);
    reply["errors"] = std::move(errors);
    return reply;
}

}  // namespace zantro::files_box
