// load_evm_nft_page: one page of the NFTs an EVM address owns on one network,
// from the Alchemy NFT API or Moralis, returned as the provider's JSON value
// unchanged. Every argument is checked before a request leaves the machine;
// every failure is one fixed sentence (never the key, never a provider body).
// Any thread; blocks for at most the request deadline.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zantro::wallet_import {

// A provider page is at most 100 items; anything past this is not a page.
inline constexpr std::size_t kMaxEvmNftPageBytes = 16 * 1024 * 1024;

struct EvmNftPageRequest {
    std::uint64_t chain_id = 0;
    std::string api_key;
    std::string owner;
    std::optional<std::string> page_key;
    std::optional<std::string> provider;
};

Result<nlohmann::json> load_evm_nft_page(const EvmNftPageRequest& request);

}  // namespace zantro::wallet_import
