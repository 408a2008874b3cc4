// Bodies of the shell plug-in commands that need no window: the fs plug-in's
// whole-file read and write by path, and the app plug-in's answers. The shell
// calls them after check_plugin_command allowed the call. Every path goes
// through the live FsScope first ("forbidden path: <path>"); other failures:
// "failed to read file at path: <path> with error: <reason>" and
// "failed to write file at path: <path> with error: <reason>". Any thread
// (blocking: run them on the blocking pool).
#pragma once

#include "common/result.h"
#include "config/app_config.h"
#include "config/fs_scope.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zantro::config {

// Largest file the page may read in one piece; the bytes travel through the
// web view's message channel, which holds them in memory twice over.
inline constexpr std::size_t kMaxReadFileBytes = 1024ull * 1024 * 1024;

// plugin:fs|read_file
Result<std::vector<std::uint8_t>> fs_read_file(const FsScope& scope, std::string_view path);

// plugin:fs|write_file: replaces the whole file (temporary sibling, flush,
// rename), creating it when missing; its folder must exist.
Status fs_write_file(const FsScope& scope, std::string_view path, std::span<const std::uint8_t> bytes);

// plugin:app|version, |name, |identifier and the shell's own version, as JSON
// strings; "Command plugin:app|<command> not found" for any other command.
Result<nlohmann::json> app_plugin_answer(const AppConfig& config, std::string_view command);

// The version of the shell itself (window, bridge, plug-ins).
inline constexpr std::string_view kShellVersion = "1.0.0";

}  // namespace zantro::config
