/*
 * Binds command names to thin adapters that take typed arguments out of CommandArgs, call a loader
 * or the key store, and pass the Result back as JSON or as an error. The adapters keep no state
 * between calls. register_chain_inventory_commands has to run before any of these names can be
 * found in the registry.
 */
#include "wallet_import/chain_inventory_commands.h"

#include "common/endpoints.h"
#include "wallet_import/chain_api_keys.h"
#include "wallet_import/evm_nft_inventory.h"
#include "wallet_import/zantro_tron.h"

namespace zantro::wallet_import {
namespace {

using app::CommandArgs;
using json = nlohmann::json;

Result<json> evm_nft_page(const CommandArgs& args, const AppHandle&) {
    // The page key and the provider stay optional so that the loader can tell absent from empty:
    // no provider means Alchemy and no page key the first page, while an empty string in either is
    // refused.
    return load_evm_nft_page({
        .chain_id = args.count("chainId"),
        .api_key = args.text("apiKey"),
        .owner = args.text("owner"),
        .page_key = args.optional_text("pageKey"),
        .provider = args.optional_text("provider"),
    });
}

Result<json> tron_nft_page(const CommandArgs& args, const AppHandle&) {
    return load_tron_nft_page({
        .owner = args.text("owner"),
        .api_key = args.text("apiKey"),
        .contract = args.optional_text("contract"),
        .start = args.index("start"),
    });
}

Result<json> robinhood_balance(const CommandArgs& args, const AppHandle&) {
    auto digits = load_robinhood_balance(args.text("apiKey"), args.text("owner"));
    if (!digits) return std::move(digits).take_error();
    return json(std::move(digits).value());
}

// Only the bases of the services the page calls itself; the page never
// learns where the back end's own requests go.
Result<json> page_endpoints(const CommandArgs&, const AppHandle&) {
    json bases = json::object();
    for (std::string_view name :
         {endpoints::kAlchemyNftEthereum, endpoints::kHelius, endpoints::kHiro, endpoints::kIpfsGateway,
          endpoints::kCoinGecko}) {
        auto base = endpoints::base_url(name);
        // One base that cannot be resolved fails the whole command, so the page gets no partial
        // map.
        if (!base) return std::move(base).take_error();
        bases[std::string(name)] = std::move(base).value();
    }
    return bases;
}

}  // namespace

void register_chain_inventory_commands(app::CommandRegistry& registry) {
    registry.add_body("load_evm_nft_page", evm_nft_page);
    registry.add_body("load_tron_nft_page", tron_nft_page);
    registry.add_body("load_robinhood_balance", robinhood_balance);
    registry.add_body("chain_api_endpoints", page_endpoints);
    registry.add_body("chain_api_keys_load", [](const CommandArgs&, const AppHandle& app) {
        return load_chain_api_keys(app);
    });
    registry.add_body("chain_api_keys_save", [](const CommandArgs& args, const AppHandle& app) -> Result<json> {
        // The shape of "keys" is left to save_chain_api_keys, which refuses anything but an object
        // of strings. Success has no value to report and answers null.
        if (Status saved = save_chain_api_keys(app, args.json("keys")); !saved) return std::move(saved).take_error();
        return json(nullptr);
    });
}

}  // namespace zantro::wallet_import
