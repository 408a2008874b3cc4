// Personal records store: per asset the planned sale price, its currency and
// the creator royalty in percent, as decimal texts in asset_personal_records.
// Called by the asset_personal_store_open and _save bodies on the blocking
// pool; its own text is "Invalid asset personal record.", everything else is
// SQLite's message.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <string_view>

namespace zantro::stores {

inline constexpr std::string_view kInvalidPersonalRecord = "Invalid asset personal record.";

struct PersonalRecord {
    std::string planned_price;
    std::string currency;
    std::string royalty_percent;
};

// Ordered by asset id.
using PersonalRecords = std::map<std::string, PersonalRecord>;

Result<PersonalRecord> decode_personal_record(const nlohmann::json& value);
Result<PersonalRecords> decode_personal_records(const nlohmann::json& value);
ReplyValue personal_records_json(const PersonalRecords& records);

// Empty, or digits with an optional "." and digits, finite as a double.
bool is_decimal_text(std::string_view text);

// Creates the table, imports `legacy` once (marker asset-personal-webview-v1)
// and answers every stored record.
Result<PersonalRecords> open_personal_records(const AppHandle& app, const PersonalRecords& legacy);

// Checks the texts, then upserts the asset's record. Relies on an earlier open.
Status save_personal_record(const AppHandle& app, const std::string& asset_id, const PersonalRecord& record);

}  // namespace zantro::stores
