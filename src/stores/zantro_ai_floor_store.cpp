/*
 * Validates price observations, stores them as JSON payloads and reads the current ones back. A
 * save writes the same payload to a current row and to a history row, while a read uses only the
 * current rows. save_ai_floor does no checks itself, so check_ai_floor has to come first. Stored
 * payloads go back through decode_ai_floor, so the writer and the decoder must agree on the
 * fields.
 */
#include "stores/zantro_ai_floor_store.h"

#include "common/json_decode.h"
#include "market/collection_url.h"
#include "platform/clock.h"
#include "stores/store_database.h"

#include <array>
#include <cmath>

namespace zantro::stores {
namespace {

// These names must match both the reads in decode_ai_floor and the keys written by ai_floor_json.
// A key written but not listed here would make stored rows unreadable.
constexpr std::array<std::string_view, 6> kAiFloorFields = {"key",       "amount",     "currency",
                                                            "sourceUrl", "observedAt", "evidence"};
constexpr std::string_view kBitcoin = "bitcoin";
constexpr std::string_view kBtc = "BTC";

// A collection key is a short JSON pair; the cap keeps stored keys small.
constexpr std::size_t kMaxCollectionKeyBytes = 512;
// No floor can exceed every bitcoin there will ever be.
constexpr double kMaxFloorBtc = 21'000'000.0;
// Evidence is a quote of the page, not the page.
constexpr std::size_t kMaxEvidenceBytes = 500;
// An observation may come from a clock up to a minute ahead of ours, and is
// only taken while it is fresh.
constexpr std::uint64_t kClockSkewAllowanceMs = 60'000;
constexpr std::uint64_t kMaxObservationAgeMs = 300'000;

// The first table holds one row per collection. The second holds one per collection and
// observation time, so later observations add rows instead of replacing them.
constexpr std::string_view kFloorCreateTablesSql =
    "CREATE TABLE IF NOT EXISTS zantro_ai_floors ("
    " collection_key TEXT PRIMARY KEY,"
    " payload TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS zantro_ai_floor_history ("
    " collection_key TEXT NOT NULL,"
    " observed_at INTEGER NOT NULL,"
    " payload TEXT NOT NULL,"
    " PRIMARY KEY (collection_key, observed_at));";

Result<Connection> open_ai_floor_store(const AppHandle& app) { return open_store_with_tables(app, kFloorCreateTablesSql); }

// The key's elements when it is a JSON array of strings.
Result<std::vector<std::string>> collection_key_parts(std::string_view key) {
    // Bad JSON and a wrong element type give the same error text. The number of elements and their
    // content are left to check_ai_floor.
    auto parsed = decode::parse(key);
    if (!parsed) return make_error(std::string(kInvalidCollectionKey));
    auto parts = decode::text_list(*parsed);
    if (!parts) return make_error(std::string(kInvalidCollectionKey));
    return parts;
}

// Both ends of the window are included: with now at 1,000,000, times from 700,000 to 1,060,000 are
// accepted.
bool observation_is_fresh(std::uint64_t observed_at, std::uint64_t now) {
    // Saturating: a clock near the end of the range must not wrap.
    const std::uint64_t latest = now > UINT64_MAX - kClockSkewAllowanceMs ? UINT64_MAX : now + kClockSkewAllowanceMs;
    if (observed_at > latest) return false;
    // A time ahead of now counts as age 0, because the unsigned subtraction would otherwise wrap
    // to a huge age and refuse it.
    const std::uint64_t age = observed_at > now ? 0 : now - observed_at;
    return age <= kMaxObservationAgeMs;
}

}  // namespace

Result<AiFloor> decode_ai_floor(const nlohmann::json& value) {
    decode::ObjectReader reader(value, "struct AiFloor");
    AiFloor floor;
    floor.key = reader.text("key");
    floor.amount = reader.f64("amount");
    floor.currency = reader.text("currency");
    floor.source_url = reader.text("sourceUrl");
    floor.observed_at = reader.u64("observedAt");
    floor.evidence = reader.text("evidence");
    reader.deny_unknown_fields(kAiFloorFields);
    // The floor may be only partly filled after a failed read, so it is handed out only once the
    // reader reports no error.
    if (!reader.ok()) return make_error(reader.error());
    return floor;
}

nlohmann::ordered_json ai_floor_json(const AiFloor& floor) {
    // ordered_json keeps insertion order, so the order of these assignments is the field order of
    // the stored text.
    nlohmann::ordered_json out;
    out["key"] = floor.key;
    out["amount"] = floor.amount;
    out["currency"] = floor.currency;
    out["sourceUrl"] = floor.source_url;
    out["observedAt"] = floor.observed_at;
    out["evidence"] = floor.evidence;
    return out;
}

ReplyValue ai_floors_json(const AiFloors& floors) {
    ReplyValue out = ReplyValue::object();
    for (const auto& [key, floor] : floors) append_member(out, key, ai_floor_json(floor));
    return out;
}

// The address, the key's form and the clock each fail with their own text before the combined test
// runs, so the first problem in that order is the one reported.
Status check_ai_floor(const AiFloor& floor) {
    if (auto url = market::check_collection_url(floor.source_url); !url) return std::move(url).take_error();
    auto parts = collection_key_parts(floor.key);
    if (!parts) return std::move(parts).take_error();
    auto now = platform::current_time_millis();
    if (!now) return std::move(now).take_error();

    // The size test must stay first, since it guards the two element accesses after it. Text
    // limits count bytes, not characters, and an amount of exactly 21,000,000 still passes.
    const bool valid = parts->size() == 2 && (*parts)[0] == kBitcoin && !(*parts)[1].empty() &&
                       floor.key.size() <= kMaxCollectionKeyBytes && std::isfinite(floor.amount) &&
                       floor.amount > 0 && floor.amount <= kMaxFloorBtc && floor.currency == kBtc &&
                       !floor.evidence.empty() && floor.evidence.size() <= kMaxEvidenceBytes &&
                       observation_is_fresh(floor.observed_at, *now);
    if (!valid) return make_error(std::string(kInvalidAiFloor));
    return {};
}

Result<AiFloors> read_ai_floors(const AppHandle& app) {
    auto db = open_ai_floor_store(app);
    if (!db) return std::move(db).take_error();
    AiFloors floors;
    auto read = db->each_row("SELECT collection_key, payload FROM zantro_ai_floors", [&](const Statement& row) {
        auto payload = decode::parse(row.column_text(1));
        // Wrapping each error in Status gives every return of the lambda the same type, which its
        // deduced return type needs.
        if (!payload) return Status(std::move(payload).take_error());
        auto floor = decode_ai_floor(*payload);
        if (!floor) return Status(std::move(floor).take_error());
        // The column's text is valid only until the next step, so the key is copied into its own
        // string.
        floors.insert_or_assign(std::string(row.column_text(0)), std::move(*floor));
        return Status();
    });
    if (!read) return std::move(read).take_error();
    return floors;
}

Status save_ai_floor(const AppHandle& app, const AiFloor& floor) {
    // One transaction covers both inserts, so the current row never changes without its history
    // step succeeding too.
    return in_transaction(open_ai_floor_store(app), TransactionKind::Deferred, [&](Connection& db) -> Status {
        const std::string payload = ai_floor_json(floor).dump();
        if (auto current = db.run("INSERT INTO zantro_ai_floors (collection_key, payload) VALUES (?1, ?2) "
                                  "ON CONFLICT(collection_key) DO UPDATE SET payload = excluded.payload",
                                  floor.key, payload);
            !current) {
            return current;
        }
        // Saving the same collection and time twice keeps the first history payload, while the
        // current row takes the second. The cast is needed because bind has no overload for
        // unsigned 64-bit values.
        return db.run("INSERT OR IGNORE INTO zantro_ai_floor_history (collection_key, observed_at, payload) "
                      "VALUES (?1, ?2, ?3)",
                      floor.key, static_cast<std::int64_t>(floor.observed_at), payload);
    });
}

}  // namespace zantro::stores
