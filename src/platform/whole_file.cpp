#include "platform/whole_file.h"

#include "common/handle.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zantro::platform {
namespace {

Error errno_error() { return make_error(std::strerror(errno)); }

// A short random suffix, so two writers of one target never share a sibling.
std::string random_suffix() {
    static constexpr char kHex[] = "0123456789abcdef";
    unsigned char bytes[8];
    randombytes_buf(bytes, sizeof bytes);
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_error();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

Result<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return errno_error();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errno_error();
    if (!S_ISREG(st.st_mode)) return make_error("not a regular file");
    const std::string too_large = "file is larger than " + std::to_string(max_bytes) + " bytes";
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return make_error(too_large);

    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[64 * 1024];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_error();
        }
        if (n == 0) break;
        // The file may grow while it is read; the cap holds all the same.
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) return make_error(too_large);
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

Status replace_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    if (sodium_init() < 0) return make_error("random source unavailable");
    const auto folder = path.parent_path();
    const auto temp = folder / ("." + path.filename().string() + ".tmp-" + random_suffix());
    {
        Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd.valid()) return errno_error();
        Status written = write_all(fd.get(), bytes);
        if (written && ::fsync(fd.get()) != 0) written = errno_error();
        if (written && ::close(fd.release()) != 0) written = errno_error();
        if (!written) {
            ::unlink(temp.c_str());
            return written;
        }
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const Error error = errno_error();
        ::unlink(temp.c_str());
        return error;
    }
    // The rename itself lives in the folder's entry table.
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) ::fsync(dir.get());
    return {};
}

}  // namespace zantro::platform
