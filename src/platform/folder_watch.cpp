/*
 * Asks inotify about changes without ever waiting for one. start() opens a non-blocking queue and
 * puts the folder's own watch on it, watch_file() adds single files to the same queue, and
 * changed() drains it, so one answer covers everything queued since the last drain. Once events
 * may be missing, m_broken stays set and changed() answers true for good. watches() leaves the
 * queue alone and compares the path's present device and inode with those recorded by start().
 */
#include "platform/folder_watch.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zantro::platform {
namespace {

// IN_ONLYDIR makes adding the watch fail for anything but a folder, and IN_DONT_FOLLOW keeps a
// link's target from being watched in its place.
constexpr std::uint32_t kFolderEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                        IN_DONT_FOLLOW;
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_DONT_FOLLOW;

Error os_error(std::string_view what) { return make_error(std::string(what) + ": " + std::strerror(errno)); }

}  // namespace

Result<FolderWatch> FolderWatch::start(const std::filesystem::path& folder) {
    Fd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd.valid()) return os_error("Cannot start a folder watch");
    const int watch = ::inotify_add_watch(fd.get(), folder.c_str(), kFolderEvents);
    if (watch < 0) return os_error("Cannot watch the folder");
    // Taken after the watch: a folder put in its place in between is told
    // apart by watches().
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return os_error("Cannot inspect the folder");
    return FolderWatch(std::move(fd), watch, info.st_dev, info.st_ino);
}

Status FolderWatch::watch_file(const std::filesystem::path& file) {
    if (::inotify_add_watch(m_fd.get(), file.c_str(), kFileEvents) < 0) return os_error("Cannot watch the file");
    return {};
}

bool FolderWatch::changed() {
    if (m_broken) return true;
    bool any = false;
    // One event takes at most 272 bytes (a 16-byte header and a 256-byte name), so a read has room
    // for at least 15. The alignment is what lets the bytes be read as inotify_event.
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t n = ::read(m_fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means the queue is empty, so the next call starts from here.
        if (n < 0 && errno == EAGAIN) return any;
        if (n <= 0) {
            m_broken = true;
            return true;
        }
        // Every event counts; an overflow or a folder gone for good means the
        // watch can tell nothing from now on.
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            if (event->mask & (IN_Q_OVERFLOW | IN_UNMOUNT)) m_broken = true;
            // A watched file that vanishes reports under its own wd: it counts as a change but
            // does not break the watch.
            if (event->wd == m_folder && (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))) m_broken = true;
            // len includes the name's padding: "a.txt" is padded to 16 bytes, so the next event
            // starts 32 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        any = true;
    }
}

bool FolderWatch::watches(const std::filesystem::path& folder) const {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_dev == m_device &&
           info.st_ino == m_inode;
}

}  // namespace zantro::platform
