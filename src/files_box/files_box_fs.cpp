/*
 * File-system primitives that work from open folder descriptors and single entry names instead of
 * full paths, so renaming a parent folder meanwhile cannot redirect them. Entries are described by
 * statx without following links, and that metadata supplies the kind, identity and mount that the
 * other functions compare. Reading and tree removal take an expected mount and refuse to cross
 * into another. Opened descriptors are returned as Fd, and system failures as IoError with the
 * errno value kept.
 */
#include "files_box/files_box_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace zantro::files_box {

// The code is stored beside the text so that not_found can test it. ENOENT, for example, reads "No
// such file or directory (os error 2)" in the default locale.
IoError IoError::os(int code) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in buffer.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    return IoError(code, std::string(text) + " (os error " + std::to_string(code) + ")");
}

namespace {

EntryKind kind_of(std::uint16_t mode) {
    if (S_ISREG(mode)) return EntryKind::File;
    if (S_ISDIR(mode)) return EntryKind::Folder;
    if (S_ISLNK(mode)) return EntryKind::SymbolicLink;
    return EntryKind::Special;
}

// Shared by both lookups: with an empty name and AT_EMPTY_PATH it describes the descriptor itself,
// otherwise the named entry. A link is described as a link, not as its target.
IoResult<EntryMetadata> statx_at(int folder_fd, const char* name, int flags) {
    struct statx st {};
    // AT_NO_AUTOMOUNT: looking at an entry must not mount anything.
    if (::statx(folder_fd, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_MNT_ID, &st) != 0) {
        return last_os_error();
    }
    EntryMetadata metadata;
    metadata.kind = kind_of(st.stx_mode);
    metadata.size = st.stx_size;
    metadata.modified = st.stx_mtime.tv_sec;
    metadata.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    metadata.inode = st.stx_ino;
    // A kernel that does not report mount ids leaves the mask bit clear; the id is then 0 rather
    // than an unfilled field.
    metadata.mount_id = (st.stx_mask & STATX_MNT_ID) ? st.stx_mnt_id : 0;
    return metadata;
}

}  // namespace

IoResult<EntryMetadata> metadata_of(int fd) { return statx_at(fd, "", AT_EMPTY_PATH); }

IoResult<EntryMetadata> metadata_at(int folder_fd, const std::string& name) {
    return statx_at(folder_fd, name.c_str(), 0);
}

// Passes files and folders through unchanged. Pipes, sockets and devices share the reparse point
// sentence.
IoResult<EntryMetadata> refuse_links(EntryMetadata metadata) {
    switch (metadata.kind) {
    case EntryKind::File:
    case EntryKind::Folder:
        return metadata;
    case EntryKind::SymbolicLink:
        return IoError::message(kSymbolicLinks);
    case EntryKind::Special:
        break;
    }
    return IoError::message(kReparsePoints);
}

// With O_PATH and O_NOFOLLOW, a link is opened as itself instead of failing, so the caller has to
// check the kind. The descriptor serves for metadata and as a base for lookups, not for reading.
IoResult<Fd> open_path_at(int folder_fd, const std::string& name) {
    int fd = ::openat(folder_fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return last_os_error();
    return Fd(fd);
}

IoResult<Fd> open_file_for_reading(int folder_fd, const std::string& name, const EntryMetadata& expected_mount) {
    // O_NONBLOCK keeps a pipe without a writer from blocking the open, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The kind is checked on the open descriptor, so
    // what was checked is what gets read.
    int fd = ::openat(folder_fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // The entry became a link after it was checked.
        if (errno == ELOOP) return IoError::message(kSymbolicLinks);
        return last_os_error();
    }
    Fd file(fd);
    auto metadata = metadata_of(file.get());
    if (!metadata) return std::move(metadata).take_error();
    if (metadata->kind != EntryKind::File) {
        auto refused = refuse_links(*metadata);
        if (!refused) return std::move(refused).take_error();
        // Reached for a folder: a read-only open of one succeeds and refuse_links lets it pass, so
        // it is refused here.
        return IoError::os(EISDIR);
    }
    if (!metadata->same_mount(expected_mount)) return IoError::message(kReparsePoints);
    return file;
}

IoResult<Fd> open_folder_for_listing(int folder_fd) {
    // Opening "." gives a readable descriptor even when folder_fd is O_PATH only, and one with its
    // own read position.
    int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return last_os_error();
    return Fd(fd);
}

IoResult<Fd> duplicate(const Fd& fd) {
    int copy = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return last_os_error();
    return Fd(copy);
}

// Returns at most limit bytes. A full result does not tell whether the file ends there, so a
// caller who must know has to ask for one byte more.
IoResult<std::string> read_up_to(int fd, std::size_t limit) {
    std::string bytes;
    // One read of the expected size plus one byte to see the end; files that
    // grow meanwhile are read on in chunks up to the limit.
    std::size_t chunk = 64 * 1024;
    if (auto metadata = metadata_of(fd); metadata && metadata->size < limit) {
        // A file of 200,000 bytes with a limit of 1,000,000 gets a chunk of 200,001: the first
        // read normally takes it all and the second returns 0. Small files keep the 64 KiB chunk.
        chunk = std::max<std::size_t>(chunk, metadata->size + 1);
    }
    while (bytes.size() < limit) {
        std::size_t want = std::min(chunk, limit - bytes.size());
        std::size_t old_size = bytes.size();
        bytes.resize(old_size + want);
        ssize_t got = ::read(fd, bytes.data() + old_size, want);
        if (got < 0) {
            if (errno == EINTR) {
                // Undoes the growth made for this read; otherwise the zero bytes would stay in the
                // result.
                bytes.resize(old_size);
                continue;
            }
            return last_os_error();
        }
        bytes.resize(old_size + static_cast<std::size_t>(got));
        if (got == 0) break;
    }
    return bytes;
}

}  // namespace zantro::files_box

namespace zantro::files_box {

IoResult<Fd> create_new_file_at(int folder_fd, const std::string& name) {
    // O_EXCL makes an existing name fail with EEXIST, even if it is a dangling link, so nothing is
    // overwritten. The umask reduces 0666.
    int fd = ::openat(folder_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return last_os_error();
    return Fd(fd);
}

IoResult<void> write_all_and_sync(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may accept only part of the bytes, so the loop continues with the rest. The final
        // fsync brings out errors that show up only when data reaches the disk.
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_os_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(fd) != 0) return last_os_error();
    return {};
}

IoResult<Fd> create_folder_at(int folder_fd, const std::string& name) {
    if (::mkdirat(folder_fd, name.c_str(), 0777) != 0) return last_os_error();
    // mkdirat returns no descriptor, so the folder is opened by name; the flags refuse a link or
    // file that has taken its place.
    int fd = ::openat(folder_fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return last_os_error();
    return Fd(fd);
}

IoResult<std::vector<std::string>> folder_names(int folder_fd) {
    auto listing = open_folder_for_listing(folder_fd);
    if (!listing) return std::move(listing).take_error();
    DIR* dir = ::fdopendir(listing->get());
    if (!dir) return last_os_error();
    // On success the DIR owns the descriptor and closedir closes it. Releasing it earlier would
    // leak it if fdopendir failed; not releasing it would close it twice.
    listing->release();
    std::vector<std::string> names;
    while (true) {
        // readdir returns null both at the end and on failure; only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
        const dirent* item = ::readdir(dir);
        if (!item) break;
        std::string name(item->d_name);
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    // Saved before closedir, which may change errno.
    const int failure = errno;
    ::closedir(dir);
    if (failure != 0) return IoError::os(failure);
    return names;
}

// Removes depth first, since a folder must be empty before it can be removed. A link is removed
// itself, never its target. The first failure stops the work, and what was already deleted stays
// deleted.
IoResult<void> remove_tree_at(int folder_fd, const std::string& name, const EntryMetadata& expected_mount) {
    auto entry = open_path_at(folder_fd, name);
    if (!entry) return std::move(entry).take_error();
    auto metadata = metadata_of(entry->get());
    if (!metadata) return std::move(metadata).take_error();
    if (!metadata->is_folder()) {
        if (::unlinkat(folder_fd, name.c_str(), 0) != 0) return last_os_error();
        return {};
    }
    // Never empty a file system that was mounted into the tree.
    if (!metadata->same_mount(expected_mount)) return IoError::message(kReparsePoints);
    // The names are collected before any child is removed, so the deletions do not disturb a
    // running listing.
    auto names = folder_names(entry->get());
    if (!names) return std::move(names).take_error();
    for (const std::string& child : *names) {
        auto removed = remove_tree_at(entry->get(), child, expected_mount);
        if (!removed) return removed;
    }
    if (::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR) != 0) return last_os_error();
    return {};
}

// Climbs through ".." and compares each level with the ancestor: from /a/b/c with ancestor /a it
// checks c, b, then a, and returns true. The folder itself counts as inside.
IoResult<bool> is_same_or_inside(int folder_fd, const EntryMetadata& ancestor) {
    // Works on a copy, because the loop replaces its descriptor at each level while the caller's
    // must stay open.
    const int copy = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return last_os_error();
    Fd folder(copy);
    auto metadata = metadata_of(folder.get());
    while (true) {
        if (!metadata) return std::move(metadata).take_error();
        if (metadata->same_entry(ancestor)) return true;
        int parent_fd = ::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (parent_fd < 0) return last_os_error();
        Fd parent(parent_fd);
        auto parent_metadata = metadata_of(parent.get());
        if (!parent_metadata) return std::move(parent_metadata).take_error();
        // The file system's root is its own parent.
        if (parent_metadata->same_entry(*metadata)) return false;
        folder = std::move(parent);
        metadata = std::move(parent_metadata);
    }
}

}  // namespace zantro::files_box
