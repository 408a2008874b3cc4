// Registers the command bodies of the project and media stores (and the
// record decoder of MediaRecord) with the dispatcher. Called once at start-up
// by src/app; the bodies' error texts are those of the store modules.
#pragma once

#include "app/command_registry.h"

namespace zantro::stores {

void register_stores_commands(app::CommandRegistry& registry);

}  // namespace zantro::stores
