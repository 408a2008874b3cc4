// Wallet runtime children against bare posix_spawn, in the same run:
//  - run_wallet_child of a Node.js child writing 1,900,000 bytes, against a
//    bare posix_spawn and read loop of the same child;
//  - prepare_xverse_runtime on a ready runtime, against the same three node
//    runs (version, CLI version, module check) started bare.
// 50 iterations each. Uses Node.js 22 from the build tree (scripts/setup).
//
//   build/bench/agent_wallets_bench
#include "agent_wallets/wallet_child.h"
#include "agent_wallets/xverse_runtime.h"

#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zantro;

const fs::path kNode = fs::path(ZANTRO_BENCH_NODE_HOME) / "bin" / "node";
const fs::path kFixtures = ZANTRO_BENCH_FIXTURES;
constexpr const char* kWriter = "process.stdout.write(Buffer.alloc(1900000, 120))";
constexpr int kRuns = 50;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Output of a bare posix_spawn with one pipe, read until its end.
std::string bare_run(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> strings{kNode.string()};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, kNode.c_str(), &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buffer[8192];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

// A ready runtime laid out by hand (what npm and the rebuild leave).
const fs::path& ready_storage() {
    static const fs::path storage = [] {
        fs::path root = fs::temp_directory_path() / ("zantro-wallet-bench-" + std::to_string(::getpid()));
        const fs::path modules = root / "runtime" / "node_modules";
        write_text(modules / "@secretkeylabs/xverse-agent-wallet/dist/cli.js",
                   read_text(kFixtures / "xverse-cli/cli.js"));
        write_text(modules / "argon2/index.js", read_text(kFixtures / "argon2/index.js"));
        write_text(modules / "argon2/build.js", read_text(kFixtures / "argon2/build.js"));
        bare_run({(modules / "argon2/build.js").string()});
        write_text(root / "runtime" / ".zantro-xverse-ready", "1.0.1-zantro-2");
        return root;
    }();
    return storage;
}

void run_wallet_child_1900000(benchmark::State& state) {
    for (auto _ : state) {
        auto out = agent_wallets::run_wallet_child({.program = kNode, .arguments = {"-e", kWriter}});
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
    const std::string check =
        "const a=require(process.argv[1]);a.hash('zantro-runtime-check').then(()=>process.stdout.write('ok'))"
        ".catch(()=>process.exit(1))";
    for (auto _ : state) {
        bare_run({"--version"});
        bare_run({(storage / agent_wallets::kXverseCliPath).string(), "--version"});
        if (bare_run({"-e", check, (storage / agent_wallets::kArgon2Path).string()}) != "ok") {
            state.SkipWithError("check failed");
        }
    }
}

BENCHMARK(run_wallet_child_1900000)->Iterations(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bare_spawn_1900000)->Iterations(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(prepare_ready_runtime)->Iterations(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bare_three_node_runs)->Iterations(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const std::string path = kNode.parent_path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    ::setenv("PATH", path.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    zantro::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("run_wallet_child_1900000", "bare_spawn_1900000");
    reporter.print_ratio("prepare_ready_runtime", "bare_three_node_runs");
    std::error_code ec;
    fs::remove_all(ready_storage(), ec);
    benchmark::Shutdown();
}
