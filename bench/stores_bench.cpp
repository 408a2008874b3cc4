// The project and media stores through their command bodies, against a bare
// SQLite write of the same bytes on one prepared statement with the same
// durability (rollback journal, synchronous FULL, one transaction per write).
// Run by hand: build/bench/stores_bench. The data folder is a fresh
// temporary XDG_DATA_HOME on the same disk as /tmp.
#include "common/base64.h"
#include "platform/data_folders.h"
#include "stores/store_database.h"
#include "stores/stores_commands.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <random>

namespace zantro::stores {
namespace {

using Json = nlohmann::json;

// Catches the bodies that register_stores_commands hands out, so that TempDataHome::call can look
// them up by name. Record decoders are ignored, as the benchmarks add their arguments already
// typed.
class BenchRegistry : public app::CommandRegistry {
public:
    void add_body(std::string_view name, app::CommandBody body) override { bodies[std::string(name)] = std::move(body); }
    void add_record_type(std::string_view, app::RecordDecoder) override {}
    std::map<std::string, app::CommandBody> bodies;
};

// A fresh data folder per benchmark, removed afterwards.
class TempDataHome {
public:
    // The folder must exist and XDG_DATA_HOME must point at it before the first command or
    // database_path() asks for the data folder. The variable belongs to the whole process, so only
    // one of these should be alive at a time.
    TempDataHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zantro-stores-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        m_root = pattern;
        ::setenv("XDG_DATA_HOME", m_root.c_str(), 1);
        app.app_data_folder = [] { return platform::app_data_folder(); };
        register_stores_commands(registry);
    }
    ~TempDataHome() {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    std::string database_path() const { return (*platform::app_data_folder() / platform::kStoreDatabaseFile).string(); }
    // Runs a body directly and returns its error to the caller, which decides between aborting in
    // set-up and skipping in the loop. The conversion of the reply to Json counts towards the
    // measured time.
    Result<Json> call(const std::string& name, const app::CommandArgs& args) {
        Result<ReplyValue> answer = registry.bodies.at(name)(args, app);
        if (!answer) return std::move(answer).take_error();
        return Json(answer.value());
    }

    AppHandle app;
    BenchRegistry registry;

private:
    std::filesystem::path m_root;
};

// A project document of about `size` bytes: many small items, as a real one.
std::string make_document(std::size_t size, int variant) {
    std::string doc = R"({"schema":"vorlix-zantro","version":1,"variant":)" + std::to_string(variant) + R"(,"items":[)";
    // The length is tested before each item, so the text ends past size by less than one item plus
    // the closing characters. Item 1000 gets x 3.5 and y -222, from 1000 % 997 and 1000 % 389.
    for (int i = 0; doc.size() < size; ++i) {
        doc += R"({"id":"item-)" + std::to_string(i) + R"(","name":"Collected item )" + std::to_string(i) +
               R"(","x":)" + std::to_string(i % 997) + R"(.5,"y":-)" + std::to_string(i % 389) +
               R"(,"tags":["a","b"],"note":null},)";
    }
    // Each item ends in a comma, so an empty object closes the array. Without it the document
    // would not be valid JSON and the table's json_valid check would refuse it.
    doc += R"({}]})";
    return doc;
}

// The same seed gives the same bytes, so the command and the bare insert, which both seed with the
// record's index, store equal contents.
std::vector<std::uint8_t> random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// The bare side: one connection, one prepared statement, the same table.
class BareDatabase {
public:
    BareDatabase(const std::string& path, const char* schema) {
        sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(m_db, "PRAGMA synchronous = FULL; PRAGMA secure_delete = OFF;", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, schema, nullptr, nullptr, nullptr);
    }
    ~BareDatabase() {
        // Finalizing a null statement does nothing, so this also holds when prepare was never
        // called.
        sqlite3_finalize(m_stmt);
        sqlite3_close_v2(m_db);
    }
    // Replaces the current statement, so a pointer taken from stmt() earlier is no longer valid
    // afterwards.
    void prepare(const char* sql) {
        sqlite3_finalize(m_stmt);
        sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr);
    }
    sqlite3_stmt* stmt() { return m_stmt; }
    // With no BEGIN around it, each step is a transaction of its own and includes the commit. The
    // reset is needed before the next bind, which SQLite refuses on a statement that has been
    // stepped and not reset; it keeps the old bindings.
    void step_and_reset() {
        if (sqlite3_step(m_stmt) != SQLITE_DONE) std::abort();
        sqlite3_reset(m_stmt);
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

// The id check limits the table to one row, and json_valid makes SQLite parse the whole document
// on each write.
constexpr const char* kProjectTable =
    "CREATE TABLE IF NOT EXISTS zantro_project_state (id INTEGER PRIMARY KEY CHECK (id = 1), "
    "document TEXT NOT NULL CHECK (json_valid(document)))";
// The same table without json_valid, so the gap between the two bare project benchmarks is the
// price of that check.
constexpr const char* kProjectTableNoCheck =
    "CREATE TABLE IF NOT EXISTS zantro_project_state (id INTEGER PRIMARY KEY CHECK (id = 1), document TEXT NOT NULL)";
constexpr const char* kMediaTable =
    "CREATE TABLE IF NOT EXISTS zantro_media (key TEXT PRIMARY KEY NOT NULL, mime TEXT NOT NULL, "
    "version TEXT NOT NULL, updated_at INTEGER NOT NULL, bytes BLOB NOT NULL)";

// Saves alternate between two documents of different lengths: SQLite rewrites
// a value of unchanged length in place, page by changed page, which would
// leave almost nothing to write.
constexpr int kVariants[2] = {1, 22};

void BM_ProjectSave(benchmark::State& state) {
    TempDataHome home;
    const auto size = static_cast<std::size_t>(state.range(0));
    app::CommandArgs open, saves[2];
    open.add("initial", make_document(1024, 0));
    if (!home.call("zantro_project_store_open", open)) std::abort();
    // Both argument sets are built before the loop. Variant 22 is one digit longer than variant 1,
    // which shifts all the text after it by a byte and keeps the two lengths different.
    for (int i = 0; i < 2; ++i) saves[i].add("document", make_document(size, kVariants[i]));
    int turn = 0;
    for (auto _ : state) {
        auto reply = home.call("zantro_project_store_save", saves[turn++ % 2]);
        if (!reply) state.SkipWithError(reply.error().c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Takes the schema as a parameter so that one loop serves the table with and without the JSON
// check.
void bare_project_save(benchmark::State& state, const char* schema) {
    TempDataHome home;
    std::filesystem::create_directories(*platform::app_data_folder());
    BareDatabase db(home.database_path(), schema);
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string documents[2] = {make_document(size, kVariants[0]), make_document(size, kVariants[1])};
    // The same statement the store runs, so the difference is the store's own work.
    db.prepare("INSERT OR IGNORE INTO zantro_project_state (id, document) VALUES (1, '{}')");
    // Puts row 1 in place before timing. An UPDATE that matches no row still ends in SQLITE_DONE,
    // so without this the loop would write nothing and not notice.
    db.step_and_reset();
    db.prepare("UPDATE zantro_project_state SET document = ?1 WHERE id = 1");
    int turn = 0;
    for (auto _ : state) {
        const std::string& doc = documents[turn++ % 2];
        // Binds without a copy; documents outlives the loop, so the pointer stays valid through
        // the step.
        sqlite3_bind_text64(db.stmt(), 1, doc.data(), doc.size(), SQLITE_STATIC, SQLITE_UTF8);
        db.step_and_reset();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
void BM_BareProjectWrite(benchmark::State& state) { bare_project_save(state, kProjectTable); }
void BM_BareProjectWriteNoJsonCheck(benchmark::State& state) { bare_project_save(state, kProjectTableNoCheck); }

constexpr int kPuts = 1000;
constexpr std::size_t kMediaBytes = 100 * 1024;

// One iteration stores 1,000 records of 102,400 bytes, 102.4 MB in all. Random data and base64
// text are prepared outside the timing. The keys repeat, so the second iteration writes to keys
// the first one filled.
void BM_MediaPut1000(benchmark::State& state) {
    TempDataHome home;
    std::vector<app::CommandArgs> puts(kPuts);
    for (int i = 0; i < kPuts; ++i) {
        puts[i].add("record", Json{{"key", "runtime:" + std::to_string(i)}, {"mime", "image/png"}, {"version", "1"},
                                   {"updatedAt", 1700000000000 + i},
                                   {"base64", base64::encode(random_bytes(kMediaBytes, i))}});
        puts[i].add("batch", std::optional<std::string>());
        puts[i].add("legacy", false);
    }
    for (auto _ : state) {
        for (const auto& args : puts) {
            auto reply = home.call("zantro_media_put", args);
            if (!reply) state.SkipWithError(reply.error().c_str());
        }
    }
    state.SetItemsProcessed(state.iterations() * kPuts);
}

void BM_BareMediaInsert1000(benchmark::State& state) {
    TempDataHome home;
    std::filesystem::create_directories(*platform::app_data_folder());
    BareDatabase db(home.database_path(), kMediaTable);
    std::vector<std::vector<std::uint8_t>> contents;
    // Made before the loop and kept to the end, because the blobs are bound by pointer. The seeds
    // match those of BM_MediaPut1000.
    for (int i = 0; i < kPuts; ++i) contents.push_back(random_bytes(kMediaBytes, i));
    db.prepare("INSERT OR REPLACE INTO zantro_media (key, mime, version, updated_at, bytes) VALUES (?1, ?2, ?3, ?4, ?5)");
    for (auto _ : state) {
        for (int i = 0; i < kPuts; ++i) {
            const std::string key = "runtime:" + std::to_string(i);
            sqlite3_bind_text(db.stmt(), 1, key.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(db.stmt(), 2, "image/png", -1, SQLITE_STATIC);
            sqlite3_bind_text(db.stmt(), 3, "1", -1, SQLITE_STATIC);
            sqlite3_bind_int64(db.stmt(), 4, 1700000000000 + i);
            sqlite3_bind_blob64(db.stmt(), 5, contents[i].data(), contents[i].size(), SQLITE_STATIC);
            db.step_and_reset();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPuts);
}

constexpr std::int64_t kMB = 1024 * 1024;
// A fixed, even count gives each of the two alternating documents ten saves, and the same number
// of writes on the command side and the bare side.
BENCHMARK(BM_ProjectSave)->Arg(kMB)->Arg(10 * kMB)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BareProjectWrite)->Arg(kMB)->Arg(10 * kMB)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BareProjectWriteNoJsonCheck)->Arg(kMB)->Arg(10 * kMB)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MediaPut1000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BareMediaInsert1000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace zantro::stores

BENCHMARK_MAIN();
