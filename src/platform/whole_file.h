// Whole-file reading by path, for callers that have already decided the path
// may be used (the shell's fs plug-in checks its scope first). Refuses
// symbolic links, FIFOs, devices and folders and stops at a cap while
// reading. Errors: the system's own sentence (strerror), "not a regular file"
// or "file is larger than <n> bytes". Any thread. Writing goes through
// common/atomic_file.
#pragma once

#include "common/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zantro::platform {

Result<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// The same read for owners that answer each way of failing with a sentence of
// their own. A FIFO or device is opened without waiting and refused, so it
// never blocks the reader.
enum class FileReadFailure {
    unavailable,  // missing, a symbolic link, or not openable
    not_regular,  // a folder, FIFO, socket or device
    too_large,    // larger than max_bytes, by its size or while reading
    read_error,   // the bytes could not be read
};
struct FileReadError {
    FileReadFailure failure;
    std::string text;  // the text read_regular_file answers
};
Result<std::vector<std::uint8_t>, FileReadError> read_regular_file_classified(const std::filesystem::path& path,
                                                                              std::size_t max_bytes);

}  // namespace zantro::platform
