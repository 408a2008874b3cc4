/*
 * Caches marketplace results, links assets to collection slugs and builds a floor price history
 * out of the cached results. Ordinary writes and the one-time import share one save routine, which
 * validates entries, upserts results and links, and derives history rows from collection results.
 * A stored result gives way only to one at least as recent, while the history also takes late
 * arrivals. An asset's history is found through its link, so an asset without a link has an empty
 * one.
 */
#include "stores/market_store.h"

#include "common/json_decode.h"
#include "stores/record_text.h"
#include "stores/store_database.h"

#include <algorithm>
#include <cctype>

namespace zantro::stores {
namespace {

// The one provider accepted on save, and also the name written into derived history rows.
constexpr std::string_view kMarketProvider = "opensea";
// Besides naming the kind of key, this prefix marks the results that feed the floor history, and
// it is cut off to get the slug.
constexpr std::string_view kCollectionKeyPrefix = "collection:";
constexpr std::string_view kNftKeyPrefix = "nft:";
// Caps on what the page may key by; they bound the rows a write can add.
constexpr std::size_t kMaxRequestKeyBytes = 512;
constexpr std::size_t kMaxLinkAssetIdBytes = 200;
constexpr std::size_t kMaxSlugLength = 120;

// The time is part of the history key, so an observation saved twice stays one row. Amount and
// currency are nullable because only observed rows carry them.
constexpr std::string_view kCreateTablesSql =
    "CREATE TABLE IF NOT EXISTS market_migrations (name TEXT PRIMARY KEY);"
    "CREATE TABLE IF NOT EXISTS market_results ("
    " request_key TEXT PRIMARY KEY,"
    " provider TEXT NOT NULL,"
    " fetched_at INTEGER,"
    " payload TEXT NOT NULL CHECK (json_valid(payload)));"
    "CREATE TABLE IF NOT EXISTS market_collection_links ("
    " asset_id TEXT PRIMARY KEY,"
    " collection_slug TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS collection_floor_history ("
    " provider TEXT NOT NULL,"
    " collection_slug TEXT NOT NULL,"
    " observed_at INTEGER NOT NULL,"
    " status TEXT NOT NULL CHECK (status IN ('observed', 'no_listings', 'unavailable')),"
    " amount TEXT,"
    " currency TEXT,"
    " PRIMARY KEY (provider, collection_slug, observed_at));";

// With a stored time of 200, an incoming 150 changes nothing, while 200 or 250 replaces the row.
// An incoming result without a time cannot replace a timed one, because comparing with NULL is not
// true in SQL. A stored result without a time gives way to anything.
constexpr std::string_view kUpsertResultSql =
    "INSERT INTO market_results (request_key, provider, fetched_at, payload) VALUES (?1, ?2, ?3, ?4)\n"
    "ON CONFLICT(request_key) DO UPDATE SET provider=excluded.provider,\n"
    "fetched_at=excluded.fetched_at, payload=excluded.payload\n"
    "WHERE market_results.fetched_at IS NULL OR excluded.fetched_at >= market_results.fetched_at";

// The first row for a provider, slug and time is kept, and a repeat is dropped without an error,
// so the same result may be saved any number of times.
constexpr std::string_view kInsertHistorySql =
    "INSERT OR IGNORE INTO collection_floor_history\n"
    "(provider, collection_slug, observed_at, status, amount, currency) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

// An asset has one slug. Changing it switches the asset to the other collection's history at once,
// since history rows carry the slug and not the asset.
constexpr std::string_view kUpsertLinkSql =
    "INSERT INTO market_collection_links (asset_id, collection_slug) VALUES (?1, ?2)\n"
    "ON CONFLICT(asset_id) DO UPDATE SET collection_slug=excluded.collection_slug";

// Joining on the slug lets all assets of a collection share its history rows. The provider breaks
// ties between equal times, which keeps the order stable.
constexpr std::string_view kFloorHistorySql =
    "SELECT h.provider, h.observed_at, h.status, h.amount, h.currency\n"
    "FROM market_collection_links l\n"
    "JOIN collection_floor_history h ON h.collection_slug = l.collection_slug\n"
    "WHERE l.asset_id = ?1\n"
    "ORDER BY h.observed_at, h.provider";

// The parameter is unsigned char because isalnum has undefined behaviour for negative values,
// which a plain char can hold for non-ASCII bytes.
bool is_valid_slug(std::string_view slug) {
    return !slug.empty() && slug.size() <= kMaxSlugLength &&
           std::all_of(slug.begin(), slug.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

// The result member is kept as free JSON. The provider is read as any text and compared with the
// accepted one only on save.
Result<MarketResult> decode_market_result(const nlohmann::json& value) {
    decode::ObjectReader reader(value, "struct MarketResult");
    MarketResult result;
    result.provider = reader.text("provider");
    result.fetched_at = reader.optional_i64("fetchedAt");
    result.result = reader.value("result");
    if (!reader.ok()) return make_error(reader.error());
    return result;
}

// dump throws when a string holds invalid UTF-8; catching it here turns that into an ordinary
// error result.
Result<std::string> json_text(const nlohmann::json& value) {
    try {
        return value.dump();
    } catch (const nlohmann::json::exception& error) {
        return make_error(error.what());
    }
}

// Entries are checked and written one after another, so a bad one is found after earlier ones are
// already in the tables. Callers therefore need a transaction that is not committed when this
// fails.
Status save_market_data(Connection& db, const MarketData& data) {
    for (const auto& [key, result] : data.results) {
        if (result.provider != kMarketProvider || !is_valid_request_key(key)) {
            return make_error(std::string(kInvalidMarketResult));
        }
        auto payload = json_text(result.result);
        if (!payload) return std::move(payload).take_error();
        if (auto upserted = db.run(kUpsertResultSql, key, result.provider, result.fetched_at, *payload); !upserted) {
            return upserted;
        }
        // Every collection statistics result with a time is a floor
        // observation, even one too old to replace the stored result.
        if (key.starts_with(kCollectionKeyPrefix) && result.fetched_at) {
            // Derived from the incoming result and not from the stored row, because the upsert
            // above may have left an older or newer row as it was.
            const FloorHistoryEntry row = floor_history_row(result.result, *result.fetched_at);
            // For "collection:abc" the history stores "abc", the same form as collection_slug in
            // the links table; the history query joins on that equality.
            if (auto added = db.run(kInsertHistorySql, row.provider, key.substr(kCollectionKeyPrefix.size()),
                                    row.observed_at, row.status, row.amount, row.currency);
                !added) {
                return added;
            }
        }
    }
    // Links do not depend on results: a link may name a slug for which nothing has been fetched
    // yet.
    for (const auto& [asset_id, slug] : data.links) {
        if (!is_valid_collection_link(asset_id, slug)) return make_error(std::string(kInvalidMarketLink));
        if (auto linked = db.run(kUpsertLinkSql, asset_id, slug); !linked) return linked;
    }
    return {};
}

Result<MarketData> load_market_data(Connection& db) {
    MarketData data;
    auto results = db.each_row(
        "SELECT request_key, provider, fetched_at, payload FROM market_results", [&](const Statement& row) {
            // The payload was stored as text and is parsed back here; one row that fails to parse
            // fails the whole load.
            auto payload = decode::parse(row.column_text(3));
            if (!payload) return Status(std::move(payload).take_error());
            MarketResult result{.provider = std::string(row.column_text(1)), .fetched_at = {},
                                .result = std::move(*payload)};
            // A NULL time stays an empty optional. Reading it as a number would give 0, which
            // looks like a real time.
            if (!row.column_is_null(2)) result.fetched_at = row.column_int64(2);
            data.results.insert_or_assign(std::string(row.column_text(0)), std::move(result));
            return Status();
        });
    if (!results) return std::move(results).take_error();
    auto links = db.each_row("SELECT asset_id, collection_slug FROM market_collection_links",
                             [&](const Statement& row) {
                                 data.links.insert_or_assign(std::string(row.column_text(0)),
                                                             std::string(row.column_text(1)));
                             });
    if (!links) return std::move(links).take_error();
    return data;
}

// Creates the tables on the way, so the floor history can be read before any market data has been
// opened or written.
Result<Connection> open_market_store(const AppHandle& app) { return open_store_with_tables(app, kCreateTablesSql); }

// The market store keeps its own marker table, older than zantro_migrations.
struct MarketMigration {
    // done looks for the very row that mark inserts, so the name has to be the same in both. It is
    // the primary key, which makes a second mark fail.
    Result<bool> done(Connection& db) const {
        return db.query_bool("SELECT 1 FROM market_migrations WHERE name = 'webview-v1'");
    }
    Status mark(Connection& db) const { return db.run("INSERT INTO market_migrations (name) VALUES ('webview-v1')"); }
};

}  // namespace

// The part after the nft prefix is bound only by the overall length. A collection key must go on
// with a valid slug, because that part becomes the history's collection_slug.
bool is_valid_request_key(std::string_view key) {
    if (key.size() > kMaxRequestKeyBytes) return false;
    if (key.starts_with(kNftKeyPrefix)) return true;
    return key.starts_with(kCollectionKeyPrefix) && is_valid_slug(key.substr(kCollectionKeyPrefix.size()));
}

bool is_valid_collection_link(std::string_view asset_id, std::string_view slug) {
    return asset_id.size() <= kMaxLinkAssetIdBytes &&
           (asset_id.starts_with("ethereum:1:") || asset_id.starts_with("solana:")) && is_valid_slug(slug);
}

// Starts as "unavailable", and each early return below leaves it so unless the floor is exactly 0.
// A total with floor_price 1.5 and floor_price_symbol "ETH" gives status "observed", amount "1.5"
// and currency "ETH".
FloorHistoryEntry floor_history_row(const nlohmann::json& result, std::int64_t observed_at) {
    FloorHistoryEntry row{.provider = std::string(kMarketProvider), .observed_at = observed_at,
                          .status = "unavailable", .amount = {}, .currency = {}};
    const nlohmann::json* total = nullptr;
    if (result.is_object()) {
        if (auto it = result.find("total"); it != result.end() && it->is_object()) total = &*it;
    }
    if (total == nullptr) return row;
    const auto floor = total->find("floor_price");
    if (floor == total->end() || !floor->is_number()) return row;
    const double value = floor->get<double>();
    if (value < 0) return row;
    // Zero means that nothing is listed. It is settled before the symbol is looked at, so a
    // missing symbol does not turn it into "unavailable".
    if (value == 0) {
        row.status = "no_listings";
        return row;
    }
    const auto symbol = total->find("floor_price_symbol");
    if (symbol == total->end() || !symbol->is_string()) return row;
    const std::string& text = symbol->get_ref<const std::string&>();
    // Trimming serves only this blank test; the currency is stored as received.
    if (trim_white_space(text).empty()) return row;
    // Status, amount and currency are set together, so an observed row has both texts and any
    // other row has neither. The amount is written from the JSON number and not from value, which
    // spares large integers the rounding to double.
    row.status = "observed";
    row.amount = floor->dump();  // integers as digits, fractions in their shortest round-trip form
    row.currency = text;
    return row;
}

namespace {

Result<std::map<std::string, MarketResult>> decode_results(const nlohmann::json& value) {
    return decode::map_of<MarketResult>(value, decode_market_result);
}

Result<std::map<std::string, std::string>> decode_links(const nlohmann::json& value) {
    return decode::map_of<std::string>(value, decode::text);
}

}  // namespace

// Checks the shape only. Providers, keys and slugs are judged later, by save_market_data on a
// write and by importable_legacy on an import.
Result<MarketData> decode_market_data(const nlohmann::json& value) {
    decode::ObjectReader reader(value, "struct MarketData");
    MarketData data;
    data.results = reader.required<std::map<std::string, MarketResult>>("results", decode_results);
    data.links = reader.required<std::map<std::string, std::string>>("links", decode_links);
    if (!reader.ok()) return make_error(reader.error());
    return data;
}

ReplyValue market_data_json(const MarketData& data) {
    ReplyValue out = ReplyValue::object();
    auto& results = out["results"] = ReplyValue::object();
    for (const auto& [key, result] : data.results) {
        // The market API's own response is a free value: its keys stay sorted.
        append_member(results, key,
                      ReplyValue{{"provider", result.provider},
                                 {"fetchedAt", result.fetched_at ? ReplyValue(*result.fetched_at) : nullptr},
                                 {"result", ReplyValue(result.result)}});
    }
    auto& links = out["links"] = ReplyValue::object();
    for (const auto& [asset_id, slug] : data.links) append_member(links, asset_id, slug);
    return out;
}

ReplyValue floor_history_json(const std::vector<FloorHistoryEntry>& entries) {
    ReplyValue out = ReplyValue::array();
    for (const auto& entry : entries) {
        // Amount and currency appear as null for entries that are not "observed", which gives all
        // entries the same five members.
        out.push_back({{"provider", entry.provider},
                       {"observedAt", entry.observed_at},
                       {"status", entry.status},
                       {"amount", entry.amount ? ReplyValue(*entry.amount) : nullptr},
                       {"currency", entry.currency ? ReplyValue(*entry.currency) : nullptr}});
    }
    return out;
}

// The older browser cache holds only market data fetched earlier, which can be
// fetched again. An entry this store refuses is left out of the import: kept
// in, it would fail every open for good, since the marker would never be
// written and the page keeps the older keys until an open succeeds.
MarketData importable_legacy(const MarketData& legacy) {
    MarketData kept;
    for (const auto& [key, result] : legacy.results) {
        // These are the tests save_market_data applies, including whether the result can be turned
        // into text. A rule added there has to be added here too, or one old entry could again
        // block the open.
        if (result.provider == kMarketProvider && is_valid_request_key(key) && json_text(result.result)) {
            kept.results.emplace(key, result);
        }
    }
    for (const auto& [asset_id, slug] : legacy.links) {
        if (is_valid_collection_link(asset_id, slug)) kept.links.emplace(asset_id, slug);
    }
    return kept;
}

Result<MarketData> open_market_data(const AppHandle& app, const MarketData& legacy) {
    // The tables are made when the store opens, before the transaction.
    auto import_legacy = [&](Connection& db) { return save_market_data(db, importable_legacy(legacy)); };
    // The empty SQL argument is deliberate, as open_market_store has already created the tables.
    return open_with_one_time_import(open_market_store(app), {}, MarketMigration{}, import_legacy, load_market_data);
}

Status write_market_data(const AppHandle& app, const MarketData& data) {
    auto db = open_store_connection(app);
    if (!db) return std::move(db).take_error();
    // The tables are created as part of the write transaction here, so a write does not depend on
    // an earlier open. tx is declared after db and is therefore destroyed first, while its
    // connection still exists.
    auto tx = begin_write_with_tables(*db, kCreateTablesSql);
    if (!tx) return std::move(tx).take_error();
    // Returning without a commit drops the entries written before the failing one.
    if (auto saved = save_market_data(*db, data); !saved) return saved;
    // The commit can fail as well, so its status is the answer.
    return tx->commit();
}

Result<std::vector<FloorHistoryEntry>> read_floor_history(const AppHandle& app, const std::string& asset_id) {
    auto db = open_market_store(app);
    if (!db) return std::move(db).take_error();
    std::vector<FloorHistoryEntry> entries;
    // The asset id after the callback is bound to ?1. An asset with no link matches no rows and
    // gives an empty list, not an error.
    auto read = db->each_row(
        kFloorHistorySql,
        [&](const Statement& row) {
            FloorHistoryEntry entry{.provider = std::string(row.column_text(0)),
                                    .observed_at = row.column_int64(1),
                                    .status = std::string(row.column_text(2)), .amount = {}, .currency = {}};
            if (!row.column_is_null(3)) entry.amount = std::string(row.column_text(3));
            if (!row.column_is_null(4)) entry.currency = std::string(row.column_text(4));
            entries.push_back(std::move(entry));
        },
        asset_id);
    if (!read) return std::move(read).take_error();
    return entries;
}

}  // namespace zantro::stores
