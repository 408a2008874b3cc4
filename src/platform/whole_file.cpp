/*
 * Opens a path once, checks the opened descriptor and not the path again, then reads to the end
 * under a byte cap. read_regular_file is the same read with the failure's class dropped and its
 * text kept.
 */
#include "platform/whole_file.h"

#include "common/handle.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zantro::platform {
Result<std::vector<std::uint8_t>, FileReadError> read_regular_file_classified(const std::filesystem::path& path,
                                                                              std::size_t max_bytes) {
    const auto fail = [](FileReadFailure failure, std::string text) { return FileReadError{failure, std::move(text)}; };
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; O_NOFOLLOW makes a link
    // as the last component fail here, as unavailable.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return fail(FileReadFailure::unavailable, std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(FileReadFailure::unavailable, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail(FileReadFailure::not_regular, "not a regular file");
    const std::string too_large = "file is larger than " + std::to_string(max_bytes) + " bytes";
    // Refuses by the reported size before any memory is reserved for it. A file of exactly
    // max_bytes passes.
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return fail(FileReadFailure::too_large, too_large);

    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[64 * 1024];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(FileReadFailure::read_error, std::strerror(errno));
        }
        // Only the end of the file stops the loop, so a file that shrank gives fewer bytes than
        // its reported size, without an error.
        if (n == 0) break;
        // The file may grow while it is read; the cap holds all the same.
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) return fail(FileReadFailure::too_large, too_large);
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

Result<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
    auto read = read_regular_file_classified(path, max_bytes);
    if (!read) return make_error(read.error().text);
    return std::move(read).value();
}

}  // namespace zantro::platform
