/*
 * Records transactions and the assets they belong to in two SQLite tables, and answers the
 * complete list after an open or a save. A save folds the id, checks the amount against its
 * currency, upserts the transaction and then adds its links. The one-time import shares that
 * insert path but folds ids without the length limit. Folding has to come before the insert,
 * because chain and id form the key that decides whether a record is new or updates an existing
 * one.
 */
#include "stores/asset_transaction_store.h"

#include "common/json_decode.h"
#include "stores/record_text.h"
#include "stores/store_database.h"

#include <algorithm>
#include <cstdint>

namespace zantro::stores {
namespace {

constexpr NamedMigration kTransactionMigration{"asset-transactions-webview-v1"};

// Longest transaction id a user may enter, in UTF-16 code units.
constexpr std::size_t kMaxTransactionIdUnits = 160;
// Longest amount text; keeps an 18-decimal ETH amount well inside it.
constexpr std::size_t kMaxAmountBytes = 40;

// The CHECK lists are what limits chain and badge, since the insert code tests only amount and
// currency. The foreign key requires a transaction row to exist before a link to it is added.
constexpr std::string_view kCreateTablesSql =
    "CREATE TABLE IF NOT EXISTS asset_transactions ("
    " chain TEXT NOT NULL CHECK (chain IN ('bitcoin', 'ethereum', 'solana')),"
    " id TEXT NOT NULL CHECK (id <> ''),"
    " badge TEXT NOT NULL CHECK (badge IN ('sold', 'none')),"
    " amount TEXT NOT NULL,"
    " currency TEXT NOT NULL CHECK (currency IN ('USD', 'EUR', 'BTC', 'ETH', 'SOL')),"
    " PRIMARY KEY (chain, id));"
    "CREATE TABLE IF NOT EXISTS asset_transaction_assets ("
    " chain TEXT NOT NULL,"
    " transaction_id TEXT NOT NULL,"
    " asset_id TEXT NOT NULL,"
    " PRIMARY KEY (chain, transaction_id, asset_id),"
    " FOREIGN KEY (chain, transaction_id) REFERENCES asset_transactions (chain, id));";

// An update in place keeps the row's rowid, so an edited transaction keeps its position in the
// list, which is sorted by rowid. Replacing the row would move it to the end.
constexpr std::string_view kUpsertTransactionSql =
    "INSERT INTO asset_transactions (chain, id, badge, amount, currency) VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(chain, id) DO UPDATE SET badge = excluded.badge, amount = excluded.amount, "
    "currency = excluded.currency";

// Repeating a link changes nothing, so an asset may be listed twice or saved again. Links are only
// ever added here: saving asset "b" on a transaction already linked to "a" leaves it linked to
// both.
constexpr std::string_view kInsertLinkSql =
    "INSERT INTO asset_transaction_assets (chain, transaction_id, asset_id) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(chain, transaction_id, asset_id) DO NOTHING";

// The LEFT JOIN keeps transactions that have no links; they come back once with a null asset_id.
// Sorting by t.rowid first puts all rows of a transaction next to each other, which
// list_asset_transactions depends on.
constexpr std::string_view kListSql =
    "SELECT t.rowid, t.id, t.chain, t.badge, t.amount, t.currency, l.asset_id "
    "FROM asset_transactions t "
    "LEFT JOIN asset_transaction_assets l ON l.chain = t.chain AND l.transaction_id = t.id "
    "ORDER BY t.rowid, l.rowid";

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Must run inside a transaction: the upsert has already been done when a link fails, and only a
// rollback takes it back.
Status insert_asset_transaction(Connection& db, const AssetTransaction& record) {
    if (!is_valid_amount(record.amount, record.currency)) return make_error(std::string(kInvalidTransactionAmount));
    if (auto upserted =
            db.run(kUpsertTransactionSql, record.chain, record.id, record.badge, record.amount, record.currency);
        !upserted) {
        return upserted;
    }
    if (record.asset_ids.empty()) return {};
    // One prepared statement, run once per linked item.
    auto link = db.prepare(kInsertLinkSql, record.chain, record.id, std::string_view{});
    // The empty third value is a placeholder that the loop overwrites before the first run.
    if (!link) return std::move(link).take_error();
    for (const auto& asset_id : record.asset_ids) {
        // Only parameter 3 changes. Chain and id stay bound, because resetting a SQLite statement
        // does not clear its bindings.
        if (auto bound = link->bind(3, asset_id); !bound) return bound;
        if (auto ran = link->run(); !ran) return ran;
        // SQLite refuses to bind to a statement that has run and not been reset, so the next round
        // needs this.
        if (auto reset = link->reset(); !reset) return reset;
    }
    return {};
}

Result<std::vector<AssetTransaction>> list_asset_transactions(Connection& db) {
    std::vector<AssetTransaction> list;
    std::int64_t previous_rowid = 0;
    auto read = db.each_row(kListSql, [&](const Statement& row) {
        const std::int64_t rowid = row.column_int64(0);
        // A new rowid starts a new transaction. Rows (1, a), (1, b), (2, null) become two entries,
        // the first with assets a and b and the second with none. The empty test covers the first
        // row, when previous_rowid holds no real value yet.
        if (list.empty() || rowid != previous_rowid) {
            list.push_back(AssetTransaction{
                .id = std::string(row.column_text(1)),
                .chain = std::string(row.column_text(2)),
                .asset_ids = {},
                .badge = std::string(row.column_text(3)),
                .amount = std::string(row.column_text(4)),
                .currency = std::string(row.column_text(5)),
            });
            previous_rowid = rowid;
        }
        if (!row.column_is_null(6)) list.back().asset_ids.emplace_back(row.column_text(6));
    });
    if (!read) return std::move(read).take_error();
    return list;
}

}  // namespace

// The result 0 doubles as "unknown currency", so a currency without decimals could not be added
// without changing is_valid_amount too.
int currency_decimal_places(std::string_view currency) {
    if (currency == "USD" || currency == "EUR") return 2;
    if (currency == "BTC") return 8;
    if (currency == "ETH") return 18;
    if (currency == "SOL") return 9;
    return 0;
}

// For USD "1.25" passes and "1.255" fails with three places against two. "1." and ".5" fail for
// every currency, as both sides of a point need digits.
bool is_valid_amount(std::string_view amount, std::string_view currency) {
    const int places = currency_decimal_places(currency);
    if (places == 0 || amount.empty() || amount.size() > kMaxAmountBytes) return false;
    const auto point = amount.find('.');
    const std::string_view whole = amount.substr(0, point);
    if (whole.empty() || !std::all_of(whole.begin(), whole.end(), is_ascii_digit)) return false;
    if (point == std::string_view::npos) return true;
    const std::string_view fraction = amount.substr(point + 1);
    return !fraction.empty() && fraction.size() <= static_cast<std::size_t>(places) &&
           std::all_of(fraction.begin(), fraction.end(), is_ascii_digit);
}

Result<std::string> fold_transaction_id(std::string_view id, std::string_view chain) {
    std::string folded = trim_white_space(id);
    // The length is measured after trimming, so surrounding white space does not count towards the
    // limit.
    if (folded.empty() || utf16_length(folded) > kMaxTransactionIdUnits) {
        return make_error(std::string(kEnterTransactionId));
    }
    // Bitcoin and Ethereum ids are hex and case-insensitive; Solana ids are
    // base58, where case matters.
    if (chain != "solana") folded = full_lower_case(folded);
    return folded;
}

// Chain, badge and currency are taken as plain text here; their allowed values are enforced on
// insert.
Result<AssetTransaction> decode_asset_transaction(const nlohmann::json& value) {
    decode::ObjectReader reader(value, "struct AssetTransaction");
    AssetTransaction record;
    record.id = reader.text("id");
    record.chain = reader.text("chain");
    record.asset_ids = reader.text_list("assetIds");
    record.badge = reader.text("badge");
    record.amount = reader.text("amount");
    record.currency = reader.text("currency");
    if (!reader.ok()) return make_error(reader.error());
    return record;
}

Result<std::vector<AssetTransaction>> decode_asset_transactions(const nlohmann::json& value) {
    return decode::list_of<AssetTransaction>(value, decode_asset_transaction);
}

ReplyValue asset_transactions_json(const std::vector<AssetTransaction>& transactions) {
    ReplyValue out = ReplyValue::array();
    for (const auto& t : transactions) {
        ReplyValue item = ReplyValue::object();
        item["id"] = t.id;
        item["chain"] = t.chain;
        item["assetIds"] = t.asset_ids;
        item["badge"] = t.badge;
        item["amount"] = t.amount;
        item["currency"] = t.currency;
        out.push_back(std::move(item));
    }
    return out;
}

Result<std::vector<AssetTransaction>> open_asset_transactions(const AppHandle& app,
                                                              const std::vector<AssetTransaction>& legacy) {
    auto import_legacy = [&](Connection& db) -> Status {
        // Each record is copied because its id is rewritten while the caller's list stays
        // unchanged.
        for (AssetTransaction record : legacy) {
            // Older lists kept ids as typed. Stored unfolded, "ABCD" would sit
            // beside the "abcd" that every later save of the same id writes,
            // so the import folds ids by the save's rule (no length check:
            // the user's older records are kept, not refused).
            std::string folded = trim_white_space(record.id);
            // Older ids that differ only in case now meet in one row: for ethereum, "ABCD"
            // followed by "abcd" keeps the second record's amount, currency and badge and the
            // links of both. An id that trims to nothing is still refused by the table.
            record.id = record.chain == "solana" ? std::move(folded) : full_lower_case(folded);
            if (auto inserted = insert_asset_transaction(db, record); !inserted) return inserted;
        }
        return {};
    };
    return open_with_one_time_import(open_store_database(app), kCreateTablesSql, kTransactionMigration, import_legacy,
                                     list_asset_transactions);
}

Result<std::vector<AssetTransaction>> save_asset_transaction(const AppHandle& app, AssetTransaction record) {
    // Done before the database is opened, so an unusable id costs no write lock.
    auto folded = fold_transaction_id(record.id, record.chain);
    if (!folded) return std::move(folded).take_error();
    record.id = std::move(*folded);

    // Links refer to their transaction: open_store_database turns foreign keys
    // on for every store connection, before any transaction.
    auto save = [&](Connection& db) -> Result<std::vector<AssetTransaction>> {
        if (auto inserted = insert_asset_transaction(db, record); !inserted) return std::move(inserted).take_error();
        // Read within the same transaction, so the answer includes the record just written and no
        // other writer's change can slip in between.
        return list_asset_transactions(db);
    };
    return in_transaction(open_store_database(app), TransactionKind::Immediate, save);
}

}  // namespace zantro::stores
