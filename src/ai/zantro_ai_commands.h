// Registers the bodies of the AI assistant's model commands with the
// dispatcher: zantro_ai_saved_model (on the delivering thread), and
// zantro_ai_prompt, zantro_ai_test_connection, zantro_ai_save_connection,
// zantro_ai_read_image and zantro_ai_tool_step (one task each). Every answer
// and error text is free of API keys.
#pragma once

#include "app/command_registry.h"

namespace zantro::ai {

void register_ai_commands(app::CommandRegistry& registry);

}  // namespace zantro::ai
