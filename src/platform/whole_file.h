// Whole-file read and replace by path, for callers that have already decided
// the path may be used (the shell's fs plug-in checks its scope first).
// Reading refuses symbolic links, FIFOs, devices and folders and stops at a
// cap; replacing writes a temporary sibling, flushes it and renames it over
// the target, so a reader sees the old bytes or the new ones, never a mix.
// Errors are the system's own sentence (strerror), or "not a regular file",
// or "file is larger than <n> bytes". Any thread.
#pragma once

#include "common/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace zantro::platform {

Result<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// The new file gets the usual permissions (0666 less the umask). A symbolic
// link at the target is replaced, never followed.
Status replace_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace zantro::platform
