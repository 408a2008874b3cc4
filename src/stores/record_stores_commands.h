// Registers the command bodies of the six record stores (asset status, asset
// transactions, asset categories, personal records, market, researched floors)
// and the decoders of their record types with the dispatcher. Called once at
// start-up by src/app; the bodies' error texts are those of the store modules.
#pragma once

#include "app/command_registry.h"

namespace zantro::stores {

void register_record_stores_commands(app::CommandRegistry& registry);

}  // namespace zantro::stores
