// The chain inventory commands of the wallet import: load_evm_nft_page,
// load_tron_nft_page, load_robinhood_balance, the chain API key store
// (chain_api_keys_load, chain_api_keys_save) and chain_api_endpoints, which
// tells the page the bases of the four chain APIs it calls itself.
#pragma once

#include "app/command_registry.h"

namespace zantro::wallet_import {

void register_chain_inventory_commands(app::CommandRegistry& registry);

}  // namespace zantro::wallet_import
