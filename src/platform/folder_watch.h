// Whether anything in one folder changed since the last look, told by the
// kernel (inotify) instead of reading the folder again: an entry created,
// written, renamed, removed or given another mode, the folder itself moved or
// removed, and writes to watched files through any of their names. Events are
// queued by the call that makes the change, so a change finished before
// changed() is asked is always seen.
//
// One owner, any thread; the owner serializes its use.
#pragma once

#include "common/handle.h"
#include "common/result.h"

#include <filesystem>
#include <sys/types.h>

namespace zantro::platform {

class FolderWatch {
public:
    // Fails when inotify is unavailable (its limits reached) or the folder
    // cannot be watched.
    static Result<FolderWatch> start(const std::filesystem::path& folder);

    // Also tells of writes to this file that go through another hard link.
    Status watch_file(const std::filesystem::path& file);
    // True when something changed since the last call, or when the watch can
    // no longer tell (its queue overflowed or could not be read).
    bool changed();
    // Whether `folder` still names the folder this watch was started on.
    bool watches(const std::filesystem::path& folder) const;

private:
    FolderWatch(Fd fd, int folder, dev_t device, ino_t inode)
        : m_fd(std::move(fd)), m_folder(folder), m_device(device), m_inode(inode) {}

    Fd m_fd;
    int m_folder;  // the folder's own watch
    dev_t m_device;
    ino_t m_inode;
    bool m_broken = false;
};

}  // namespace zantro::platform
