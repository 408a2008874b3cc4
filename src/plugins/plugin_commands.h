// The zantro_plugin_* command bodies: the package folder and package saves.
#pragma once

#include "app/command_registry.h"

namespace zantro::plugins {

void register_plugins_commands(app::CommandRegistry& registry);

}  // namespace zantro::plugins
