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
#include <vector>

namespace zantro::platform {

Result<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace zantro::platform
