/*
 * Wraps two embedded C strings in views; each must end in a null character, which sets its length.
 */
#include "inscribe/inscribe_bridge_assets.h"

extern "C" {
extern const char zantro_page_inscribe[];
extern const char zantro_script_inscribe[];
}

namespace zantro::inscribe {

std::string_view inscribe_bridge_page_template() { return zantro_page_inscribe; }
std::string_view inscribe_bridge_script() { return zantro_script_inscribe; }

}  // namespace zantro::inscribe
