// Which outside paths imports may read and exports may write. The shell
// installs a policy that admits only what the user picked in this run's file
// dialogs; until one is installed every path is admitted. A refused import
// source fails that entry, a refused export destination the whole command,
// with "This location was not chosen in a file dialog.".
#pragma once

#include <filesystem>
#include <functional>

namespace zantro::files_box {

// Called with the outside path exactly as the page sent it; any thread, under
// the File Box lock, so it must not call back into the File Box.
using OutsidePathPolicy = std::function<bool(const std::filesystem::path& outside_path)>;

// Replaces the policy; an empty function admits every path again.
void set_outside_path_policy(OutsidePathPolicy policy);

}  // namespace zantro::files_box
