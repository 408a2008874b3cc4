// Opening each record store with 10,000 records, and one edit against it,
// through the registered command bodies on a real zantro.sqlite3 in a
// temporary XDG_DATA_HOME; and a picture save against a bare one-connection
// commit. Run by hand: build/bench/record_stores_bench.
#include "app/command_registry.h"
#include "platform/clock.h"
#include "platform/data_folders.h"
#include "stores/record_stores_commands.h"
#include "stores/store_database.h"
#include "stores/stores_commands.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

namespace {

using nlohmann::json;
using namespace zantro;

// The edit benchmarks aim at index 5000, which lies inside 0 to 9,999, so lowering this to 5,000
// or less would leave them without a seeded target.
constexpr int kRecords = 10'000;

// Keeps the registered bodies in a map so that Workspace::call can run one by name, with no window
// or message layer in between.
class Registry : public app::CommandRegistry {
public:
    // The name is copied into a std::string because a string_view key would depend on the
    // registrar's storage. A second body under the same name replaces the first.
    void add_body(std::string_view name, app::CommandBody body) override { bodies[std::string(name)] = body; }
    // Decoders are dropped, so records reach the command bodies as the plain json that
    // Workspace::call hands over.
    void add_record_type(std::string_view, app::RecordDecoder) override {}
    std::map<std::string, app::CommandBody> bodies;
};

// One fresh data folder per benchmark, removed at its end.
class Workspace {
public:
    // Points the process-wide XDG_DATA_HOME at a new folder and then registers the commands. Since
    // the variable is shared, two workspaces alive at once would both resolve to the later folder.
    // Google Benchmark may call a benchmark function several times while it settles the iteration
    // count, and each of those calls builds and seeds a workspace again, outside the timed loop.
    Workspace() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zantro-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        // mkdtemp writes the chosen name over the X characters in place, so the path can be taken
        // only after it has returned.
        m_root = pattern;
        ::setenv("XDG_DATA_HOME", m_root.c_str(), 1);
        // The lambda asks for the folder when a command needs it, not here, so no path is captured
        // at registration.
        m_app.app_data_folder = [] { return platform::app_data_folder(); };
        stores::register_record_stores_commands(m_registry);
        stores::register_stores_commands(m_registry);
    }
    ~Workspace() {
        // The error_code overload reports a failed removal through its argument instead of
        // throwing a filesystem error out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // Turns the json arguments into typed command arguments, runs the body in this thread and
    // returns its reply. A failed command marks the benchmark as skipped and yields null; when
    // that happens during set-up, the timed loop that follows runs no iterations. Inside a loop,
    // the time measured includes this conversion and the copies of the json arguments.
    json call(benchmark::State& state, const std::string& command, std::initializer_list<std::pair<const char*, json>> args) {
        app::CommandArgs decoded;
        for (const auto& [key, value] : args) {
            const std::string_view name(key);
            if (value.is_string() && name == "assetId") decoded.add(key, value.get<std::string>());
            else if (name == "batch") decoded.add(key, value.is_null() ? std::optional<std::string>() : value.get<std::string>());
            else if (name == "legacy" && value.is_boolean()) decoded.add(key, value.get<bool>());
            else decoded.add(key, value);
        }
        // A name that was never registered makes at() throw std::out_of_range, so a misspelt
        // command does not pass as a fast one.
        auto result = m_registry.bodies.at(command)(decoded, m_app);
        if (!result) {
            state.SkipWithError(result.error().c_str());
            return nullptr;
        }
        return std::move(result).value();
    }

    // Lets seed_ai_floors and StoreOpen open the database directly, in the same data folder the
    // commands use.
    AppHandle& app() { return m_app; }

private:
    std::filesystem::path m_root;
    AppHandle m_app;
    Registry m_registry;
};

// The same index gives the same id, which is how an edit finds its seeded record: asset(5000) is
// ethereum:1:0x1005000:5000. Adding 1,000,000 keeps the middle number at seven digits for each
// index below kRecords.
std::string asset(int i) { return "ethereum:1:0x" + std::to_string(1'000'000 + i) + ":" + std::to_string(i); }

// The first open hands over the 10,000 records as legacy data and is not timed. The timed opens
// pass an empty object, so they measure opening a store that was filled before, not the import.
void StatusOpen(benchmark::State& state) {
    Workspace ws;
    json legacy = json::object();
    for (int i = 0; i < kRecords; ++i) {
        // The extra braces around the action make an array holding one object. With one pair
        // fewer, actions would be the object itself.
        legacy[asset(i)] = {{"state", "draft"}, {"actions", {{{"type", "mint"}, {"at", 1.7e12 + i}, {"source", "chain"}}}}};
    }
    ws.call(state, "asset_status_store_open", {{"legacy", legacy}});
    for (auto _ : state) benchmark::DoNotOptimize(ws.call(state, "asset_status_store_open", {{"legacy", json::object()}}));
}

// The first iteration takes asset 5000 from draft to pending; later ones ask for the state it
// already has. The seeded records carry only a state, so they are smaller than those of
// StatusOpen.
void StatusEdit(benchmark::State& state) {
    Workspace ws;
    json legacy = json::object();
    for (int i = 0; i < kRecords; ++i) legacy[asset(i)] = {{"state", "draft"}};
    ws.call(state, "asset_status_store_open", {{"legacy", legacy}});
    const json edit = {{"kind", "setState"}, {"state", "pending"}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ws.call(state, "asset_status_store_edit", {{"assetId", asset(5000)}, {"edit", edit}}));
    }
}

// Builds the seed as an array, unlike the other stores' objects, with ids tx0 to tx9999. Record i
// names just asset(i), in a one-element assetIds array.
json transactions() {
    json legacy = json::array();
    for (int i = 0; i < kRecords; ++i) {
        legacy.push_back({{"id", "tx" + std::to_string(i)}, {"chain", "bitcoin"}, {"assetIds", {asset(i)}},
                          {"badge", "none"}, {"amount", "0.00012345"}, {"currency", "BTC"}});
    }
    return legacy;
}

void TransactionOpen(benchmark::State& state) {
    Workspace ws;
    ws.call(state, "asset_transaction_store_open", {{"legacy", transactions()}});
    // The empty legacy value has to be an array here, to match the shape that transactions()
    // returns.
    for (auto _ : state) benchmark::DoNotOptimize(ws.call(state, "asset_transaction_store_open", {{"legacy", json::array()}}));
}

// Saves one fixed record over and over, so from the second iteration on the same id has been saved
// before. Its id differs from the seeded tx5000 in letter case.
void TransactionSave(benchmark::State& state) {
    Workspace ws;
    ws.call(state, "asset_transaction_store_open", {{"legacy", transactions()}});
    const json record = {{"id", "TX5000"}, {"chain", "bitcoin"}, {"assetIds", {"item-x"}}, {"badge", "sold"},
                         {"amount", "0.5"}, {"currency", "BTC"}};
    for (auto _ : state) benchmark::DoNotOptimize(ws.call(state, "asset_transaction_store_save", {{"record", record}}));
}

// Spreads the assets evenly over 100 names, 100 assets to each: asset 1234 gets the one-element
// list with Category 34, since 1234 % 100 is 34.
json categories() {
    json legacy = {{"categories", json::array()}, {"assetCategories", json::object()}};
    for (int i = 0; i < 100; ++i) legacy["categories"].push_back("Category " + std::to_string(i));
    for (int i = 0; i < kRecords; ++i) legacy["assetCategories"][asset(i)] = {"Category " + std::to_string(i % 100)};
    return legacy;
}

void CategoryOpen(benchmark::State& state) {
    Workspace ws;
    ws.call(state, "asset_category_store_open", {{"legacy", categories()}});
    // Both members are present though empty, so the timed opens get the same document shape as the
    // seeding one.
    const json empty = {{"categories", json::array()}, {"assetCategories", json::object()}};
    for (auto _ : state) benchmark::DoNotOptimize(ws.call(state, "asset_category_store_open", {{"legacy", empty}}));
}

// An add reads every name and folds each one for the duplicate check.
void CategoryAdd(benchmark::State& state) {
    Workspace ws;
    ws.call(state, "asset_category_store_open", {{"legacy", categories()}});
    // Counts up so that each add brings a name not used before (Fresh 1, Fresh 2 and so on) and
    // does not run into the duplicate check. The list therefore grows by one name per iteration
    // from its 100.
    int n = 0;
    for (auto _ : state) {
        const json edit = {{"kind", "add"}, {"name", "Fresh " + std::to_string(++n)}};
        benchmark::DoNotOptimize(ws.call(state, "asset_category_store_edit", {{"edit", edit}}));
    }
}

void PersonalOpen(benchmark::State& state) {
    Workspace ws;
    json legacy = json::object();
    for (int i = 0; i < kRecords; ++i) legacy[asset(i)] = {{"plannedPrice", "1.25"}, {"currency", "ETH"}, {"royaltyPercent", "5"}};
    ws.call(state, "asset_personal_store_open", {{"legacy", legacy}});
    for (auto _ : state) benchmark::DoNotOptimize(ws.call(state, "asset_personal_store_open", {{"legacy", json::object()}}));
}

// Rewrites the seeded record of asset 5000 with the same new values each time, so the number of
// records stays at 10,000.
void PersonalSave(benchmark::State& state) {
    Workspace ws;
    json legacy = json::object();
    for (int i = 0; i < kRecords; ++i) legacy[asset(i)] = {{"plannedPrice", "1.25"}, {"currency", "ETH"}, {"royaltyPercent", "5"}};
    ws.call(state, "asset_personal_store_open", {{"legacy", legacy}});
    const json record = {{"plannedPrice", "2.5"}, {"currency", "BTC"}, {"royaltyPercent", "7.5"}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ws.call(state, "asset_personal_store_save", {{"assetId", asset(5000)}, {"record", record}}));
    }
}

// Results are keyed with a collection: prefix while links hold the bare slug. Index 7 gives the
// result key collection:collection-7, fetchedAt 1700000000007, and a link from asset(7) to
// collection-7.
json market_data() {
    json data = {{"results", json::object()}, {"links", json::object()}};
    for (int i = 0; i < kRecords; ++i) {
        const std::string slug = "collection-" + std::to_string(i);
        data["results"]["collection:" + slug] = {
            {"provider", "opensea"}, {"fetchedAt", 1'700'000'000'000LL + i},
            {"result", {{"total", {{"floor_price", 0.05}, {"floor_price_symbol", "ETH"}, {"volume", 12.5}}}}}};
        data["links"][asset(i)] = slug;
    }
    return data;
}

void MarketOpen(benchmark::State& state) {
    Workspace ws;
    ws.call(state, "market_store_open", {{"legacy", market_data()}});
    const json empty = {{"results", json::object()}, {"links", json::object()}};
    for (auto _ : state) benchmark::DoNotOptimize(ws.call(state, "market_store_open", {{"legacy", empty}}));
}

void MarketWrite(benchmark::State& state) {
    Workspace ws;
    ws.call(state, "market_store_open", {{"legacy", market_data()}});
    // Starts above the highest seeded fetchedAt, 1700000009999, and rises by one per write, so
    // each write carries a newer time than the result it meets.
    std::int64_t fetched_at = 1'800'000'000'000LL;
    for (auto _ : state) {
        const json data = {{"results", {{"collection:collection-5000",
                                         {{"provider", "opensea"}, {"fetchedAt", ++fetched_at},
                                          {"result", {{"total", {{"floor_price", 0.06}, {"floor_price_symbol", "ETH"}}}}}}}}},
                           {"links", json::object()}};
        benchmark::DoNotOptimize(ws.call(state, "market_store_write", {{"data", data}}));
    }
}

// IF NOT EXISTS lets the same text run on each open. The first table holds one row per collection;
// the second is keyed by collection and time, so it can hold many observations of one collection.
constexpr std::string_view kAiFloorTablesSql =
    "CREATE TABLE IF NOT EXISTS zantro_ai_floors (collection_key TEXT PRIMARY KEY, payload TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS zantro_ai_floor_history (collection_key TEXT NOT NULL, observed_at INTEGER NOT NULL,"
    " payload TEXT NOT NULL, PRIMARY KEY (collection_key, observed_at));";

// Researched floors arrive one save at a time; the 10,000 rows are seeded in
// one transaction so that the set-up does not pay 10,000 commits.
void seed_ai_floors(Workspace& ws, benchmark::State& state, std::uint64_t now) {
    auto db = stores::open_store_with_tables(ws.app(), kAiFloorTablesSql);
    if (!db) return state.SkipWithError(db.error().c_str());
    auto tx = stores::Transaction::begin(*db, stores::TransactionKind::Immediate);
    for (int i = 0; i < kRecords; ++i) {
        // dump() writes no spaces, so index 5000 gives exactly ["bitcoin","collection 5000"].
        // AiFloorSave spells that key out by hand, and a different format here would make it miss
        // the seeded row.
        const std::string key = json::array({"bitcoin", "collection " + std::to_string(i)}).dump();
        const json row = {{"key", key}, {"amount", 0.0123}, {"currency", "BTC"},
                          {"sourceUrl", "https://gamma.io/ordinals/collections/c" + std::to_string(i)},
                          {"observedAt", now}, {"evidence", "Floor 0.0123 BTC"}};
        (void)db->run("INSERT INTO zantro_ai_floors VALUES (?1, ?2)", key, row.dump());
    }
    (void)tx->commit();
}

// What every store command pays before its own statements: the connection,
// its settings and the store's tables made sure of, on a database that
// already holds them (every open after the first).
void StoreOpen(benchmark::State& state) {
    Workspace ws;
    seed_ai_floors(ws, state, 1'750'000'000'000ULL);
    // Fills a second store in the same database file, so the timed opens meet a file that holds
    // more than the floors.
    ws.call(state, "market_store_open", {{"legacy", market_data()}});
    // The returned handle is a temporary, so its destruction is part of each timed iteration as
    // well.
    for (auto _ : state) benchmark::DoNotOptimize(stores::open_store_with_tables(ws.app(), kAiFloorTablesSql));
}

void AiFloorsRead(benchmark::State& state) {
    Workspace ws;
    seed_ai_floors(ws, state, 1'750'000'000'000ULL);
    for (auto _ : state) benchmark::DoNotOptimize(ws.call(state, "zantro_ai_floors_read", {}));
}

void AiFloorSave(benchmark::State& state) {
    Workspace ws;
    const std::uint64_t now = *platform::current_time_millis();
    seed_ai_floors(ws, state, now);
    // Starts 200,000 ms before now and rises by 1 ms per save, so it would take 200,000 iterations
    // to reach the present. Each save thus has its own observedAt, which matters because the
    // history table's key is the collection together with that time.
    std::uint64_t observed = now - 200'000;
    for (auto _ : state) {
        const json row = {{"key", R"(["bitcoin","collection 5000"])"}, {"amount", 0.02}, {"currency", "BTC"},
                          {"sourceUrl", "https://gamma.io/ordinals/collections/c5000"}, {"observedAt", ++observed},
                          {"evidence", "Floor 0.02 BTC"}};
        benchmark::DoNotOptimize(ws.call(state, "zantro_ai_floor_save", {{"row", row}}));
    }
}

// A picture save: one small medium through zantro_media_put, against the bare
// one-connection commit of the same bytes that build/bench/store_baseline
// makes (open, synchronous FULL, BEGIN IMMEDIATE, INSERT OR REPLACE, COMMIT,
// close) on a table of its own in the same database file. Each back to back
// and after an idle gap of 2.5 ms (not timed), about the pause the page leaves
// between two saves: on this machine a commit's syncs take longer after the
// disk and the CPUs have idled, for the bare commit as much as for ours.
const json kPicture = {{"key", "bitcoin:thumbnail:bench"}, {"mime", "image/png"}, {"version", "1"},
                       {"updatedAt", 1},
                       {"base64", "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAIAQMAAAD+wSzIAAAABlBMVEX///+/v7+jQ3Y5AAAADklEQVQI12P4AAEEEAAADggDAfXvJPUAAAAASUVORK5CYII="}};

// Lets the disk and the CPUs idle for `gap` before the next timed step.
void idle_untimed(benchmark::State& state, std::chrono::microseconds gap) {
    // Returns before touching the timer, because pausing and resuming have a cost of their own
    // that would show in the back-to-back runs.
    if (gap.count() == 0) return;
    state.PauseTiming();
    std::this_thread::sleep_for(gap);
    state.ResumeTiming();
}

// The benchmark argument is the idle gap in microseconds. Each iteration stores under a new key
// (bench-1, bench-2 and so on), so no put replaces an earlier picture.
void MediaPut(benchmark::State& state) {
    Workspace ws;
    int n = 0;
    const auto gap = std::chrono::microseconds(state.range(0));
    for (auto _ : state) {
        idle_untimed(state, gap);
        json record = kPicture;
        record["key"] = "bitcoin:thumbnail:bench-" + std::to_string(++n);
        benchmark::DoNotOptimize(ws.call(state, "zantro_media_put", {{"record", record}, {"batch", nullptr}, {"legacy", false}}));
    }
}

// The same command with nothing to write (a copy of older media after their
// migration finished): the connection, its settings, the media tables made
// sure of and the write lock, without the commit's syncs, which a bare
// commit pays alike. What is left is the command's own share.
void MediaPutDropped(benchmark::State& state) {
    Workspace ws;
    // Has to come before the loop: the finished migration together with legacy set to true is what
    // leaves the put with nothing to write.
    ws.call(state, "zantro_media_finish_migration", {});
    for (auto _ : state) {
        benchmark::DoNotOptimize(ws.call(state, "zantro_media_put", {{"record", kPicture}, {"batch", nullptr}, {"legacy", true}}));
    }
}

void BareCommit(benchmark::State& state) {
    Workspace ws;
    const std::string path = (*platform::app_data_folder() / platform::kStoreDatabaseFile).string();
    // No command runs in this benchmark, so the folder is made here; SQLite creates a missing
    // database file but not its parent folder.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string bytes(70, 'x');
    auto open = [&] {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) std::abort();
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        return db;
    };
    // The table is created on a connection of its own that closes before the loop, so the timed
    // part holds only the open, the write and the close.
    sqlite3* setup = open();
    sqlite3_exec(setup, "CREATE TABLE IF NOT EXISTS records (key TEXT PRIMARY KEY NOT NULL, updated_at INTEGER NOT NULL, bytes BLOB NOT NULL)", nullptr, nullptr, nullptr);
    sqlite3_close(setup);
    int n = 0;
    const auto gap = std::chrono::microseconds(state.range(0));
    for (auto _ : state) {
        idle_untimed(state, gap);
        sqlite3* db = open();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO records (key, updated_at, bytes) VALUES (?1, ?2, ?3)", -1, &insert, nullptr);
        // SQLITE_STATIC makes SQLite keep the pointer instead of a copy, so this string and bytes
        // must stay alive until the step has run.
        const std::string key = "record:" + std::to_string(++n);
        sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 2, n);
        sqlite3_bind_blob(insert, 3, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
        // The statement has to be finalized before the close, since sqlite3_close refuses with
        // SQLITE_BUSY while one is left and the connection would stay open.
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
}

BENCHMARK(StatusOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(StatusEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(TransactionOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(TransactionSave)->Unit(benchmark::kMillisecond);
BENCHMARK(CategoryOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(CategoryAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(PersonalOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(PersonalSave)->Unit(benchmark::kMillisecond);
BENCHMARK(MarketOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(MarketWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(StoreOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(AiFloorsRead)->Unit(benchmark::kMillisecond);
BENCHMARK(AiFloorSave)->Unit(benchmark::kMillisecond);
// BareCommit gets the same two gaps, so each run has its counterpart: MediaPut/2500 is to be read
// against BareCommit/2500, not against BareCommit/0.
BENCHMARK(MediaPut)->Arg(0)->Arg(2500)->Unit(benchmark::kMicrosecond);
BENCHMARK(MediaPutDropped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareCommit)->Arg(0)->Arg(2500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
