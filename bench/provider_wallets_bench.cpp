// MetaMask and Phantom agent wallets against bare runs of the same work, in
// the same run:
//  - a MetaMask status read that reaches the wallet list (six Node.js
//    children: a version run and an adapter run for each of doctor, init show
//    and wallet list) against six bare `node -e 0` runs;
//  - a MetaMask balance refresh of 512 networks x 120 tokens (catalog and
//    balance runs, the map built and the record saved) against the stand-in
//    CLI printing that balance answer alone;
//  - a Phantom balance refresh through the dispatcher (bridge script under
//    Node.js, fake Solana endpoint on 127.0.0.1) against curl posting the
//    same request to the same endpoint;
//  - writing and reading 1,000 agent wallet records through the wallet folders
//    (temporary sibling, fsync, rename), and through the record codec alone,
//    against nlohmann::json dump and parse of them.
// Uses Node.js 22 from the build tree and the stand-in CLI of the tests.
//
//   build/bench/provider_wallets_bench
#include "agent_wallets/agent_wallet_record.h"
#include "common/endpoints.h"
#include "agent_wallets/agent_wallet_storage.h"
#include "agent_wallets/agent_wallets_commands.h"
#include "agent_wallets/metamask_runtime.h"
#include "agent_wallets/metamask_wallet_tasks.h"
#include "app/dispatcher.h"
#include "fakes/http_server.h"
#include "platform/child_process.h"
#include "platform/data_folders.h"

#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zantro;
using nlohmann::json;

// The bare runs start this binary by its full path, and main puts its folder first in PATH for
// children that look Node.js up by name.
const fs::path kNode = fs::path(ZANTRO_BENCH_NODE_HOME) / "bin" / "node";
const fs::path kFixtures = ZANTRO_BENCH_FIXTURES;
constexpr const char* kEvmAddress = "0xabcdef0123456789abcdef0123456789abcdef01";
constexpr const char* kSolana = "So11111111111111111111111111111111111111112";
// The value is 2^64 - 1, the largest unsigned 64-bit integer, which a double cannot hold exactly.
// The curl benchmark compares its output with this text byte for byte.
constexpr const char* kBalanceAnswer =
    R"({"jsonrpc":"2.0","result":{"context":{"slot":7},"value":18446744073709551615},"id":1})";
constexpr int kRecords = 1000;

// Gives an empty string when the file cannot be opened, because the stream then has nothing to
// iterate over.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders first, since ofstream does not. The unnamed stream closes at the end
// of the statement, so the file can be read as soon as this returns.
void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the child's output, and aborts if it could not be started, did not end by exiting or
// exited with a non-zero code. A failed child would otherwise be timed as a quick one.
std::string run_or_die(platform::SpawnOptions options) {
    auto ran = platform::run_child(std::move(options));
    if (!ran || ran->end != platform::ChildEnd::exited || ran->exit_code != 0) std::abort();
    return ran->output;
}

// A data home with the MetaMask runtime laid out as npm leaves it, the
// stand-in CLI signed in with 512 networks of 120 tokens, and one MetaMask and
// one Phantom wallet.
struct Home {
    fs::path root;
    fs::path storage;
    fs::path cli;
    fs::path fake;
    fs::path metamask_dir;
    std::string phantom_id;
    // Members are constructed before the constructor body runs, so the server's address is already
    // available when the endpoints file is written.
    fakes::HttpServer solana;
    AppHandle app;

    // The order matters: the data home variable is set before records are written, and both
    // override variables are in place before the constructor returns, thus before any benchmark
    // can use the instance.
    Home() {
        std::string pattern = (fs::temp_directory_path() / "zantro-provider-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        root = pattern;
        ::setenv("XDG_DATA_HOME", root.c_str(), 1);
        app.app_data_folder = [] { return platform::app_data_folder(); };
        // The Phantom refresh is given only a wallet id and the app handle, so the records must
        // lie where the command code looks under the data home.
        storage = root / "com.vorlix.zantro" / "AgentWallets";
        const fs::path package = root / "Vorlix/ZantroAgentWallets/MetaMask/runtime/node_modules/@metamask/agent-wallet";
        write_text(package / "package.json", R"({"name":"@metamask/agent-wallet","version":"8.0.0"})");
        cli = package / "dist" / "index.js";
        write_text(cli, read_text(kFixtures / "metamask-cli" / "index.js"));

        fake = root / "fake-metamask";
        json catalog = json::array();
        json chains = json::array();
        // Ids run from eip155:1 to eip155:512, and each goes into both the catalog and the balance
        // answer, so every balance has a catalog entry to match.
        for (int n = 1; n <= 512; ++n) {
            const std::string id = "eip155:" + std::to_string(n);
            catalog.push_back({{"caip2", id}, {"name", "Network " + std::to_string(n)}});
            // Short tokens: the whole answer must fit the 2,000,000 bytes a
            // wallet child may print (about 1.8 MB here).
            json tokens = json::array();
            // The remainder keeps each amount to one digit. In compact JSON an entry such as
            // {"amount":"0","token":"ETH"} takes 28 characters, so 61,440 of them with their
            // commas come to about 1.78 million before the network wrappers.
            for (int t = 0; t < 120; ++t) tokens.push_back({{"token", "ETH"}, {"amount", std::to_string(t % 10)}});
            chains.push_back({{"chainId", id}, {"tokens", std::move(tokens)}});
        }
        // The arrays are spelled out because nlohmann::json guesses from braces: a list of
        // string-led pairs becomes an object, and empty braces become null instead of an empty
        // list.
        write_text(fake / "config.json",
                   json{{"wallets", json::array({{{"address", kEvmAddress}, {"name", "Trading"}, {"tradingMode", "guard"}}})},
                        {"chains", {{"chains", std::move(catalog)}}},
                        {"balance", {{"chains", std::move(chains)}, {"unprocessedNetworks", json::array()}}}}
                       .dump());
        write_text(fake / "session.json", R"({"authenticated":true,"initialized":true,"walletMode":"server-wallet"})");
        ::setenv("ZANTRO_FAKE_METAMASK", fake.c_str(), 1);

        // The handler ignores the request and sends one fixed answer, so the bridge script and
        // curl receive the same body.
        solana.fallback([](const fakes::RecordedRequest&) {
            return fakes::FakeResponse{.body = kBalanceAnswer, .headers = {{"Content-Type", "application/json"}}};
        });
        write_text(root / "endpoints.json", json{{"solana-rpc", solana.base_url()}}.dump());
        zantro::endpoints::allow_override_file(true);
        ::setenv("ZANTRO_ENDPOINTS_FILE", (root / "endpoints.json").c_str(), 1);

        // The id doubles as the name of the wallet's folder, for this record and the Phantom one
        // below.
        agent_wallets::AgentWallet metamask{.id = "7d3f2a10-4b5c-4d6e-8f70-8192a3b4c5d6",
                                            .name = "Trading",
                                            .provider = "metamask",
                                            .network = "ethereum-mainnet",
                                            .created_at = 1'700'000'000,
                                            .status = "ready",
                                            .payment_address = kEvmAddress,
                                            .notice = "MetaMask connected."};
        metamask_dir = storage / metamask.id;
        fs::create_directories(metamask_dir);
        if (!agent_wallets::write_agent_wallet_record(metamask_dir, metamask)) std::abort();
        agent_wallets::AgentWallet phantom{.id = "0b7c9a52-3d4e-4f60-8a1b-2c3d4e5f6a7b",
                                           .name = "Phantom Agent",
                                           .provider = "phantom",
                                           .network = "solana-mainnet",
                                           .created_at = 1'700'000'001,
                                           .status = "ready",
                                           .payment_address = kSolana,
                                           .notice = "Phantom connected."};
        // Kept so that phantom_refresh_through_command can name this wallet in its payload.
        phantom_id = phantom.id;
        fs::create_directories(storage / phantom.id);
        if (!agent_wallets::write_agent_wallet_record(storage / phantom.id, phantom)) std::abort();
    }
    ~Home() {
        // The error code overload matters here: an exception leaving a destructor would end the
        // process.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Built once, by whichever benchmark calls it first, then shared by the others. It is destroyed
// after main returns, which removes the temporary folder.
Home& home() {
    static Home instance;
    return instance;
}

void metamask_status_to_list(benchmark::State& state) {
    for (auto _ : state) {
        auto status = agent_wallets::metamask_status_task(home().app);
        // The configuration holds exactly one wallet, so a size of 1 shows that the read got as
        // far as the wallet list instead of stopping at an earlier step.
        if (!status || status->wallets.size() != 1) state.SkipWithError("status read failed");
    }
}

void bare_six_node_runs(benchmark::State& state) {
    for (auto _ : state) {
        // Evaluating 0 does almost nothing, so this measures six Node.js start-ups one after
        // another.
        for (int i = 0; i < 6; ++i) run_or_die({.program = kNode, .arguments = {"-e", "0"}});
    }
}

void metamask_refresh_512x120(benchmark::State& state) {
    // Read once outside the loop, so each iteration starts from the same wallet value and this
    // first read is not timed.
    auto wallet = agent_wallets::read_agent_wallet_record(home().metamask_dir);
    if (!wallet) std::abort();
    for (auto _ : state) {
        auto refreshed = agent_wallets::read_metamask_balances(home().storage, home().metamask_dir, *wallet);
        // The tests run from left to right, so the balance is looked into only when it exists. All
        // 512 networks must be there for the refresh to count.
        if (!refreshed || !refreshed->balance || (*refreshed->balance)["chains"].size() != 512) {
            state.SkipWithError("refresh failed");
        }
    }
}

void cli_prints_512x120(benchmark::State& state) {
    for (auto _ : state) {
        const std::string out = run_or_die(
            {.program = kNode, .arguments = {home().cli.string(), "wallet", "balance", "--address", kEvmAddress, "--json"}});
        // The lower bound catches an answer with networks missing. The upper one is the output
        // limit for wallet children, which the refresh on the other side must also stay within.
        if (out.size() < 1'500'000 || out.size() > 2'000'000) state.SkipWithError("unexpected answer size");
    }
}

// Lets the benchmark wait for a command's reply. The flag is never cleared, so each iteration
// needs a new Sink.
class Sink : public ReplySink {
public:
    void resolve(zantro::ReplyValue value) override {
        // Serializing the reply is part of the measured work, and DoNotOptimize keeps the
        // otherwise unused text from being optimized away.
        benchmark::DoNotOptimize(value.dump());
        // Set last, with release order, so a loop that sees true through its acquire load also
        // sees what was done before it.
        done.store(true, std::memory_order_release);
    }
    void reject(std::string error) override {
        std::fprintf(stderr, "refresh failed: %s\n", error.c_str());
        // After a rejection the flag would stay false and the waiting loop would never end, so the
        // process stops here after printing the error.
        std::abort();
    }
    // Atomic because the reply may arrive on another thread while the benchmark keeps reading the
    // flag.
    std::atomic<bool> done{false};
};

void phantom_refresh_through_command(benchmark::State& state) {
    app::Dispatcher dispatcher;
    // The command must be registered before the loop dispatches it by name.
    agent_wallets::register_agent_wallets_commands(dispatcher);
    auto app = std::make_shared<AppHandle>(home().app);
    for (auto _ : state) {
        // Shared between the reply channel and this loop, so the flag stays valid for whichever of
        // them lets go last.
        auto sink = std::make_shared<Sink>();
        CommandMessage message;
        message.reply = ReplyChannel("zantro_agent_wallet_refresh", sink);
        message.name = "zantro_agent_wallet_refresh";
        message.payload = json{{"id", home().phantom_id}};
        message.app = app;
        dispatcher.dispatch_invoke(message);
        // Spinning occupies a core but adds no wake-up delay to the measured time.
        while (!sink->done.load(std::memory_order_acquire)) {
        }
    }
}

void curl_same_balance_request(benchmark::State& state) {
    // Built once before the loop, so the timing covers only curl and the exchange with the
    // endpoint.
    const std::string body =
        json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "getBalance"}, {"params", {kSolana}}}.dump();
    for (auto _ : state) {
        const std::string out = run_or_die({.program = "/usr/bin/curl",
                                            .arguments = {"-s", "-X", "POST", "-H", "Content-Type: application/json",
                                                          "--data-binary", body, home().solana.base_url()}});
        if (out != kBalanceAnswer) state.SkipWithError("unexpected answer");
    }
}

std::vector<agent_wallets::AgentWallet> sample_records() {
    std::vector<agent_wallets::AgentWallet> out;
    for (int i = 0; i < kRecords; ++i) {
        // Room for the 36 characters of a UUID and the terminating null. Record 7 gets
        // 00000000-0000-4000-8000-000000000007.
        char id[37];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
        out.push_back({.id = id,
                       .name = "Wallet " + std::to_string(i),
                       .provider = "xverse",
                       .network = "bitcoin-mainnet",
                       .created_at = 1'700'000'000ULL + static_cast<unsigned>(i),
                       .status = "ready",
                       .payment_address = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu",
                       .ordinals_address = "bc1p5cyxnuxmeuwuvkwfem96lqzszd02n6xdcjrs20cac6yqjjwudpxqkedrcr",
                       .balance = json::parse(
                           R"({"native":{"confirmed":1234,"unconfirmed":0},"taproot":{"confirmed":0,"unconfirmed":0}})"),
                       .balance_updated_at = 1'700'000'100,
                       .notice = "Balance updated."});
    }
    return out;
}

void records_1000_write_read(benchmark::State& state) {
    const auto records = sample_records();
    const fs::path folder = home().root / "records";
    // The folders are made before timing starts. Each iteration after the first replaces records
    // that already exist.
    for (const auto& record : records) fs::create_directories(folder / record.id);
    for (auto _ : state) {
        for (const auto& record : records) {
            if (!agent_wallets::write_agent_wallet_record(folder / record.id, record)) std::abort();
        }
        // Reading starts only after all 1,000 records are written, so one iteration is a full
        // write pass followed by a full read pass.
        for (const auto& record : records) {
            auto back = agent_wallets::read_agent_wallet_record(folder / record.id);
            if (!back) std::abort();
            benchmark::DoNotOptimize(*back);
        }
    }
}

// The codec alone, without the folders' temporary file, fsync and rename.
void codec_1000_serialize_parse(benchmark::State& state) {
    const auto records = sample_records();
    for (auto _ : state) {
        std::vector<std::string> texts;
        texts.reserve(records.size());
        // All texts are kept until the second loop parses them, the same two-pass shape as the
        // nlohmann benchmark it is compared with.
        for (const auto& record : records) texts.push_back(agent_wallets::serialize_agent_wallet(record));
        for (const std::string& text : texts) {
            auto back = agent_wallets::parse_agent_wallet(text);
            if (!back) std::abort();
            benchmark::DoNotOptimize(*back);
        }
    }
}

void nlohmann_1000_dump_parse(benchmark::State& state) {
    std::vector<json> values;
    // The conversion to JSON values happens before the loop, so only dump and parse are timed.
    for (const auto& record : sample_records()) values.push_back(agent_wallets::agent_wallet_to_json(record));
    for (auto _ : state) {
        std::vector<std::string> texts;
        texts.reserve(values.size());
        for (const json& value : values) texts.push_back(value.dump());
        for (const std::string& text : texts) benchmark::DoNotOptimize(json::parse(text));
    }
}

// Real time is used because the work of child processes and waits for disk or network do not count
// as this process's CPU time. Twenty iterations of six runs make 120 Node.js starts here.
BENCHMARK(metamask_status_to_list)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bare_six_node_runs)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(metamask_refresh_512x120)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cli_prints_512x120)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(phantom_refresh_through_command)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(curl_same_balance_request)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(records_1000_write_read)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(codec_1000_serialize_parse)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(nlohmann_1000_dump_parse)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Puts the build tree's Node.js ahead of any installed one. An unset PATH is replaced by an
    // empty string, since a std::string cannot be built from a null pointer.
    const std::string path = kNode.parent_path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    ::setenv("PATH", path.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    zantro::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratios come after the run because the reporter has no times before it. The nlohmann
    // benchmark is the base for both record ratios, so the gap between those two shows what the
    // folder work adds.
    reporter.print_ratio("metamask_status_to_list", "bare_six_node_runs");
    reporter.print_ratio("metamask_refresh_512x120", "cli_prints_512x120");
    reporter.print_ratio("phantom_refresh_through_command", "curl_same_balance_request");
    reporter.print_ratio("records_1000_write_read", "nlohmann_1000_dump_parse");
    reporter.print_ratio("codec_1000_serialize_parse", "nlohmann_1000_dump_parse");
    benchmark::Shutdown();
}
