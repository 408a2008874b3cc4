// The pages, scripts and logo that the bridges serve, embedded in the program
// at build time: page templates from src/wallet_import/pages, scripts built
// from the page's bridge modules into one self-contained file each. Any
// thread; the texts live as long as the program.
#pragma once

#include <string_view>

namespace zantro::wallet_import {

// Page templates of the wallet import bridge (filled before serving).
std::string_view xverse_page_template();
std::string_view evm_page_template();
std::string_view solana_page_template();
// Pages of the Bitcoin address and TronLink bridges (served as they are).
std::string_view trust_bitcoin_page();
std::string_view tronlink_page();

std::string_view xverse_script();
std::string_view evm_script();
std::string_view solana_script();
std::string_view trust_bitcoin_script();
std::string_view tronlink_script();

// The Trust Wallet mark, PNG, 176 by 176 pixels.
std::string_view trust_wallet_logo_png();

// The logo element of the EVM page when the logo is served.
inline constexpr std::string_view kWalletLogoElement =
    "<img src=\"/trustwallet.png\" alt=\"\" width=\"42\" height=\"42\">";

}  // namespace zantro::wallet_import
