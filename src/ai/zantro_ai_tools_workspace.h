// Catalogue entries of the assistant's workspace tools (panels, counts, floor
// totals, theme images, the builder and Tessuro), its View and help tools and
// its scheduler tools, in the order the page's registry lists them. Constant
// data; any thread.
#pragma once

#include "ai/zantro_ai_tool_catalogue.h"

#include <span>

namespace zantro::ai {

std::span<const ToolEntry> workspace_tool_entries();

}  // namespace zantro::ai
