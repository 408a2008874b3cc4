// The back end's share of saving a 5.5 MiB project document, piece by piece,
// against a bare one-connection commit of the same bytes in the same run:
// - shell: the text's 512 Ki-character pieces gathered into the call and the
//   envelope parsed with the text put in its place (what the IPC thread does
//   before the dispatcher), from pieces already read out of the page;
// - header check: check_project_header, and the JSON reader alone;
// - open: open_store_database (connection, settings, schema read);
// - save: save_project_document (check, open, UPDATE in autocommit), and the
//   same with the JSON reader alone as the check;
// - bare: sqlite3_open_v2, synchronous FULL (secure_delete off, as the stores
//   have it), the same UPDATE on the same
//   table (with and without its json_valid check), close; what one
//   connection and one commit per save costs by design.
// Run by hand: build/bench/project_save_bench. Prints the ratios at the end.
#include "platform/data_folders.h"
#include "shell/shell_message.h"
#include "stores/store_database.h"
#include "stores/zantro_project_store.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zantro::stores {
namespace {

constexpr std::size_t kDocumentBytes = 5767168;  // 5.5 MiB, as the 5,000-item project
constexpr std::size_t kPieceBytes = 524288;      // the bridge's piece, ASCII text
constexpr int kIterations = 20;

// A project-like document of about `size` bytes: many items of short fields,
// hex identifiers, numbers, nulls, an escape and some non-ASCII text.
std::string make_document(std::size_t size, int variant) {
    std::string doc = R"({"schema":"vorlix-zantro","version":1,"variant":)" + std::to_string(variant) + R"(,"items":{)";
    for (int i = 0; doc.size() < size; ++i) {
        char id[80];
        std::snprintf(id, sizeof id, "%016x%016x%016x%016xi%d", i * 2654435761u, i * 40503u, i, ~i, i % 4);
        doc += (i ? ",\"" : "\"") + std::string(id) + R"(":{"id":")" + id + R"(","chain":"bitcoin","label":"Collection )" +
               std::to_string(i % 40) + " #" + std::to_string(i) +
               R"( — “quoted”","traits":[{"type":"Background","value":"Background )" + std::to_string(i % 24) +
               R"(","frequency":{"count":)" + std::to_string(i % 400 + 1) +
               R"(,"total":10000}},{"type":"Eyes","value":"Eyes 3","frequency":{"count":12,"total":10000}}],)"
               R"("rawThumbnail":{"key":"thumb-)" + std::string(id, 32) +
               R"(","mime":"image/webp","version":"1"},"note":"line\nbreak","x":)" + std::to_string(i % 997) +
               R"(.5,"spec":null,"surfacePairs":[],"explorerVisible":true,"syncedAt":1765000000000})";
    }
    doc += "}}";
    return doc;
}

// A fresh data folder with the project store opened once, removed afterwards.
class TempDataHome {
public:
    TempDataHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zantro-save-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        m_root = pattern;
        ::setenv("XDG_DATA_HOME", m_root.c_str(), 1);
        app.app_data_folder = [] { return platform::app_data_folder(); };
        if (!open_project_document(app, make_document(1024, 0))) std::abort();
    }
    ~TempDataHome() {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    std::string database_path() const { return (*platform::app_data_folder() / platform::kStoreDatabaseFile).string(); }
    AppHandle app;

private:
    std::filesystem::path m_root;
};

const std::string& document(int variant) {
    // Saves alternate between two lengths: a value of unchanged length would
    // be rewritten in place, page by changed page, leaving little to write.
    static const std::string documents[2] = {make_document(kDocumentBytes, 1), make_document(kDocumentBytes, 22)};
    return documents[variant % 2];
}

void BM_ShellPieces(benchmark::State& state) {
    const std::string& text = document(0);
    const std::string envelope = R"({"cmd":"zantro_project_store_save","kind":"json","args":{},"side":["document"]})";
    // The pieces as WebKit hands them over, each in a buffer of its own.
    std::vector<std::shared_ptr<const std::string>> pieces;
    for (std::size_t at = 0; at < text.size(); at += kPieceBytes) {
        pieces.push_back(std::make_shared<const std::string>(text.substr(at, kPieceBytes)));
    }
    shell::CallAssembly calls;
    for (auto _ : state) {
        (void)calls.begin(1, 1, envelope, ReplyChannel());
        std::optional<shell::CallAssembly::Call> call;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            call = *calls.add(1, i + 1 == pieces.size(), shell::CallAssembly::Piece{*pieces[i], pieces[i]});
        }
        auto message = shell::parse_shell_message(call->envelope, call->take_texts());
        if (!message) state.SkipWithError(message.error().c_str());
        benchmark::DoNotOptimize(message);
    }
}

void BM_HeaderCheck(benchmark::State& state) {
    for (auto _ : state) {
        if (!check_project_header(document(0))) state.SkipWithError("refused");
    }
}

void BM_HeaderReader(benchmark::State& state) {
    for (auto _ : state) {
        if (!read_project_header(document(0))) state.SkipWithError("refused");
    }
}

void BM_OpenStore(benchmark::State& state) {
    TempDataHome home;
    if (!save_project_document(home.app, document(0))) std::abort();
    for (auto _ : state) {
        auto db = open_store_database(home.app);
        if (!db) state.SkipWithError(db.error().c_str());
    }
}

void BM_StoreSave(benchmark::State& state) {
    TempDataHome home;
    int turn = 0;
    for (auto _ : state) {
        if (auto saved = save_project_document(home.app, document(turn++)); !saved) {
            state.SkipWithError(saved.error().c_str());
        }
    }
}

// The save of a text that the quick pass leaves to the JSON reader (the
// reader alone checks it, as every save did before the quick pass).
void BM_StoreSaveReaderOnly(benchmark::State& state) {
    TempDataHome home;
    int turn = 0;
    for (auto _ : state) {
        const std::string& doc = document(turn++);
        Status saved = read_project_header(doc);
        if (saved) {
            auto db = open_store_database(home.app);
            saved = db ? write_project_document(*db, doc) : Status(std::move(db).take_error());
        }
        if (!saved) state.SkipWithError(saved.error().c_str());
    }
}

void bare_commit(benchmark::State& state, const char* table) {
    TempDataHome home;
    const std::string path = home.database_path();
    sqlite3* setup = nullptr;
    sqlite3_open_v2(path.c_str(), &setup, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(setup, "DROP TABLE zantro_project_state", nullptr, nullptr, nullptr);
    sqlite3_exec(setup, table, nullptr, nullptr, nullptr);
    sqlite3_exec(setup, "INSERT INTO zantro_project_state (id, document) VALUES (1, '{}')", nullptr, nullptr, nullptr);
    sqlite3_close(setup);
    int turn = 0;
    for (auto _ : state) {
        const std::string& doc = document(turn++);
        sqlite3* db = nullptr;
        sqlite3_stmt* update = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        // The stores' durability; secure_delete off as the stores state it
        // (Debian's build defaults it on, which zeroes every freed page).
        sqlite3_exec(db, "PRAGMA synchronous = FULL; PRAGMA secure_delete = OFF", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "UPDATE zantro_project_state SET document = ?1 WHERE id = 1", -1, &update, nullptr);
        sqlite3_bind_text64(update, 1, doc.data(), doc.size(), SQLITE_STATIC, SQLITE_UTF8);
        if (sqlite3_step(update) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_finalize(update);
        sqlite3_close(db);
    }
}

constexpr const char* kTable =
    "CREATE TABLE zantro_project_state (id INTEGER PRIMARY KEY CHECK (id = 1), "
    "document TEXT NOT NULL CHECK (json_valid(document)))";
constexpr const char* kTableNoCheck =
    "CREATE TABLE zantro_project_state (id INTEGER PRIMARY KEY CHECK (id = 1), document TEXT NOT NULL)";

void BM_BareCommit(benchmark::State& state) { bare_commit(state, kTableNoCheck); }
void BM_BareCommitJsonValid(benchmark::State& state) { bare_commit(state, kTable); }

BENCHMARK(BM_ShellPieces)->Unit(benchmark::kMillisecond)->Iterations(kIterations);
BENCHMARK(BM_HeaderCheck)->Unit(benchmark::kMillisecond)->Iterations(kIterations);
BENCHMARK(BM_HeaderReader)->Unit(benchmark::kMillisecond)->Iterations(kIterations);
BENCHMARK(BM_OpenStore)->Unit(benchmark::kMillisecond)->Iterations(kIterations);
// Repeated, and run interleaved (see main), so saves and bare commits see the
// same disk and load.
BENCHMARK(BM_StoreSave)->Unit(benchmark::kMillisecond)->Iterations(kIterations)->Repetitions(3);
BENCHMARK(BM_StoreSaveReaderOnly)->Unit(benchmark::kMillisecond)->Iterations(kIterations)->Repetitions(3);
BENCHMARK(BM_BareCommit)->Unit(benchmark::kMillisecond)->Iterations(kIterations)->Repetitions(3);
BENCHMARK(BM_BareCommitJsonValid)->Unit(benchmark::kMillisecond)->Iterations(kIterations)->Repetitions(3);

// Collects the real-time means so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate) continue;
            std::string name = run.run_name.function_name;
            m_ms[name].push_back(run.GetAdjustedRealTime());
        }
    }
    double median(const std::string& name) {
        auto& all = m_ms[name];
        if (all.empty()) return 0;
        std::sort(all.begin(), all.end());
        return all[all.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> m_ms;
};

}  // namespace
}  // namespace zantro::stores

int main(int argc, char** argv) {
    using namespace zantro::stores;
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double bare = reporter.median("BM_BareCommit");
    std::printf("\n5.5 MiB document, ms (median) and / bare one-connection commit (%.1f ms):\n", bare);
    for (const char* name : {"BM_ShellPieces", "BM_HeaderCheck", "BM_HeaderReader", "BM_OpenStore", "BM_StoreSave",
                             "BM_StoreSaveReaderOnly",
                             "BM_BareCommitJsonValid"}) {
        const double ms = reporter.median(name);
        std::printf("  %-24s %8.1f ms  %5.2fx\n", name, ms, bare > 0 ? ms / bare : 0.0);
    }
    const double pieces = reporter.median("BM_ShellPieces");
    const double save = reporter.median("BM_StoreSave");
    std::printf("  %-24s %8.1f ms  %5.2fx\n", "shell + save", pieces + save, bare > 0 ? (pieces + save) / bare : 0.0);
    benchmark::Shutdown();
    return 0;
}
