// Removing a folder and everything in it without ever following a symbolic
// link, even one put in place while the removal runs: every step opens the
// next folder relative to the one before with O_NOFOLLOW, so a link is only
// ever removed, never entered. For folders that another (less trusted)
// account could write to, such as a headless browser's work folder. Any
// thread.
#pragma once

#include "common/result.h"

#include <filesystem>

namespace zantro::platform {

// Removes `folder` (which must not itself be a link) and its contents.
// Errors: the system's text for the first thing that could not be removed;
// the removal goes on past it and takes what it can.
Status remove_tree(const std::filesystem::path& folder);

}  // namespace zantro::platform
