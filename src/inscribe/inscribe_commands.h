// The Bitcoin inscription commands: zantro_inscribe_request (service
// requests), zantro_inscribe_wallet (Wallet Bridge, AI Wallet and File Box
// actions) and zantro_inscribe_explorer. Registered once at start-up.
#pragma once

#include "app/command_registry.h"

namespace zantro::inscribe {

void register_inscribe_commands(app::CommandRegistry& registry);

}  // namespace zantro::inscribe
