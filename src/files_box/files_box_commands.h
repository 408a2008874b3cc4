// Registers the bodies of the File Box commands (zantro_files_box_*) with the
// dispatcher. Each body runs its blocking work under the File Box lock; a work
// function that throws fails the command with error_to_string's text and
// leaves the lock poisoned.
#pragma once

#include "app/command_registry.h"

#include <exception>
#include <string>

namespace zantro::files_box {

void register_files_box_commands(app::CommandRegistry& registry);

// The text of a blocking task that did not return normally.
std::string error_to_string(const std::exception_ptr& failure);

}  // namespace zantro::files_box
