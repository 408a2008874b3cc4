// The inscription Wallet Bridge's page template and script, embedded at build
// time (the script is bundled from the page's inscribeBridge module with
// Sats Connect inlined). Any thread; the texts live as long as the program.
#pragma once

#include <string_view>

namespace zantro::inscribe {

std::string_view inscribe_bridge_page_template();
std::string_view inscribe_bridge_script();

}  // namespace zantro::inscribe
