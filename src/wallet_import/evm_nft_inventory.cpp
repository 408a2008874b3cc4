#include "wallet_import/evm_nft_inventory.h"

#include "common/endpoints.h"
#include "wallet_import/chain_request.h"

#include <array>
#include <string_view>

namespace zantro::wallet_import {
namespace {

enum class Provider { alchemy, moralis };

// The chain id picks the row, the asked provider the column. A row whose
// Alchemy column names Moralis is served by Moralis whichever provider was
// asked for: Alchemy has no NFT API for those networks.
struct Route {
    std::uint64_t chain_id;
    std::string_view display_name;
    std::string_view alchemy_endpoint;  // empty: not served by Alchemy
    std::string_view alchemy_moralis_chain;  // Moralis chain used when "alchemy" was asked; empty: unsupported
    std::string_view moralis_chain;
};

constexpr std::array<Route, 7> kRoutes = {{
    {1, "Ethereum", {}, {}, "0x1"},
    {10, "Optimism", endpoints::kAlchemyNftOptimism, {}, "0xa"},
    {25, "Cronos", {}, "cronos", "0x19"},
    {56, "BNB Smart Chain", {}, "bsc", "0x38"},
    {137, "Polygon", endpoints::kAlchemyNftPolygon, {}, "0x89"},
    {2020, "Ronin", {}, "0x7e4", "0x7e4"},
    {8453, "Base", endpoints::kAlchemyNftBase, {}, "0x2105"},
}};

constexpr std::size_t kMaxAlchemyKey = 256;
constexpr std::size_t kMaxMoralisKey = 4096;
constexpr std::size_t kMaxCursor = 4096;

const Route* find_route(std::uint64_t chain_id) {
    for (const Route& route : kRoutes) {
        if (route.chain_id == chain_id) return &route;
    }
    return nullptr;
}

}  // namespace

Result<nlohmann::json> load_evm_nft_page(const EvmNftPageRequest& request) {
    // 1. Provider: exactly one of the two lower-case names, or none.
    Provider asked = Provider::alchemy;
    if (request.provider) {
        if (*request.provider == "moralis") {
            asked = Provider::moralis;
        } else if (*request.provider != "alchemy") {
            return make_error("Unsupported NFT API provider");
        }
    }

    // 2. Network, and with it the form actually used.
    const Route* route = find_route(request.chain_id);
    Provider form = asked;
    std::string_view moralis_chain;
    if (asked == Provider::moralis) {
        if (!route) return make_error("Unsupported Moralis NFT network");
        moralis_chain = route->moralis_chain;
    } else {
        if (!route || (route->alchemy_endpoint.empty() && route->alchemy_moralis_chain.empty())) {
            return make_error("Unsupported NFT inventory network");
        }
        if (route->alchemy_endpoint.empty()) {
            form = Provider::moralis;
            moralis_chain = route->alchemy_moralis_chain;
        }
    }

    // 3. Key, by the rule of the form in use.
    const std::string_view key = trim_ascii(request.api_key);
    if (form == Provider::alchemy ? !is_alchemy_key(key, kMaxAlchemyKey) : !is_visible_ascii_key(key, kMaxMoralisKey)) {
        return make_error(form == Provider::alchemy ? "Enter a valid Alchemy API key in Settings."
                                                    : "Enter a valid Moralis API key in Settings.");
    }

    // 4. Owner.
    if (!is_evm_address(request.owner)) return make_error("Invalid EVM wallet address.");

    // 5. URL. The key (Alchemy) and the owner have passed character rules
    // that leave nothing a URL could read as structure.
    auto base = endpoints::base_url(form == Provider::alchemy ? route->alchemy_endpoint : endpoints::kMoralis);
    if (!base || !http::parse_url(*base)) return make_error("Could not construct the EVM NFT API request.");
    std::vector<std::pair<std::string_view, std::string_view>> query;
    std::string url = *base;
    if (form == Provider::alchemy) {
        url += "/nft/v3/" + std::string(key) + "/getNFTsForOwner";
        query = {{"owner", request.owner}, {"withMetadata", "true"}, {"pageSize", "100"}};
    } else {
        url += "/api/v2.2/" + request.owner + "/nft";
        query = {{"chain", moralis_chain}, {"normalizeMetadata", "true"}, {"limit", "100"}};
    }

    // 6. Cursor: any text the provider handed out, within bounds.
    if (request.page_key) {
        if (request.page_key->empty() || request.page_key->size() > kMaxCursor) {
            return make_error("Invalid EVM NFT inventory cursor.");
        }
        query.emplace_back(form == Provider::alchemy ? "pageKey" : "cursor", *request.page_key);
    }
    url += "?" + form_query(query);

    // 7 and 8. A fresh client per call; the key travels only to its provider.
    http::Request get{.url = std::move(url)};
    if (form == Provider::moralis) get.headers.emplace_back("X-API-Key", std::string(key));
    const ChainReply reply = send_chain_request(std::move(get), kMaxEvmNftPageBytes);
    switch (reply.outcome) {
    case ChainOutcome::ok: break;
    case ChainOutcome::bad_url: return make_error("Could not construct the EVM NFT API request.");
    case ChainOutcome::timed_out: return make_error("EVM NFT API request timed out.");
    case ChainOutcome::unreachable: return make_error("Zantro could not reach the EVM NFT API.");
    case ChainOutcome::bad_status: {
        // 9. The status alone, with a hint where the key or plan is the usual cause.
        std::string text = std::string(route->display_name) + " NFT API returned HTTP " + std::to_string(reply.status) + ".";
        if (reply.status == 401 || reply.status == 403) {
            text += form == Provider::moralis ? " Check your Moralis API key and plan."
                                              : " Check your Alchemy app network and NFT API settings.";
        }
        return make_error(std::move(text));
    }
    case ChainOutcome::too_large: return make_error("EVM NFT API response exceeded the size limit.");
    case ChainOutcome::read_failed: return make_error("Could not read the EVM NFT API response.");
    }

    // 11. The provider's document, unchanged.
    auto value = nlohmann::json::parse(reply.body, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return make_error("Invalid JSON returned by the EVM NFT API.");
    return value;
}

}  // namespace zantro::wallet_import
