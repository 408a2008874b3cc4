/*
 * Builds whole-file replacement from small steps: open a temporary, write and sync it, rename it
 * over the target, then sync the folder. The order matters: syncing the bytes before the rename
 * keeps a crash from leaving the target's name on unwritten content. Each step reports the errno
 * of its own failing call as text.
 */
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

// Fresh random names tried before giving up on a folder full of leftovers.
constexpr int kNameAttempts = 8;

Error system_error(int code) { return make_error(std::strerror(code)); }

// Drawn fresh for every name: a generator's state would be copied into a
// forked child, which would then pick the names its parent had used.
std::filesystem::path random_sibling(const std::filesystem::path& target) {
    std::random_device random;
    unsigned long long bits = (static_cast<unsigned long long>(random()) << 32) | random();
    // Sixteen hex digits for 64 bits, plus the terminating zero.
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", bits);
    // A target "a/b.json" gives "a/.b.json.<16 digits>.tmp"; staying in the same folder keeps the
    // rename within one file system.
    return target.parent_path() / ("." + target.filename().string() + "." + suffix + ".tmp");
}

Fd open_for_writing(const std::filesystem::path& path, unsigned mode, int create) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    return Fd(::open(path.c_str(), O_WRONLY | O_CREAT | create | O_CLOEXEC | O_NOFOLLOW, mode));
}

Status write_all_and_sync(Fd fd, std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // write may take only part of the bytes: if 4096 of 10000 are accepted, the next pass
        // starts at offset 4096.
        ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) return system_error(errno);
    // release gives up ownership first, so the descriptor is closed once and an error from close
    // still reaches the caller.
    if (::close(fd.release()) != 0) return system_error(errno);
    return {};
}

Status sync_folder(const std::filesystem::path& folder) {
    // A bare file name such as "a.json" has an empty parent path, which stands for the current
    // folder.
    Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return system_error(errno);
    if (::fsync(fd.get()) != 0) return system_error(errno);
    return {};
}

}  // namespace

Status write_synced_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, unsigned mode,
                         ExistingFile existing) {
    Fd fd = open_for_writing(path, mode, existing == ExistingFile::refuse ? O_EXCL : O_TRUNC);
    if (!fd.valid()) return system_error(errno);
    return write_all_and_sync(std::move(fd), bytes);
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return system_error(errno);
    return sync_folder(to.parent_path());
}

Status write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                             const AtomicWriteOptions& options) {
    std::filesystem::path temporary = options.temporary;
    Fd fd;
    if (temporary.empty()) {
        // A random name is created exclusively, so two writers never share a
        // temporary; one left by an interrupted writer makes us pick another.
        for (int attempt = 0; attempt < kNameAttempts && !fd.valid(); ++attempt) {
            temporary = random_sibling(target);
            fd = open_for_writing(temporary, options.mode, O_EXCL);
            // Only a name already taken is worth another try; other errors, such as a missing
            // folder, would meet the next name too.
            if (!fd.valid() && errno != EEXIST) break;
        }
    } else {
        // A name chosen by the caller is truncated and reused, so writers sharing it must not run
        // at the same time.
        fd = open_for_writing(temporary, options.mode, O_TRUNC);
    }
    if (!fd.valid()) return system_error(errno);
    Status written = write_all_and_sync(std::move(fd), bytes);
    if (written) written = replace_file(temporary, target);
    // The status already holds the first error's text, so the result of unlink is ignored.
    if (!written) ::unlink(temporary.c_str());
    return written;
}

Status write_file_atomically(const std::filesystem::path& target, std::string_view text,
                             const AtomicWriteOptions& options) {
    return write_file_atomically(
        target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), options);
}

}  // namespace zantro::files
