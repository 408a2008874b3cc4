// Asset status store: one status record per asset (an optional state and a
// history of recorded actions) kept whole as JSON in asset_status_records.
// Called by the asset_status_store_open and asset_status_store_edit bodies on
// the blocking pool; it has no sentences of its own: failures are the argument
// decoder's reasons, SQLite's messages and the JSON reader's messages.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zantro::stores {

inline constexpr std::array<std::string_view, 4> kAssetStates = {"on-chain", "draft", "pending", "unverified"};
inline constexpr std::array<std::string_view, 5> kAssetActionKinds = {"transferred", "sold", "pre-mint", "mint",
                                                                      "sale-24h"};
inline constexpr std::array<std::string_view, 3> kAssetActionSources = {"manual", "market", "chain"};

// Enumerated fields hold one of the names above (checked when decoded).
struct AssetAction {
    std::string type;
    double at = 0;  // milliseconds since the epoch, fractions allowed
    std::string source;
    std::optional<bool> reviewed;
};

struct AssetStatusRecord {
    std::optional<std::string> state;
    std::vector<AssetAction> actions;
};

struct StatusEdit {
    enum class Kind { SetState, AddAction, ClearActions };
    Kind kind = Kind::ClearActions;
    std::string state;        // SetState
    std::string action_type;  // AddAction
    double at = 0;            // AddAction
};

// Ordered by asset id, byte by byte.
using AssetStatusRecords = std::map<std::string, AssetStatusRecord>;

Result<AssetStatusRecord> decode_asset_status_record(const nlohmann::json& value);
Result<AssetStatusRecords> decode_asset_status_records(const nlohmann::json& value);
Result<StatusEdit> decode_status_edit(const nlohmann::json& value);

// The written form: `state` only when set, `actions` always; `reviewed` only when
// set. Fields in that order, as stored.
nlohmann::ordered_json status_record_json(const AssetStatusRecord& record);
// The open reply: asset ids in ascending byte order.
ReplyValue status_records_json(const AssetStatusRecords& records);

// Creates the table, imports `legacy` once (marker asset-status-webview-v1)
// and answers every stored record, all in one immediate transaction.
Result<AssetStatusRecords> migrate_and_read_status_records(const AppHandle& app, const AssetStatusRecords& legacy);

// Applies one edit to one asset's record and answers the record as written.
// Relies on an earlier open having created the table.
Result<AssetStatusRecord> apply_status_edit(const AppHandle& app, const std::string& asset_id, const StatusEdit& edit);

}  // namespace zantro::stores
