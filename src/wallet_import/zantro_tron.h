// load_tron_nft_page (one page of 50 TRONSCAN entries: the holdings of a TRON
// address, or the TRC-721 tokens of one contract it owns) and
// load_robinhood_balance (the native balance of an EVM address on Robinhood
// Chain through one eth_getBalance call). Arguments are checked before any
// request; every failure is one fixed sentence without the key. Any thread;
// blocks for at most the request deadline.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zantro::wallet_import {

inline constexpr std::size_t kMaxTronscanPageBytes = 8 * 1024 * 1024;
// A balance answer is a few dozen bytes; a megabyte is already a mistake.
inline constexpr std::size_t kMaxRobinhoodReplyBytes = 1024 * 1024;

struct TronNftPageRequest {
    std::string owner;
    std::string api_key;
    std::optional<std::string> contract;
    std::uint32_t start = 0;
};

// The whole TRONSCAN document once its `code` is the integer 200 and its
// `data` an array.
Result<nlohmann::json> load_tron_nft_page(const TronNftPageRequest& request);

// The balance in wei as the hexadecimal digits of the JSON-RPC quantity,
// without "0x", case kept.
Result<std::string> load_robinhood_balance(const std::string& api_key, const std::string& owner);

}  // namespace zantro::wallet_import
