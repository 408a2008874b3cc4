// The OpenSea commands of the page: the key store's three synchronous
// commands and six asynchronous reads (a key test, collection statistics,
// one Ethereum or Solana NFT, a page of a Solana wallet, an NFT's recent
// events), plus the public collection page fetch. Every argument is checked
// against a small alphabet before the key is loaded or a request is made, so
// nothing that reaches a URL path needs encoding. Registered at start-up.
#pragma once

#include "app/command_registry.h"

#include <string>
#include <string_view>

namespace zantro::market {

// The URL standard's application/x-www-form-urlencoded byte serializer:
// letters, digits, "*", "-", "." and "_" kept, a space as "+", every other
// byte as "%" and two upper-case hexadecimal digits.
std::string form_urlencode(std::string_view bytes);

void register_market_commands(app::CommandRegistry& registry);

}  // namespace zantro::market
