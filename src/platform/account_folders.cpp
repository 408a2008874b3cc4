#include "platform/account_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace zantro::platform {
namespace {

namespace fs = std::filesystem;

// The folder the private folders go in. /tmp keeps their paths short; it is
// world-writable with the sticky bit, and mkdtemp makes a fresh name there
// that nobody else can have prepared.
fs::path private_folder_base() {
    struct stat info {};
    if (::stat("/tmp", &info) == 0 && S_ISDIR(info.st_mode)) return "/tmp";
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : base;
}

// Whether `account` has `want` (a mask of the "other" bits, 4 read, 2 write,
// 1 search/execute) on a file with this status.
bool permits(const struct stat& info, const ChildAccount& account, unsigned want) {
    if (account.uid == 0) return true;
    unsigned bits = 0;
    if (info.st_uid == account.uid) {
        bits = (info.st_mode >> 6) & 7u;
    } else if (info.st_gid == account.gid) {
        bits = (info.st_mode >> 3) & 7u;
    } else {
        bits = info.st_mode & 7u;
    }
    return (bits & want) == want;
}

}  // namespace

std::optional<ChildAccount> account_for_children(std::string_view name) {
    if (::geteuid() != 0) return std::nullopt;
    std::vector<char> buffer(16 * 1024);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(std::string(name).c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_uid != 0) {
        return ChildAccount{found->pw_uid, found->pw_gid};
    }
    return std::nullopt;
}

Result<fs::path> make_private_folder(std::string_view prefix, const std::optional<ChildAccount>& owner) {
    std::string pattern = (private_folder_base() / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return make_error(std::strerror(errno));
    if (owner && ::chown(pattern.c_str(), owner->uid, owner->gid) != 0) {
        const int code = errno;
        ::rmdir(pattern.c_str());
        return make_error(std::strerror(code));
    }
    return fs::path(pattern);
}

std::optional<fs::path> first_unreadable_path(const fs::path& given, const ChildAccount& account, bool executable) {
    // Links are followed first: what counts is every folder the kernel
    // walks through (a link into root's home leads through /root).
    std::error_code error;
    const fs::path path = fs::canonical(given, error);
    if (error || !path.is_absolute()) return std::nullopt;
    fs::path walked = "/";
    const fs::path parent = path.parent_path();
    for (const fs::path& part : parent.relative_path()) {
        walked /= part;
        struct stat info {};
        if (::stat(walked.c_str(), &info) != 0) return std::nullopt;
        if (!permits(info, account, 1)) return walked;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    const unsigned want = S_ISDIR(info.st_mode) ? 5u : (executable ? 5u : 4u);
    if (!permits(info, account, want)) return path;
    return std::nullopt;
}

Status copy_readable_tree(const fs::path& source, const fs::path& target) {
    std::error_code error;
    if (!fs::create_directory(target, error) || error) {
        return make_error(error ? error.message() : std::string(std::strerror(EEXIST)));
    }
    fs::permissions(target, fs::perms(0755), error);
    if (error) return make_error(error.message());
    for (fs::recursive_directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
        const fs::path relative = it->path().lexically_relative(source);
        const fs::path copy = target / relative;
        const fs::file_status status = it->symlink_status(error);
        if (error) break;
        if (fs::is_symlink(status)) {
            fs::copy_symlink(it->path(), copy, error);
        } else if (fs::is_directory(status)) {
            fs::create_directory(copy, error);
            if (!error) fs::permissions(copy, fs::perms(0755), error);
        } else if (fs::is_regular_file(status)) {
            fs::copy_file(it->path(), copy, error);
            const bool runnable = (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
            if (!error) fs::permissions(copy, fs::perms(runnable ? 0755 : 0644), error);
        }
        // Sockets, FIFOs and devices have no place in a program folder and
        // are left out.
        if (error) break;
    }
    if (error) return make_error(error.message());
    return {};
}

}  // namespace zantro::platform
