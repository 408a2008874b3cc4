// MCP costs of the whole road against bare baselines, in one run:
// (1) 200 calls of a stdio server's echo tool through zantro_ai_package_call
//     (dispatcher, MCP store, runtime slot, worker, SDK client) against 200
//     calls from a bare SDK client to the same server, in alternating rounds
//     of 20 (the load of a shared machine changes by the second; a round of
//     each side back to back sees the same load);
// (2) zantro_mcp_servers with 16 saved servers against reading and unsealing
//     the same 16 files in a bare loop.
// Run by hand: build/bench/mcp_bench [calls]
#include "ai_package/ai_package_commands.h"
#include "ai_package/ai_runtime.h"
#include "ai_package/zantro_mcp.h"

#include "app/dispatcher.h"
#include "app/protect_secret.h"
#include "common/json_write.h"
#include "platform/child_process.h"
#include "platform/data_folders.h"
#include "platform/whole_file.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace zantro;

// Both values come from macros the build has to define. Scripts, fakes and resources are all
// looked up under kSource, and kNode is the one interpreter used on both sides: it runs the bare
// client and is the command of the saved server.
const fs::path kSource = ZANTRO_BENCH_SOURCE;
const std::string kNode = std::string(ZANTRO_BENCH_NODE_HOME) + "/bin/node";

// Writes a reply's text as the shell does for the page (json_write), and
// hands that text over; parsing it back is the bench's own work, done only
// where a reply is looked into.
class TextSink : public ReplySink {
public:
    // Writing the JSON text happens here, before the promise is set, so the waiting caller's clock
    // includes it. A promise takes one value only: a second resolve or reject on the same sink
    // would throw std::future_error.
    void resolve(ReplyValue value) override {
        std::string text;
        json_write::append(text, value);
        m_reply.set_value(Result<std::string>(std::move(text)));
    }
    // The error travels as a failed Result, not as an exception, so get() on the future returns
    // normally for a command that failed.
    void reject(std::string error) override { m_reply.set_value(Result<std::string>(make_error(std::move(error)))); }
    // std::promise hands out its future once; a second call on the same sink throws.
    std::future<Result<std::string>> future() { return m_reply.get_future(); }

private:
    std::promise<Result<std::string>> m_reply;
};

// Turns the asynchronous reply into a blocking call: the future is taken from the sink, the sink
// goes out with the message, and get() waits until resolve or reject has run. Calls made through
// here from one thread therefore never overlap.
Result<std::string> invoke_text(app::Dispatcher& dispatcher, const AppHandle& app, const std::string& name, Json payload) {
    auto sink = std::make_shared<TextSink>();
    auto reply = sink->future();
    CommandMessage message{name, std::move(payload), ReplyChannel(name, sink), std::make_shared<const AppHandle>(app)};
    dispatcher.dispatch_invoke(message);
    return reply.get();
}

// Adds the parse that invoke_text leaves out. A command's error is returned before any parsing;
// text that is not JSON makes Json::parse throw.
Result<Json> invoke(app::Dispatcher& dispatcher, const AppHandle& app, const std::string& name, Json payload) {
    auto text = invoke_text(dispatcher, app, name, std::move(payload));
    if (!text) return std::move(text).take_error();
    return Json::parse(*text);
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: for 10 rounds that is index 5, the sixth smallest. An empty list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The bare SDK client (bench/mcp_bare_client.mjs), kept running between
// rounds: one line "<calls>" in, one line {"ms": total} out.
class BareClient {
public:
    // Succeeds only once the child has printed "ready", which keeps its start-up out of the timed
    // rounds. If its output ends first, read_line returns something else and the result is false.
    bool start() {
        auto child = platform::start_piped_child(platform::SpawnOptions{
            .program = kNode,
            .arguments = {(kSource / "bench/mcp_bare_client.mjs").string(),
                          (kSource / "resources/zantro-ai-runtime").string(), kNode,
                          (kSource / "tests/fakes/mcp/stdio_server.mjs").string()},
        });
        if (!child) return false;
        m_child = std::move(*child);
        return read_line() == "ready";
    }
    // Closing the pipe first gives the child end of input before its process group is ended.
    ~BareClient() {
        m_child.input.reset();
        platform::end_child_group(m_child.pid, std::chrono::seconds(2));
    }
    // The time returned is the one the child reports, not one taken on this side of the pipe. A
    // failed write gives 0, which main treats as a failed client.
    double calls(int count) {
        if (!platform::write_to_child(m_child.input.get(), std::to_string(count) + "\n")) return 0;
        return Json::parse(read_line(), nullptr, false).value("ms", 0.0);
    }

private:
    // Reading one byte at a time takes nothing beyond the newline, so no leftover has to be kept
    // for the next call. End of output or a read error also ends the line, and whatever came
    // before it is returned.
    std::string read_line() {
        std::string line;
        char c = 0;
        while (::read(m_child.output.get(), &c, 1) == 1 && c != '\n') line.push_back(c);
        return line;
    }
    platform::PipedChild m_child;
};

// The id doubles as the name, so servers with different ids give separate entries. Recording goes
// to /dev/null, so repeated calls leave no growing file behind.
Json stdio_server(const std::string& id) {
    return Json{{"id", id},           {"name", id},     {"enabled", true},
                {"transport", "stdio"}, {"url", ""},      {"command", kNode},
                {"args", {(kSource / "tests/fakes/mcp/stdio_server.mjs").string(), "--record", "/dev/null"}},
                {"allowedTools", {"echo"}}, {"token", nullptr}, {"env", {{"BENCH", "1"}}}};
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 200;
    // mkdtemp replaces the X's in place, so it needs this writable string, which afterwards holds
    // the name of the folder it made.
    std::string pattern = (fs::temp_directory_path() / "zantro-mcp-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path temp = pattern;
    ::chmod(temp.c_str(), 0755);
    fs::create_directories(temp / "data");
    fs::create_directories(temp / "config");
    ::setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    // Node's folder goes in front, so a lookup of "node" by name finds the same binary as kNode.
    const std::string path = std::string(ZANTRO_BENCH_NODE_HOME) + "/bin:" + std::getenv("PATH");
    ::setenv("PATH", path.c_str(), 1);

    AppHandle app;
    app.app_data_folder = [] { return platform::app_data_folder(); };
    app.resource_folder = kSource / "resources";
    app::Dispatcher dispatcher;
    ai_package::register_mcp_commands(dispatcher);
    ai_package::register_ai_package_commands(dispatcher);
    ai_package::set_mcp_worker_config_source(ai_package::mcp_worker_config_text);

    // (1) Tool calls.
    if (!invoke(dispatcher, app, "zantro_mcp_save_server", Json{{"server", stdio_server("echo")}})) return 1;
    // "echo" is two things here: the id of the server just saved and the name of the tool it is
    // allowed to run.
    const Json input = {{"serverId", "echo"}, {"name", "echo"}, {"arguments", {{"text", "warm"}}}};
    // One call before the clock starts keeps first-use costs out of the rounds and shows early
    // whether the road works at all.
    auto warm = invoke(dispatcher, app, "zantro_ai_package_call", Json{{"action", "mcp.call"}, {"input", input}});
    if (!warm) {
        std::fprintf(stderr, "warm-up failed: %s\n", warm.error().c_str());
        return 1;
    }
    BareClient bare;
    if (!bare.start()) {
        std::fprintf(stderr, "the bare client did not start\n");
        return 1;
    }
    constexpr int kRoundCalls = 20;
    double ours_calls = 0;
    double bare_calls = 0;
    std::vector<double> round_ratios;
    // The last round takes what is left: 50 calls run as rounds of 20, 20 and 10, and the default
    // 200 as ten rounds of 20.
    for (int done = 0, round = 0; done < calls; done += kRoundCalls, ++round) {
        const int count = std::min(kRoundCalls, calls - done);
        // Which side goes first alternates too.
        double bare_ms = round % 2 ? bare.calls(count) : 0;
        // Started after the bare client's turn in odd rounds, so that turn is not counted as ours.
        auto start = Clock::now();
        for (int i = done; i < done + count; ++i) {
            // The copy leaves the template unchanged, and i runs on across rounds, so each call
            // carries its own text: round 1 begins with "call 20".
            Json call = input;
            call["arguments"]["text"] = "call " + std::to_string(i);
            if (!invoke_text(dispatcher, app, "zantro_ai_package_call", Json{{"action", "mcp.call"}, {"input", call}})) return 1;
        }
        const double ours_ms = ms_since(start);
        if (round % 2 == 0) bare_ms = bare.calls(count);
        // Besides catching a failed client, this keeps the division below from a zero divisor.
        if (bare_ms <= 0) {
            std::fprintf(stderr, "the bare client failed\n");
            return 1;
        }
        ours_calls += ours_ms;
        bare_calls += bare_ms;
        // The ratio of the sums lets one slow round weigh heavily; the median of these per-round
        // ratios does not, so both are printed.
        round_ratios.push_back(ours_ms / bare_ms);
    }

    // The same road without an MCP exchange: what the slot, the worker line
    // and the configuration cost on their own.
    const Json servers_input = {{"action", "servers"}, {"serverId", nullptr}, {"cursor", nullptr}};
    auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        if (!invoke_text(dispatcher, app, "zantro_ai_package_call", Json{{"action", "mcp.read"}, {"input", servers_input}})) return 1;
    }
    const double ours_road = ms_since(start);

    // (2) Listing 16 servers.
    for (int i = 1; i < 16; ++i) invoke(dispatcher, app, "zantro_mcp_save_server", Json{{"server", stdio_server("s" + std::to_string(i))}});
    const int rounds = 200;
    start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        // This uses invoke, so parsing the reply is inside the time, as parsing each file is in
        // the bare loop below.
        auto listed = invoke(dispatcher, app, "zantro_mcp_servers", Json::object());
        // The "echo" server from part (1) plus s1 to s15 make the 16.
        if (!listed || (*listed)["servers"].size() != 16) return 1;
    }
    const double ours_list = ms_since(start) / rounds;
    const fs::path folder = temp / "data" / "com.vorlix.zantro" / "McpServers";
    start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            auto sealed = platform::read_regular_file(entry.path(), 16384);
            if (!sealed) return 1;
            auto plain = app::protect_secret(*sealed, app::SecretDirection::unprotect);
            if (!plain) return 1;
            if (Json::parse(plain->begin(), plain->end()).is_discarded()) return 1;
        }
    }
    const double bare_list = ms_since(start) / rounds;

    // The runtime is stopped while its slot is held, and before the folder it was configured from
    // is removed.
    if (auto locked = ai_package::lock_runtime_slot("busy")) ai_package::stop_ai_runtime(*locked->slot);
    std::error_code ec;
    // The error_code overload does not throw on a file system error, so a failed clean-up cannot
    // lose the figures, which are printed only afterwards.
    fs::remove_all(temp, ec);

    std::printf("%d echo calls through zantro_ai_package_call: %.1f ms (%.2f ms per call)\n", calls, ours_calls, ours_calls / calls);
    std::printf("%d echo calls from a bare SDK client:         %.1f ms (%.2f ms per call)\n", calls, bare_calls, bare_calls / calls);
    std::printf("calls ratio: %.2f (median of %zu alternating rounds: %.2f)\n", ours_calls / bare_calls,
                round_ratios.size(), median(round_ratios));
    std::printf("%d mcp.read servers (no exchange) through the same road: %.1f ms (%.2f ms per call)\n", calls, ours_road, ours_road / calls);
    std::printf("zantro_mcp_servers with 16 servers: %.3f ms; bare read+unseal+parse of 16 files: %.3f ms\n", ours_list, bare_list);
    std::printf("listing ratio: %.2f\n", ours_list / bare_list);
    return 0;
}
