#include "common/atomic_file.h"

#include "common/handle.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zantro::files {

namespace {

Error system_error(int code) { return make_error(std::strerror(code)); }

std::filesystem::path random_sibling(const std::filesystem::path& target) {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(generator()));
    return target.parent_path() / ("." + target.filename().string() + "." + suffix + ".tmp");
}

Status sync_folder(const std::filesystem::path& folder) {
    Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return system_error(errno);
    if (::fsync(fd.get()) != 0) return system_error(errno);
    return {};
}

}  // namespace

Status write_synced_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, unsigned mode) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!fd.valid()) return system_error(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) return system_error(errno);
    if (::close(fd.release()) != 0) return system_error(errno);
    return {};
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return system_error(errno);
    return sync_folder(to.parent_path());
}

Status write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                             const AtomicWriteOptions& options) {
    std::filesystem::path temporary = options.temporary.empty() ? random_sibling(target) : options.temporary;
    Status written = write_synced_file(temporary, bytes, options.mode);
    if (written) written = replace_file(temporary, target);
    if (!written) ::unlink(temporary.c_str());
    return written;
}

Status write_file_atomically(const std::filesystem::path& target, std::string_view text,
                             const AtomicWriteOptions& options) {
    return write_file_atomically(
        target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), options);
}

}  // namespace zantro::files
