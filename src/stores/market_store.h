// Market store: the last market API result per request key, the link from each
// imported NFT to its collection, and the history of collection floors derived
// from collection statistics, in market_results, market_collection_links and
// collection_floor_history (marker table market_migrations). Called by the
// market_store_open, market_store_write and market_floor_history bodies on the
// blocking pool; its own texts are "Invalid market result identifier." and
// "Invalid market collection link.", everything else is SQLite's or the JSON
// reader's message.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zantro::stores {

inline constexpr std::string_view kInvalidMarketResult = "Invalid market result identifier.";
inline constexpr std::string_view kInvalidMarketLink = "Invalid market collection link.";

struct MarketResult {
    std::string provider;
    std::optional<std::int64_t> fetched_at;  // milliseconds since the epoch
    nlohmann::json result;                   // the market API's response as received
};

struct MarketData {
    std::map<std::string, MarketResult> results;  // by request key
    std::map<std::string, std::string> links;     // asset id -> collection slug
};

struct FloorHistoryEntry {
    std::string provider;
    std::int64_t observed_at = 0;
    std::string status;  // observed, no_listings, unavailable
    std::optional<std::string> amount;
    std::optional<std::string> currency;
};

Result<MarketData> decode_market_data(const nlohmann::json& value);
ReplyValue market_data_json(const MarketData& data);
ReplyValue floor_history_json(const std::vector<FloorHistoryEntry>& entries);

// "collection:" + a slug, or any key beginning "nft:"; at most 512 bytes.
bool is_valid_request_key(std::string_view key);
// An asset id of ethereum:1: or solana: (at most 200 bytes) and a valid slug.
bool is_valid_collection_link(std::string_view asset_id, std::string_view slug);

// The history row that a collection statistics result stands for.
FloorHistoryEntry floor_history_row(const nlohmann::json& result, std::int64_t observed_at);

// Imports `legacy` once and answers everything stored, in one immediate transaction.
Result<MarketData> open_market_data(const AppHandle& app, const MarketData& legacy);
// Saves `data` whole or not at all.
Status write_market_data(const AppHandle& app, const MarketData& data);
// The floor history of the collection the asset is linked to, by time then provider.
Result<std::vector<FloorHistoryEntry>> read_floor_history(const AppHandle& app, const std::string& asset_id);

}  // namespace zantro::stores
