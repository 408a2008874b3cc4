// AI runtime package against its bare work, in one run:
// - 200 `getblockcount` reads through zantro_ai_package_call (dispatcher,
//   settings read, policy read, worker line protocol, the worker's POST)
//   against 200 direct POSTs of the same JSON-RPC call to the same fake node;
// - opening and screenshotting a fake page through the worker against a bare
//   playwright-core script driving the same chromium.
// Run by hand: build/bench/ai_package_bench (as root it needs the
// zantro-preview account that scripts/setup makes).
#include "ai_package/ai_package_commands.h"
#include "ai_package/ai_runtime.h"
#include "app/dispatcher.h"
#include "common/base64.h"
#include "common/command_message.h"
#include "common/http_client.h"
#include "fakes/http_server.h"
#include "platform/child_process.h"
#include "platform/data_folders.h"

#include <nlohmann/json.hpp>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kReads = 200;
constexpr int kPages = 20;

// Turns the reply callback into a future that invoke can wait on. A promise can be set once and
// gives out one future, so a sink serves exactly one call.
class Sink : public zantro::ReplySink {
public:
    void resolve(zantro::ReplyValue value) override {
        // The reply goes through JSON text and back, so encoding and parsing it count towards the
        // time of a call through the dispatcher.
        m_reply.set_value(zantro::Result<Json>(Json::parse(value.dump())));
    }
    void reject(std::string error) override { m_reply.set_value(zantro::Result<Json>(zantro::make_error(std::move(error)))); }
    std::future<zantro::Result<Json>> future() { return m_reply.get_future(); }

private:
    std::promise<zantro::Result<Json>> m_reply;
};

// Shared by every invoke. main fills in the folders and registers the commands before the first
// call.
zantro::app::Dispatcher dispatcher;
zantro::AppHandle app;

// Sends one command and blocks until its reply arrives, so calls never overlap. Each message gets
// its own copy of app as it is at that moment; later changes to app do not reach a message already
// sent.
zantro::Result<Json> invoke(const std::string& name, Json payload) {
    auto sink = std::make_shared<Sink>();
    auto reply = sink->future();
    zantro::CommandMessage message{name, std::move(payload), zantro::ReplyChannel(name, sink),
                                   std::make_shared<const zantro::AppHandle>(app)};
    dispatcher.dispatch_invoke(message);
    return reply.get();
}

// Ends the process on the first failed call, so a failure is never timed as if it were a fast
// success. The label in what tells which step it was.
Json must(zantro::Result<Json> result, const char* what) {
    if (!result) {
        std::fprintf(stderr, "%s failed: %s\n", what, result.error().c_str());
        std::exit(1);
    }
    return *result;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "zantro-ai-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path temp = pattern;
    // Data and config both move to a temporary folder before any command runs, so the settings and
    // policy saved below do not replace the user's own.
    fs::create_directories(temp / "data");
    fs::create_directories(temp / "config");
    ::setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    app.app_data_folder = [] { return zantro::platform::app_data_folder(); };
    app.resource_folder = fs::path(ZANTRO_BENCH_BUILD_DIR) / "resources";
    zantro::ai_package::register_ai_package_commands(dispatcher);

    zantro::fakes::HttpServer node;
    // Whatever the request, the node gives this same answer, which leaves the cost of a real node
    // out of both sides.
    node.fallback([](const zantro::fakes::RecordedRequest&) {
        return zantro::fakes::FakeResponse{
            .body = R"({"result":840000,"error":null,"id":"zantro"})",
            .headers = {{"Content-Type", "application/json"}},
        };
    });
    zantro::fakes::HttpServer site;
    site.route("/", {.body = "<!doctype html><title>Bench</title><h1>Bench page</h1><p>Some text.</p>",
                     .headers = {{"Content-Type", "text/html"}}});

    // Points the RPC address at the fake node. The user and password must stay the same as in the
    // direct request below, so that both sides send the same login.
    must(invoke("zantro_ai_package_save_settings",
                Json{{"value",
                      {{"rpcUrl", node.base_url() + "/"},
                       {"rpcUser", "rozi"},
                       {"rpcPassword", "secret"},
                       {"inscriptionUrl", "https://inscribe.example/api/inscribe/"}}}}),
         "settings");
    // The page rounds open the fake site, so its base URL is listed here, with permission granted
    // and read-only off, before the first of them.
    must(invoke("zantro_ai_browser_save_policy",
                Json{{"policy",
                      {{"version", 1},
                       {"freeAccess", false},
                       {"freeReadOnly", true},
                       {"sites", {{{"url", site.base_url()}, {"permission", true}, {"readOnly", false}}}}}}}),
         "policy");

    // Rozi reads.
    const Json read{{"action", "bitcoin.read"}, {"input", {{"method", "getblockcount"}, {"params", Json::array()}}}};
    // Five untimed reads first, so that one-time start-up work does not land in the timed 200.
    for (int i = 0; i < 5; ++i) must(invoke("zantro_ai_package_call", read), "warm-up read");
    auto start = Clock::now();
    for (int i = 0; i < kReads; ++i) must(invoke("zantro_ai_package_call", read), "read");
    const double through_worker = ms_since(start);

    const std::string credentials = "rozi:secret";
    // Basic authentication is the base64 text of user, colon and password. The encoder takes
    // bytes, hence the cast of the string's characters.
    const std::string auth =
        "Basic " + zantro::base64::encode(std::span(reinterpret_cast<const std::uint8_t*>(credentials.data()), credentials.size()));
    const zantro::http::Request direct{
        .method = "POST",
        .url = node.base_url() + "/",
        .headers = {{"Content-Type", "application/json"}, {"Authorization", auth}},
        .body = R"({"jsonrpc":"1.0","id":"zantro","method":"getblockcount","params":[]})",
    };
    // The same five warm-up calls as on the other side. Their results are ignored, while a failure
    // in the timed loop below ends the program.
    for (int i = 0; i < 5; ++i) (void)zantro::http::send(direct);
    start = Clock::now();
    for (int i = 0; i < kReads; ++i) {
        if (!zantro::http::send(direct)) return 1;
    }
    const double direct_ms = ms_since(start);
    // Each side prints its total and the total divided by 200. With 400 ms through the worker and
    // 100 ms direct, that is 2.00 ms and 0.50 ms each, ratio 4.00.
    std::printf("Rozi getblockcount x%d: through zantro_ai_package_call %.1f ms (%.2f ms each), direct POST %.1f ms (%.2f ms each), ratio %.2f\n",
                kReads, through_worker, through_worker / kReads, direct_ms, direct_ms / kReads, through_worker / direct_ms);

    // Browser pages: open + screenshot + close per round, browser already up.
    auto page_round = [&] {
        // Opening returns the page id that the screenshot and the close both need. Closing in
        // every round keeps the number of open pages from growing, so later rounds do the same
        // work as early ones.
        auto opened = must(invoke("zantro_ai_package_call",
                                  Json{{"action", "browser.interact"}, {"input", {{"action", "open"}, {"value", site.base_url() + "/"}}}}),
                           "open");
        const std::string page_id = opened.at("pageId");
        must(invoke("zantro_ai_package_call", Json{{"action", "browser.screenshot"}, {"input", {{"pageId", page_id}}}}), "screenshot");
        must(invoke("zantro_ai_package_call",
                    Json{{"action", "browser.interact"}, {"input", {{"action", "close"}, {"pageId", page_id}}}}),
             "close");
    };
    // One untimed round, so that the browser's own start is not counted in the 20.
    page_round();
    start = Clock::now();
    for (int i = 0; i < kPages; ++i) page_round();
    const double worker_pages = ms_since(start);
    // Sent after the timer is read and before the bare script starts, so stopping is not part of
    // the worker's time.
    must(invoke("zantro_ai_package_stop", Json::object()), "stop");

    // The script gets the runtime folder, the page address and the number of rounds. It reports
    // its own time as "ms" in JSON on standard output, so no clock runs around the child here.
    zantro::platform::SpawnOptions bare{
        .program = fs::path(ZANTRO_BENCH_BUILD_DIR) / "node22" / "bin" / "node",
        .arguments = {ZANTRO_BENCH_SOURCE_DIR "/bench/ai_browser_bare.mjs",
                      (fs::path(ZANTRO_BENCH_BUILD_DIR) / "resources" / "zantro-ai-runtime").string(), site.base_url() + "/",
                      std::to_string(kPages)},
        .set_environment = {{"HOME", "/tmp"}},
        .deadline = std::chrono::minutes(5),
    };
    // Chromium will not start as root with its sandbox on, so a root run hands the script to this
    // account. If the account does not exist, the child keeps the current user.
    if (::geteuid() == 0) {
        if (passwd* account = ::getpwnam("zantro-preview")) bare.run_as = zantro::platform::ChildAccount{account->pw_uid, account->pw_gid};
    }
    auto run = zantro::platform::run_child(bare);
    // Two kinds of failure: an empty result means the child could not be run and carries its own
    // error, while a non-zero exit code is explained by the script's error output.
    if (!run || run->exit_code != 0) {
        std::fprintf(stderr, "bare script failed: %s\n", run ? run->error_output.c_str() : run.error().c_str());
        return 1;
    }
    const double bare_pages = Json::parse(run->output).at("ms").get<double>();
    std::printf("Page open+screenshot x%d: through the worker %.1f ms (%.1f ms each), bare playwright-core %.1f ms (%.1f ms each), ratio %.2f\n",
                kPages, worker_pages, worker_pages / kPages, bare_pages, bare_pages / kPages, worker_pages / bare_pages);
    // A folder that cannot be removed is ignored, since the figures are already printed.
    std::error_code ec;
    fs::remove_all(temp, ec);
    return 0;
}
