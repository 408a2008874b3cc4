// Whole-file writes that readers never see half done: the bytes go to a
// temporary sibling, are flushed to disk, and the sibling is renamed over the
// target, after which the folder itself is flushed. Used by every owner of a
// settings, secret or store file. Failures answer the system's text
// ("Permission denied"); owners put their own lead-in in front. Any thread.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace zantro::files {

struct AtomicWriteOptions {
    // The temporary sibling to write first; empty means a fresh random name
    // beside the target (".<name>.<random>.tmp"). It must lie in the target's
    // folder.
    std::filesystem::path temporary = {};
    // Permission bits of the new file (before the process umask).
    unsigned mode = 0600;
};

// Writes `bytes` as the whole new content of `target`. The folder must exist.
// On failure the temporary sibling is removed and the target is unchanged.
Status write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                             const AtomicWriteOptions& options = {});
Status write_file_atomically(const std::filesystem::path& target, std::string_view text,
                             const AtomicWriteOptions& options = {});

// The two steps on their own, for owners that report each with its own
// sentence. write_synced_file creates or truncates `path` (or, with
// ExistingFile::refuse, fails when it exists), writes all of
// `bytes` and flushes them; replace_file renames `from` over `to` and flushes
// the folder of `to`.
enum class ExistingFile { truncate, refuse };
Status write_synced_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         unsigned mode = 0600, ExistingFile existing = ExistingFile::truncate);
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace zantro::files
