/*
 * Keeps a planned price, currency and royalty for an asset in one SQLite row and converts such
 * records between JSON, structs and rows. Opening creates the table, imports the caller's older
 * records once and reads everything back; saving checks one record and replaces its row. Both
 * write through the same upsert, but only a save checks the decimal texts, so imported values are
 * bound by the table's constraints alone.
 */
#include "stores/asset_personal_store.h"

#include "common/json_decode.h"
#include "stores/store_database.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace zantro::stores {
namespace {

constexpr NamedMigration kPersonalMigration{"asset-personal-webview-v1"};

// A royalty is a share of the sale price.
constexpr double kMaxRoyaltyPercent = 100.0;

// The CHECK list is what limits the currency: a save does not test it, so "usd" gets as far as
// SQLite and is refused there.
constexpr std::string_view kPersonalCreateTableSql =
    "CREATE TABLE IF NOT EXISTS asset_personal_records ("
    " asset_id TEXT PRIMARY KEY,"
    " planned_price TEXT NOT NULL,"
    " currency TEXT NOT NULL CHECK (currency IN ('BTC', 'ETH', 'SOL', 'USD', 'EUR')),"
    " royalty_percent TEXT NOT NULL)";

// A conflict replaces all three values together; nothing is merged with the earlier row.
constexpr std::string_view kPersonalUpsertSql =
    "INSERT INTO asset_personal_records (asset_id, planned_price, currency, royalty_percent) "
    "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(asset_id) DO UPDATE SET planned_price = excluded.planned_price, "
    "currency = excluded.currency, royalty_percent = excluded.royalty_percent";

// Empty text is not digits, which is how "5." and ".5" come to be refused below.
bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The value of a text that passed is_decimal_text; an empty text counts as 0.
double decimal_value(std::string_view text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

Status upsert(Connection& db, const std::string& asset_id, const PersonalRecord& record) {
    return db.run(kPersonalUpsertSql, asset_id, record.planned_price, record.currency, record.royalty_percent);
}

}  // namespace

bool is_decimal_text(std::string_view text) {
    if (text.empty()) return true;
    const auto point = text.find('.');
    // Without a point, find gives npos and substr takes the whole text. In "1.2.3" the part after
    // the first point is "2.3", which fails the digit check.
    if (!all_digits(text.substr(0, point))) return false;
    if (point != std::string_view::npos && !all_digits(text.substr(point + 1))) return false;
    // A long run of digits overflows to infinity (from_chars reports that as
    // out of range and leaves the value untouched).
    double value = 0;
    // from_chars alone would also take "-1", "1e5" or "inf"; the digit checks above have already
    // ruled those out.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && std::isfinite(value);
}

// Checks only the shape. Number rules wait for save_personal_record and the currency list for the
// table.
Result<PersonalRecord> decode_personal_record(const nlohmann::json& value) {
    decode::ObjectReader reader(value, "struct PersonalRecord");
    PersonalRecord record;
    record.planned_price = reader.text("plannedPrice");
    record.currency = reader.text("currency");
    record.royalty_percent = reader.text("royaltyPercent");
    if (!reader.ok()) return make_error(reader.error());
    return record;
}

Result<PersonalRecords> decode_personal_records(const nlohmann::json& value) {
    return decode::map_of<PersonalRecord>(value, decode_personal_record);
}

ReplyValue personal_records_json(const PersonalRecords& records) {
    ReplyValue out = ReplyValue::object();
    for (const auto& [asset_id, record] : records) {
        ReplyValue item = ReplyValue::object();
        item["plannedPrice"] = record.planned_price;
        item["currency"] = record.currency;
        item["royaltyPercent"] = record.royalty_percent;
        append_member(out, asset_id, std::move(item));
    }
    return out;
}

Result<PersonalRecords> open_personal_records(const AppHandle& app, const PersonalRecords& legacy) {
    auto import_legacy = [&](Connection& db) -> Status {
        for (const auto& [asset_id, record] : legacy) {
            // The first record the table refuses ends the import with that error.
            if (auto written = upsert(db, asset_id, record); !written) return written;
        }
        return {};
    };
    auto read = [](Connection& db) -> Result<PersonalRecords> {
        PersonalRecords records;
        auto rows = db.each_row(
            "SELECT asset_id, planned_price, currency, royalty_percent FROM asset_personal_records",
            [&](const Statement& row) {
                // Column numbers follow the order of the SELECT list, so the two have to change
                // together.
                records.insert_or_assign(std::string(row.column_text(0)),
                                         PersonalRecord{.planned_price = std::string(row.column_text(1)),
                                                        .currency = std::string(row.column_text(2)),
                                                        .royalty_percent = std::string(row.column_text(3))});
            });
        if (!rows) return std::move(rows).take_error();
        return records;
    };
    return open_with_one_time_import(open_store_database(app), kPersonalCreateTableSql, kPersonalMigration, import_legacy, read);
}

Status save_personal_record(const AppHandle& app, const std::string& asset_id, const PersonalRecord& record) {
    // The order matters: decimal_value ignores parse errors, so it may run only after
    // is_decimal_text has passed. A royalty of "100.0" is accepted, "100.5" is not, and an empty
    // one counts as 0.
    if (asset_id.empty() || !is_decimal_text(record.planned_price) || !is_decimal_text(record.royalty_percent) ||
        decimal_value(record.royalty_percent) > kMaxRoyaltyPercent) {
        return make_error(std::string(kInvalidPersonalRecord));
    }
    return in_transaction(open_store_database(app), TransactionKind::Immediate,
                          [&](Connection& db) { return upsert(db, asset_id, record); });
}

}  // namespace zantro::stores
