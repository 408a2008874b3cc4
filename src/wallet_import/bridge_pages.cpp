/*
 * Hands out the embedded pages, scripts and logo as views straight onto static arrays, so a call
 * copies nothing and callers have nothing to free.
 */
#include "wallet_import/bridge_pages.h"

#include <cstddef>

extern "C" {
// The arrays have no size here, so the conversion to string_view looks for the terminating NUL:
// each text must end with one and hold none earlier.
extern const char zantro_page_xverse[];
extern const char zantro_page_evm[];
extern const char zantro_page_solana[];
extern const char zantro_page_trust_bitcoin[];
extern const char zantro_page_tronlink[];
extern const char zantro_script_xverse[];
extern const char zantro_script_evm[];
extern const char zantro_script_solana[];
extern const char zantro_script_trust_bitcoin[];
extern const char zantro_script_tronlink[];
extern const unsigned char zantro_trustwallet_png[];
extern const std::size_t zantro_trustwallet_png_size;
}

namespace zantro::wallet_import {

std::string_view xverse_page_template() { return zantro_page_xverse; }
std::string_view evm_page_template() { return zantro_page_evm; }
std::string_view solana_page_template() { return zantro_page_solana; }
std::string_view trust_bitcoin_page() { return zantro_page_trust_bitcoin; }
std::string_view tronlink_page() { return zantro_page_tronlink; }

std::string_view xverse_script() { return zantro_script_xverse; }
std::string_view evm_script() { return zantro_script_evm; }
std::string_view solana_script() { return zantro_script_solana; }
std::string_view trust_bitcoin_script() { return zantro_script_trust_bitcoin; }
std::string_view tronlink_script() { return zantro_script_tronlink; }

// PNG data contains zero bytes, so the length comes from the separate size symbol, which must
// match the array.
std::string_view trust_wallet_logo_png() {
    return {reinterpret_cast<const char*>(zantro_trustwallet_png), zantro_trustwallet_png_size};
}

}  // namespace zantro::wallet_import
