// Folders for programs that run under the unprivileged preview account while
// the program itself runs as root (the ordinal preview browser, the AI
// runtime worker and the MCP servers it starts): a short private folder the
// account owns (its home and temporary files), a check that tells which path
// the account cannot read, and a copy of a program folder that it can read.
//
// The private folders lie directly under /tmp, not under $TMPDIR: a per-user
// TMPDIR (/tmp/user/<uid>, mode 0700) cannot be entered by the account, and a
// long one pushes a browser's socket path (the folder plus about 47 bytes)
// past the 107 bytes a Unix socket address holds. Any thread.
#pragma once

#include "common/result.h"
#include "platform/child_process.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace zantro::platform {

// The unprivileged account that previews and the AI runtime run under.
inline constexpr std::string_view kPreviewAccountName = "zantro-preview";

// The account named `name`, when we are root and it exists and is not root;
// none otherwise (the child then runs as we do).
std::optional<ChildAccount> account_for_children(std::string_view name);

// A new folder "/tmp/<prefix>XXXXXX" (the system temporary folder when /tmp
// is missing), mode 0700, owned by `owner` when one is given. The system's
// text when it cannot be made.
Result<std::filesystem::path> make_private_folder(std::string_view prefix,
                                                  const std::optional<ChildAccount>& owner = {});

// The first path, from "/" down to `path` with its links resolved, that
// `account` could not use: a folder it cannot enter, or the file itself when
// it cannot read it (nor run it, with `executable`). Judged from owner, group and mode bits, as the
// kernel does for an account without supplementary groups. None when the
// whole path is usable or cannot be inspected.
std::optional<std::filesystem::path> first_unreadable_path(const std::filesystem::path& path,
                                                           const ChildAccount& account, bool executable = false);

// Copies the folder `source` (and everything in it; links are copied as
// links) to `target`, which must not exist: folders 0755, files 0644 or 0755
// when their owner could run them, all owned by us. Fails with the first
// error's text.
Status copy_readable_tree(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace zantro::platform
