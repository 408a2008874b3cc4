#include "files_box/files_box_tree.h"

#include "files_box/files_box_paths.h"

#include <unistd.h>

#include <vector>

namespace zantro::files_box {
namespace {

constexpr std::string_view kTooDeep = "Folder nesting exceeds 64 levels.";
// Copies that the kernel cannot make stream through this much memory at a time.
constexpr std::size_t kCopyBuffer = 1 << 20;
// Largest piece handed to copy_file_range in one call.
constexpr std::size_t kKernelCopyChunk = 64u << 20;

// Opens and classifies one item of a walk: files and folders on the walk's
// mount pass, everything else is refused.
IoResult<std::pair<Fd, EntryMetadata>> open_checked_item(int folder_fd, const std::string& name,
                                                         const EntryMetadata& mount) {
    auto entry = open_path_at(folder_fd, name);
    if (!entry) return std::move(entry).take_error();
    auto metadata = metadata_of(entry->get());
    if (metadata) metadata = refuse_links(std::move(metadata).value());
    if (!metadata) return std::move(metadata).take_error();
    if (!metadata->same_mount(mount)) return IoError::message(kReparsePoints);
    return std::make_pair(std::move(entry).value(), *metadata);
}

// Plain read and write, for file systems that cannot copy in the kernel.
IoResult<void> copy_by_reading(int source, int target) {
    std::vector<char> buffer(kCopyBuffer);
    while (true) {
        ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return last_os_error();
        }
        if (got == 0) return {};
        std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
        while (!chunk.empty()) {
            ssize_t written = ::write(target, chunk.data(), chunk.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                return last_os_error();
            }
            chunk.remove_prefix(static_cast<std::size_t>(written));
        }
    }
}

// The copy is not flushed here: the caller syncs the whole staged copy once
// before renaming it into place, so nothing half-written ever shows under a
// real name and a tree of many files costs one sync, not one per file.
IoResult<void> copy_file(int source_folder, const std::string& source_name, int target_folder,
                         const std::string& target_name, const EntryMetadata& mount) {
    auto source = open_file_for_reading(source_folder, source_name, mount);
    if (!source) return std::move(source).take_error();
    auto target = create_new_file_at(target_folder, target_name);
    if (!target) return std::move(target).take_error();
    // The kernel copies without the data passing through this process.
    bool copied_in_kernel = false;
    while (true) {
        const ssize_t done = ::copy_file_range(source->get(), nullptr, target->get(), nullptr, kKernelCopyChunk, 0);
        if (done > 0) {
            copied_in_kernel = true;
            continue;
        }
        if (done == 0) break;
        if (errno == EINTR) continue;
        const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
        if (!unsupported || copied_in_kernel) return last_os_error();
        auto copied = copy_by_reading(source->get(), target->get());
        if (!copied) return copied;
        break;
    }
    if (::close(target->release()) != 0) return last_os_error();
    return {};
}

}  // namespace

IoResult<void> check_tree(int folder_fd, const std::string& name, int level, const EntryMetadata& mount) {
    if (level > kMaxTreeLevel) return IoError::message(kTooDeep);
    auto item = open_checked_item(folder_fd, name, mount);
    if (!item) return std::move(item).take_error();
    if (!item->second.is_folder()) return {};
    auto names = folder_names(item->first.get());
    if (!names) return std::move(names).take_error();
    for (const std::string& child : *names) {
        auto checked = check_tree(item->first.get(), child, level + 1, mount);
        if (!checked) return checked;
    }
    return {};
}

IoResult<void> copy_tree(int source_folder, const std::string& source_name, int target_folder,
                         const std::string& target_name, int level, const EntryMetadata& source_mount) {
    if (level > kMaxTreeLevel) return IoError::message(kTooDeep);
    auto item = open_checked_item(source_folder, source_name, source_mount);
    if (!item) return std::move(item).take_error();
    if (!item->second.is_folder())
        return copy_file(source_folder, source_name, target_folder, target_name, source_mount);

    auto target = create_folder_at(target_folder, target_name);
    if (!target) return std::move(target).take_error();
    auto names = folder_names(item->first.get());
    if (!names) return std::move(names).take_error();
    for (const std::string& child : *names) {
        if (!is_valid_utf8(child)) return IoError::message("Non-Unicode file name.");
        if (!is_valid_entry_name(child)) return IoError::message(kUnsupportedFileName);
        auto copied = copy_tree(item->first.get(), child, target->get(), child, level + 1, source_mount);
        if (!copied) return copied;
    }
    return {};
}

}  // namespace zantro::files_box
