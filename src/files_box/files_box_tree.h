// Walking, checking and copying whole entry trees through descriptors, for
// deletes, imports and exports. Trees are followed at most 64 levels below the
// entry; links, special entries and other mounts are refused, never entered.
// Errors: "Folder nesting exceeds 64 levels.", "Non-Unicode file name.",
// "Unsupported file name.", the link refusals and os errors.
#pragma once

#include "files_box/files_box_errors.h"
#include "files_box/files_box_fs.h"

#include <string>

namespace zantro::files_box {

// Deepest level below a walked entry (the entry itself is level 0).
inline constexpr int kMaxTreeLevel = 64;

// Checks name inside folder_fd and everything below it without changing
// anything: the first link, special entry, other mount or over-deep item.
IoResult<void> check_tree(int folder_fd, const std::string& name, int level, const EntryMetadata& mount);

// Copies source_name (inside source_folder) to target_name (inside
// target_folder, which must not exist yet). Files are streamed through a
// small buffer and flushed to the disk; every item name must obey the entry
// name rule. Stops at the first failure, leaving what was copied.
IoResult<void> copy_tree(int source_folder, const std::string& source_name, int target_folder,
                         const std::string& target_name, int level, const EntryMetadata& source_mount);

}  // namespace zantro::files_box
