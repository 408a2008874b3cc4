// Registers the AI runtime package's commands: zantro_ai_package_settings and
// zantro_ai_package_save_settings (on the delivering thread),
// zantro_ai_package_call (a blocking task), zantro_ai_package_stop (on the
// delivering thread), zantro_ai_browser_policy and
// zantro_ai_browser_save_policy (blocking tasks), and the record types
// "Settings" and "BrowserPolicy".
#pragma once

#include "app/command_registry.h"

namespace zantro::ai_package {

void register_ai_package_commands(app::CommandRegistry& registry);

}  // namespace zantro::ai_package
