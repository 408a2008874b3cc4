// The two ordinal commands of the page: fetch_ordinal_content (the raw
// content, Base64) and render_ordinal_preview (a PNG of the embeddable page,
// Base64). Registered with the market commands.
#pragma once

#include "app/command_registry.h"

namespace zantro::market {

void register_ordinal_commands(app::CommandRegistry& registry);

}  // namespace zantro::market
