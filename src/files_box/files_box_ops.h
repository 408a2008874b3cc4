// The blocking work of the File Box commands. Each function takes the File Box
// lock, finds the root, resolves its paths and keeps the lock until it returns;
// the command bodies in files_box_commands.cpp only decode and call them. Error
// texts are those of files_box_errors.h plus each operation's own sentences.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

namespace zantro::files_box {

// Names that begin with this are staging folders of writes, imports and
// exports; listings never show them.
inline constexpr std::string_view kStagingPrefix = ".zantro-import-";

// Array of FilesBoxEntry {name, path, folder, size, modified}: folders first,
// then by lower-cased name. Links and special entries are left out.
Result<nlohmann::json> list_files_box_folder(const AppHandle& app, std::string_view path);

// Creates one folder (parents must exist); null. "Enter a folder name." for "".
Result<nlohmann::json> create_files_box_folder(const AppHandle& app, std::string_view path);

// A data: URL of a png, jpg, jpeg, gif, webp or svg file of at most 16 MiB,
// else null.
Result<nlohmann::json> preview_files_box_image(const AppHandle& app, std::string_view path);

// TextReadSlice {path, text, offset, nextOffset, totalCharacters} of a UTF-8
// text file of at most 2 MiB, offset and limit counted in code points.
Result<nlohmann::json> read_files_box_text(const AppHandle& app, std::string_view path, std::uint64_t offset,
                                           std::uint64_t limit);

}  // namespace zantro::files_box
