// Wallet runtime children against bare posix_spawn, in the same run:
//  - run_wallet_child of a Node.js child writing 1,900,000 bytes, against a
//    bare posix_spawn and read loop of the same child;
//  - prepare_xverse_runtime on a ready runtime, against the same three node
//    runs (version, CLI version, module check) started bare.
// 50 iterations each. Uses Node.js 22 from the build tree (scripts/setup).
//
// And the wallet list: 500 wallet folders listed through the real dispatcher
// (zantro_agent_wallets_list, JSON reply encoded) against reading and parsing
// the same 500 wallet.json files bare.
//
//   build/bench/agent_wallets_bench
#include "agent_wallets/agent_wallet_storage.h"
#include "agent_wallets/agent_wallets_commands.h"
#include "agent_wallets/wallet_child.h"
#include "app/dispatcher.h"
#include "platform/data_folders.h"
#include "platform/uuid.h"
#include "agent_wallets/xverse_runtime.h"

#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Handed to posix_spawn, so a bare child sees the environment as it stands at spawn time,
// including the PATH that main extends.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zantro;

const fs::path kNode = fs::path(ZANTRO_BENCH_NODE_HOME) / "bin" / "node";
const fs::path kFixtures = ZANTRO_BENCH_FIXTURES;
// A single write of one repeated byte. The length has to stay equal to the 1'900'000 that both
// spawn benchmarks check.
constexpr const char* kWriter = "process.stdout.write(Buffer.alloc(1900000, 120))";
constexpr int kRuns = 50;

// The empty braces build the end-of-stream iterator, so the whole file is read. A file that cannot
// be opened gives an empty string, not an error.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const fs::path& path, const std::string& text) {
    // An ofstream does not create missing folders, so the parents come first. The temporary stream
    // closes at the end of its statement, which means the file is complete on disk before the next
    // step reads or runs it.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Output of a bare posix_spawn with one pipe, read until its end.
std::string bare_run(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe. The read end belongs to the
    // parent, so the child closes its copy.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // All strings are in place before argv takes pointers into them, because a later insert could
    // move them and leave the pointers dangling. The program path is argv[0] and a null pointer
    // ends the list.
    std::vector<std::string> strings{kNode.string()};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, kNode.c_str(), &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end must be closed before this loop. While it stayed open, read would
    // wait for more data after the child had ended instead of returning 0.
    std::string out;
    char buffer[8192];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // The child is reaped only after the pipe is drained: 1,900,000 bytes do not fit in a pipe, so
    // waiting first would block both sides. The exit status is not passed on, which leaves callers
    // with the output alone to judge a run by.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

// A ready runtime laid out by hand (what npm and the rebuild leave).
const fs::path& ready_storage() {
    // The lambda runs on the first call only, and later calls return the same path. Both
    // benchmarks make their call before the timed loop, so the set-up is not measured. The process
    // id keeps two runs from sharing a folder.
    static const fs::path storage = [] {
        fs::path root = fs::temp_directory_path() / ("zantro-wallet-bench-" + std::to_string(::getpid()));
        const fs::path modules = root / "runtime" / "node_modules";
        write_text(modules / "@secretkeylabs/xverse-agent-wallet/dist/cli.js",
                   read_text(kFixtures / "xverse-cli/cli.js"));
        write_text(modules / "argon2/index.js", read_text(kFixtures / "argon2/index.js"));
        write_text(modules / "argon2/build.js", read_text(kFixtures / "argon2/build.js"));
        // Runs once both argon2 files are in place. What the script prints is dropped.
        bare_run({(modules / "argon2/build.js").string()});
        write_text(root / "runtime" / ".zantro-xverse-ready", "1.0.1-zantro-2");
        return root;
    }();
    return storage;
}

void run_wallet_child_1900000(benchmark::State& state) {
    for (auto _ : state) {
        auto out = agent_wallets::run_wallet_child({.program = kNode, .arguments = {"-e", kWriter}});
        // A child that dies early would look fast, so a short output marks the benchmark as
        // failed.
        if (!out || out->size() != 1'900'000) state.SkipWithError("run failed");
    }
}

void bare_spawn_1900000(benchmark::State& state) {
    for (auto _ : state) {
        if (bare_run({"-e", kWriter}).size() != 1'900'000) state.SkipWithError("run failed");
    }
}

void prepare_ready_runtime(benchmark::State& state) {
    const fs::path& storage = ready_storage();
    for (auto _ : state) {
        auto node = agent_wallets::prepare_xverse_runtime(storage);
        if (!node) state.SkipWithError(node.error().c_str());
    }
}

void bare_three_node_runs(benchmark::State& state) {
    const fs::path& storage = ready_storage();
    // With -e, node puts the first extra argument in process.argv[1], here the argon2 path. The
    // script prints "ok" only after the hash promise has resolved, so a module that fails to load
    // or to hash gives some other output.
    const std::string check =
        "const a=require(process.argv[1]);a.hash('zantro-runtime-check').then(()=>process.stdout.write('ok'))"
        ".catch(()=>process.exit(1))";
    for (auto _ : state) {
        // The output of the two version runs is ignored. Only the module check below is compared
        // with an expected text.
        bare_run({"--version"});
        bare_run({(storage / agent_wallets::kXverseCliPath).string(), "--version"});
        if (bare_run({"-e", check, (storage / agent_wallets::kArgon2Path).string()}) != "ok") {
            state.SkipWithError("check failed");
        }
    }
}

// ---- the wallet list ----

constexpr int kListedWallets = 500;

// Builds the 500 wallet folders once and points XDG_DATA_HOME at them. Whoever needs the data
// folder must call this first, as both list benchmarks do ahead of their timed loops.
const fs::path& list_home() {
    static const fs::path home = [] {
        // mkdtemp replaces the X's in place, so from here on the string holds the real folder
        // name.
        std::string pattern = (fs::temp_directory_path() / "zantro-list-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        const fs::path storage = fs::path(pattern) / "com.vorlix.zantro" / "AgentWallets";
        for (int i = 0; i < kListedWallets; ++i) {
            // 7919 and 500 share no factor, so the 500 times are all different but out of order:
            // wallet 1 gets offset 419 and wallet 2 gets 338. Sorting by creation time therefore
            // has real work to do.
            agent_wallets::AgentWallet wallet{
                .id = platform::new_uuid_v4(),
                .name = "Wallet " + std::to_string(i),
                .provider = "xverse",
                .network = "bitcoin-mainnet",
                .created_at = static_cast<std::uint64_t>(1'700'000'000 + (i * 7919) % kListedWallets),
                .status = "ready",
                .payment_address = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu",
                .ordinals_address = "bc1p5cyxnuxmeuwuvkwfem96lqzszd02n6xdcjrs20cac6yqjjwudpxqkedrcr",
                .balance = nlohmann::json::parse(
                    R"({"native":{"confirmed":1234,"unconfirmed":0},"taproot":{"confirmed":0,"unconfirmed":0}})"),
                .balance_updated_at = 1'700'000'100,
                .notice = "Balance updated. Inscription signing is available through AI Wallet in Inscribe.",
            };
            fs::create_directories(storage / wallet.id);
            if (!agent_wallets::write_agent_wallet_record(storage / wallet.id, wallet)) std::abort();
        }
        return fs::path(pattern);
    }();
    return home;
}

// Encodes the reply to text inside the timed section and then raises the flag that the benchmark
// spins on. A rejected call never sets the flag, so reject aborts; otherwise the loop would spin
// forever.
class ListSink : public ReplySink {
public:
    void resolve(zantro::ReplyValue value) override {
        benchmark::DoNotOptimize(value.dump());
        // The release store pairs with the acquire load in the waiting loop, so the encoding is
        // finished before the benchmark thread moves on.
        done.store(true, std::memory_order_release);
    }
    void reject(std::string error) override {
        std::fprintf(stderr, "list failed: %s\n", error.c_str());
        std::abort();
    }
    std::atomic<bool> done{false};
};

void list_500_through_dispatcher(benchmark::State& state) {
    (void)list_home();
    app::Dispatcher dispatcher;
    agent_wallets::register_agent_wallets_commands(dispatcher);
    auto app = std::make_shared<AppHandle>();
    app->app_data_folder = [] { return platform::app_data_folder(); };
    for (auto _ : state) {
        // A new sink for each call, because done is never set back to false.
        auto sink = std::make_shared<ListSink>();
        CommandMessage message;
        message.reply = ReplyChannel("zantro_agent_wallets_list", sink);
        message.name = "zantro_agent_wallets_list";
        message.payload = nlohmann::json::object();
        message.app = app;
        dispatcher.dispatch_invoke(message);
        // The reply may come from another thread. Spinning keeps the wake-up delay of a sleeping
        // wait out of the measured time.
        while (!sink->done.load(std::memory_order_acquire)) {
        }
    }
}

void bare_read_parse_500(benchmark::State& state) {
    const fs::path storage = list_home() / "com.vorlix.zantro" / "AgentWallets";
    for (auto _ : state) {
        std::vector<agent_wallets::AgentWallet> wallets;
        // Each entry is taken to be a wallet folder, so a stray file in the storage folder would
        // end in the abort below.
        for (const auto& entry : fs::directory_iterator(storage)) {
            auto wallet = agent_wallets::parse_agent_wallet(read_text(entry.path() / "wallet.json"));
            if (!wallet) std::abort();
            wallets.push_back(std::move(*wallet));
        }
        // Oldest wallet first, by creation time, so the bare side pays for a sort as well.
        std::ranges::stable_sort(wallets, {}, &agent_wallets::AgentWallet::created_at);
        benchmark::DoNotOptimize(wallets);
    }
}

// Wall time is used for all six because much of the work happens in child processes or on other
// threads, which the benchmark thread's CPU time would miss. The fixed count gives both sides of a
// pair the same number of runs.
BENCHMARK(list_500_through_dispatcher)->Iterations(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bare_read_parse_500)->Iterations(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(run_wallet_child_1900000)->Iterations(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bare_spawn_1900000)->Iterations(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(prepare_ready_runtime)->Iterations(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bare_three_node_runs)->Iterations(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Puts the build tree's node ahead of any installed one. This has to happen before the first
    // benchmark, since children copy the environment when they start.
    const std::string path = kNode.parent_path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    ::setenv("PATH", path.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    zantro::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("run_wallet_child_1900000", "bare_spawn_1900000");
    reporter.print_ratio("prepare_ready_runtime", "bare_three_node_runs");
    reporter.print_ratio("list_500_through_dispatcher", "bare_read_parse_500");
    std::error_code ec;
    // Both calls return the cached paths. If a filter skipped the benchmarks, they build the
    // folders here just to remove them. Errors land in ec and do not change the exit code.
    fs::remove_all(list_home(), ec);
    fs::remove_all(ready_storage(), ec);
    benchmark::Shutdown();
}
