// Cost of the dispatcher itself per call, in process: name lookup, argument
// decoding, an empty body and the reply encoded to JSON text as the shell
// would send it.
#include "app/command_table.h"
#include "app/dispatcher.h"

#include <benchmark/benchmark.h>

#include <atomic>

using nlohmann::json;
using namespace zantro;
using namespace zantro::app;

namespace {

// Encodes the reply like the shell does and drops it.
class EncodingSink : public ReplySink {
public:
    void resolve(ReplyValue value) override {
        benchmark::DoNotOptimize(value.dump());
        done.store(true, std::memory_order_release);
    }
    void reject(std::string error) override {
        benchmark::DoNotOptimize(json(error).dump());
        done.store(true, std::memory_order_release);
    }
    std::atomic<bool> done{false};
};

CommandMessage message(const char* name, json payload, std::shared_ptr<EncodingSink> sink) {
    CommandMessage m;
    m.reply = ReplyChannel(name, std::move(sink));
    m.name = name;
    m.payload = std::move(payload);
    return m;
}

Result<json> empty_body(const CommandArgs&, const AppHandle&) { return json(nullptr); }

const json kDeletePayload = {{"id", "server-1"}};
const json kReadPayload = {{"path", "notes/today.txt"}, {"offset", 0}, {"limit", 20000}};

// Baseline: building a message and replying null to it without the
// dispatcher; subtract it from BM_DispatchSync for the dispatcher's own cost.
void BM_BuildMessage(benchmark::State& state) {
    for (auto _ : state) {
        auto sink = std::make_shared<EncodingSink>();
        CommandMessage m = message("zantro_mcp_delete_server", kDeletePayload, sink);
        m.reply.resolve(nullptr);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_BuildMessage);

void BM_FindCommand(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(find_command("zantro_files_box_read_text"));
}
BENCHMARK(BM_FindCommand);

// Synchronous command, one text argument, on the calling thread.
void BM_DispatchSync(benchmark::State& state) {
    Dispatcher dispatcher;
    dispatcher.add_body("zantro_mcp_delete_server", empty_body);
    for (auto _ : state) {
        auto sink = std::make_shared<EncodingSink>();
        CommandMessage m = message("zantro_mcp_delete_server", kDeletePayload, sink);
        dispatcher.dispatch_invoke(m);
    }
}
BENCHMARK(BM_DispatchSync);

// Synchronous call that fails decoding (the error text is built and sent).
void BM_DispatchSyncArgumentError(benchmark::State& state) {
    Dispatcher dispatcher;
    dispatcher.add_body("zantro_mcp_delete_server", empty_body);
    for (auto _ : state) {
        auto sink = std::make_shared<EncodingSink>();
        CommandMessage m = message("zantro_mcp_delete_server", json::object(), sink);
        dispatcher.dispatch_invoke(m);
    }
}
BENCHMARK(BM_DispatchSyncArgumentError);

// Asynchronous command with three arguments: from dispatch to the reply
// arriving on the blocking pool (two thread hand-offs).
void BM_DispatchAsyncRoundTrip(benchmark::State& state) {
    Dispatcher dispatcher;
    dispatcher.add_body("zantro_files_box_read_text", empty_body);
    for (auto _ : state) {
        auto sink = std::make_shared<EncodingSink>();
        CommandMessage m = message("zantro_files_box_read_text", kReadPayload, sink);
        dispatcher.dispatch_invoke(m);
        while (!sink->done.load(std::memory_order_acquire)) {
        }
    }
}
BENCHMARK(BM_DispatchAsyncRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
