// The File Box's confinement layer: the only File Box code that makes system
// calls. Entries are reached by walking descriptors with openat(O_NOFOLLOW)
// and checked with statx on the descriptor that was opened, so what was
// checked is what is acted on. Symbolic links are refused with "Symbolic
// links are not supported."; FIFOs, sockets, devices and mount crossings with
// "Reparse points are not supported."; other failures are os errors.
#pragma once

#include "common/handle.h"
#include "files_box/files_box_errors.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zantro::files_box {

enum class EntryKind { File, Folder, SymbolicLink, Special };

// What statx reports of one entry, links not followed.
struct EntryMetadata {
    EntryKind kind = EntryKind::Special;
    std::uint64_t size = 0;
    // Last write, whole seconds since 1970; negative before it.
    std::int64_t modified = 0;
    dev_t device = 0;
    ino_t inode = 0;
    // The mount's id where the kernel reports one, else 0 (devices compared).
    std::uint64_t mount_id = 0;

    bool is_folder() const { return kind == EntryKind::Folder; }
    bool is_file() const { return kind == EntryKind::File; }
    bool same_entry(const EntryMetadata& other) const { return device == other.device && inode == other.inode; }
    bool same_mount(const EntryMetadata& other) const {
        if (mount_id != 0 && other.mount_id != 0) return mount_id == other.mount_id;
        return device == other.device;
    }
};

// Metadata of an open descriptor (O_PATH descriptors included; a descriptor
// opened on a link describes the link).
IoResult<EntryMetadata> metadata_of(int fd);
// Metadata of name inside the folder descriptor, the last component not followed.
IoResult<EntryMetadata> metadata_at(int folder_fd, const std::string& name);

// Passes files and folders; refuses links and every other kind of entry with
// the two fixed sentences.
IoResult<EntryMetadata> refuse_links(EntryMetadata metadata);

// Opens name inside folder_fd as an O_PATH descriptor without following a
// link: nothing is read, no FIFO or device is opened for I/O.
IoResult<Fd> open_path_at(int folder_fd, const std::string& name);

// Opens a regular file inside folder_fd for reading (non-blocking, links not
// followed, no controlling terminal) and checks the opened descriptor again:
// it must be a regular file on the mount given by expected_mount.
IoResult<Fd> open_file_for_reading(int folder_fd, const std::string& name, const EntryMetadata& expected_mount);

// Opens a folder descriptor (O_PATH is fine) for enumeration.
IoResult<Fd> open_folder_for_listing(int folder_fd);

// A second descriptor of the same open entry.
IoResult<Fd> duplicate(const Fd& fd);

// Reads up to limit bytes (fewer only at the end of the file).
IoResult<std::string> read_up_to(int fd, std::size_t limit);

// Creates a new file inside folder_fd for writing; fails when any entry (a
// link included) already has the name.
IoResult<Fd> create_new_file_at(int folder_fd, const std::string& name);

// Writes all bytes, then flushes them to the disk.
IoResult<void> write_all_and_sync(int fd, std::string_view bytes);

// Creates one folder inside folder_fd and opens it (O_PATH, not followed).
IoResult<Fd> create_folder_at(int folder_fd, const std::string& name);

// Removes name inside folder_fd: a file or link is unlinked, a folder emptied
// depth first and removed. Links are never followed and nothing on another
// mount than expected_mount is entered ("Reparse points are not supported.").
IoResult<void> remove_tree_at(int folder_fd, const std::string& name, const EntryMetadata& expected_mount);

// The names in an open folder (O_PATH is fine), "." and ".." left out, in the
// order the file system yields them.
IoResult<std::vector<std::string>> folder_names(int folder_fd);

// True when folder_fd is the entry described by ancestor or lies anywhere
// below it, found by walking ".." up to the file system's root.
IoResult<bool> is_same_or_inside(int folder_fd, const EntryMetadata& ancestor);


}  // namespace zantro::files_box
