// Storing bytes that arrive as base64 (dropped files, generated audio) in a
// File Box folder under a free name; nothing is ever overwritten. Called by
// the command zantro_files_box_put and by subsystem 7 from a blocking task.
// Errors: "Dropped file exceeds 64 MiB. Use Import Files.", "Dropped file
// exceeds 64 MiB.", the base64 decoder's text, and the File Box path texts.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <string>
#include <string_view>

namespace zantro::files_box {

// Takes the File Box lock for the whole store. folder is a File Box path ("" is
// the root), name one entry name, base64 standard padded base64. Answers the
// name the file was stored under ("photo (1).png" when photo.png was taken).
// Blocks; any thread.
Result<std::string> files_box_store_file(const AppHandle& app, std::string_view folder, std::string_view name,
                                         std::string_view base64);

}  // namespace zantro::files_box
