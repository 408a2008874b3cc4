#include "platform/remove_tree.h"

#include "common/handle.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace zantro::platform {
namespace {

// A tree deeper than this is not one we made; it is left, with an error.
constexpr int kMaxDepth = 256;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Empties the folder open as `fd` (taken over), keeping the first error.
void empty_folder(int fd, int depth, int& first_error) {
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        if (!first_error) first_error = errno;
        ::close(fd);
        return;
    }
    // Names first, then removal: changing a folder while reading it may skip
    // entries.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    const int folder = ::dirfd(dir.get());
    for (const auto& name : names) {
        if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) continue;
        if (errno != EISDIR && errno != EPERM) {
            if (!first_error) first_error = errno;
            continue;
        }
        const int child = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            if (!first_error) first_error = errno;
            continue;
        }
        if (depth >= kMaxDepth) {
            ::close(child);
            if (!first_error) first_error = ELOOP;
            continue;
        }
        empty_folder(child, depth + 1, first_error);
        if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT && !first_error) {
            first_error = errno;
        }
    }
}

}  // namespace

Status remove_tree(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return make_error(std::strerror(errno));
    int first_error = 0;
    empty_folder(fd, 0, first_error);
    if (::rmdir(folder.c_str()) != 0 && !first_error) first_error = errno;
    if (first_error) return make_error(std::strerror(first_error));
    return {};
}

}  // namespace zantro::platform
