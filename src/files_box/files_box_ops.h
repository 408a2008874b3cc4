// The blocking work of the File Box commands. Each function takes the File Box
// lock, finds the root, resolves its paths and keeps the lock until it returns;
// the command bodies in files_box_commands.cpp only decode and call them. Error
// texts are those of files_box_errors.h plus each operation's own sentences.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zantro::files_box {

// Names that begin with this are staging folders of writes, imports and
// exports; listings never show them.
inline constexpr std::string_view kStagingPrefix = ".zantro-import-";

// Array of FilesBoxEntry {name, path, folder, size, modified}: folders first,
// then by lower-cased name. Links and special entries are left out.
Result<ReplyValue> list_files_box_folder(const AppHandle& app, std::string_view path);

// Creates one folder (parents must exist); null. "Enter a folder name." for "".
Result<ReplyValue> create_files_box_folder(const AppHandle& app, std::string_view path);

// A data: URL of a png, jpg, jpeg, gif, webp or svg file of at most 16 MiB,
// else null.
Result<ReplyValue> preview_files_box_image(const AppHandle& app, std::string_view path);

// TextReadSlice {path, text, offset, nextOffset, totalCharacters} of a UTF-8
// text file of at most 2 MiB, offset and limit counted in code points.
Result<ReplyValue> read_files_box_text(const AppHandle& app, std::string_view path, std::uint64_t offset,
                                           std::uint64_t limit);

// Creates (expected absent) or replaces (expected present and equal to the
// stored bytes, checked again right before the rename) a text file of a
// known text extension; FileWriteResult {path, created, bytes}.
Result<ReplyValue> write_files_box_text(const AppHandle& app, std::string_view path, const std::string& content,
                                            const std::optional<std::string>& expected);

// The same for a .json file whose content is a JSON object or array.
Result<ReplyValue> write_files_box_json(const AppHandle& app, std::string_view path, const std::string& content,
                                            const std::optional<std::string>& expected);

// Moves one entry to a new File Box path (folder part and new name); never
// replaces an entry. null.
Result<ReplyValue> move_files_box_entry(const AppHandle& app, std::string_view path, std::string_view destination);

// Deletes 1 to 500 entries after checking every one of them and every tree
// below them; DeleteResult {deleted, errors}.
Result<ReplyValue> delete_files_box_entries(const AppHandle& app, const std::vector<std::string>& paths);

// Copies outside files and folders into a File Box folder; TransferResult
// {imported, errors}.
Result<ReplyValue> import_files_box_entries(const AppHandle& app, std::string_view path,
                                                const std::vector<std::string>& sources);

// Copies File Box entries out to an outside folder; TransferResult.
Result<ReplyValue> export_files_box_entries(const AppHandle& app, const std::vector<std::string>& paths,
                                                const std::string& destination);

}  // namespace zantro::files_box
