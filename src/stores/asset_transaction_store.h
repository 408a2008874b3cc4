// Asset transactions store: the transactions the user records for items (id per
// chain, amount as decimal text, currency, badge) and the items each belongs
// to, in asset_transactions and asset_transaction_assets. Called by the
// asset_transaction_store_open and _save bodies on the blocking pool; its own
// texts are "Enter a transaction ID." and "Invalid transaction amount or
// currency.", everything else is SQLite's message unchanged.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace zantro::stores {

inline constexpr std::string_view kEnterTransactionId = "Enter a transaction ID.";
inline constexpr std::string_view kInvalidTransactionAmount = "Invalid transaction amount or currency.";

struct AssetTransaction {
    std::string id;
    std::string chain;
    std::vector<std::string> asset_ids;
    std::string badge;
    std::string amount;
    std::string currency;
};

Result<AssetTransaction> decode_asset_transaction(const nlohmann::json& value);
Result<std::vector<AssetTransaction>> decode_asset_transactions(const nlohmann::json& value);
ReplyValue asset_transactions_json(const std::vector<AssetTransaction>& transactions);

// Decimal places of each accepted currency; 0 for any other text.
int currency_decimal_places(std::string_view currency);
// The money rule: digits, then optionally "." and 1..places digits; 1..40 bytes.
bool is_valid_amount(std::string_view amount, std::string_view currency);

// The id as it is stored: trimmed, and lower-cased unless the chain is solana.
// Fails with kEnterTransactionId when empty or over 160 UTF-16 units.
Result<std::string> fold_transaction_id(std::string_view id, std::string_view chain);

// Creates the tables, imports `legacy` once (marker
// asset-transactions-webview-v1) and answers every transaction.
Result<std::vector<AssetTransaction>> open_asset_transactions(const AppHandle& app,
                                                              const std::vector<AssetTransaction>& legacy);

// Checks and folds the id, upserts the transaction, adds its links and answers
// every transaction. Relies on an earlier open having created the tables.
Result<std::vector<AssetTransaction>> save_asset_transaction(const AppHandle& app, AssetTransaction record);

}  // namespace zantro::stores
