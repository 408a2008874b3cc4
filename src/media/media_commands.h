// The zantro_elevenlabs_* command bodies and the Policy record decoder.
#pragma once

#include "app/command_registry.h"

namespace zantro::media {

void register_media_commands(app::CommandRegistry& registry);

}  // namespace zantro::media
