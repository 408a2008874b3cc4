// MCP through the whole road: servers saved with the real commands, package
// calls through the dispatcher to the real Node.js worker, and our own MCP
// servers on the other side (a stdio script and a Streamable HTTP server on
// 127.0.0.1) that record everything they receive.
#include "readable_copy.h"
#include "ai_package/ai_package_commands.h"
#include "ai_package/ai_runtime.h"
#include "ai_package/zantro_mcp.h"

#include "app/dispatcher.h"
#include "app/protect_secret.h"
#include "common/command_message.h"
#include "platform/data_folders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zantro::ai_package {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Read once while the program starts, so the variable must be set before the tests run; without it
// the paths are relative to the current directory. kFakes is built from this value and has to stay
// below it.
const fs::path kSource = std::getenv("ZANTRO_SOURCE_DIR") ? std::getenv("ZANTRO_SOURCE_DIR") : ".";
const fs::path kFakes = kSource / "tests" / "fakes" / "mcp";
const std::string kNode = std::string(ZANTRO_TEST_NODE_HOME) + "/bin/node";
// Both secrets contain the word SECRET, so a search for that one word finds a leak of either.
constexpr const char* kToken = "tok-SECRET-5523";
constexpr const char* kEnvSecret = "env-SECRET-9081";

// Bridges a command's callback-style reply to a future the test can wait on. A promise takes one
// value and hands out one future, so each command needs a sink of its own and must answer once.
class WorkerPromiseSink : public ReplySink {
public:
    void resolve(ReplyValue value) override { m_reply.set_value(Result<Json>(Json(value))); }
    void reject(std::string error) override { m_reply.set_value(Result<Json>(make_error(std::move(error)))); }
    std::future<Result<Json>> future() { return m_reply.get_future(); }

private:
    std::promise<Result<Json>> m_reply;
};

// The HTTP fake as a child process; it prints its port first.
class HttpFake {
public:
    // Connects the child's standard output to a pipe and waits for its first line, so a nonzero
    // port means the server has announced itself. If that fails, port stays 0, which tests must
    // check before use.
    HttpFake(const std::string& token, const fs::path& record) {
        int out[2];
        if (::pipe(out) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            const std::string script = (kFakes / "http_server.mjs").string();
            ::execl(kNode.c_str(), kNode.c_str(), script.c_str(), token.c_str(), record.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent has closed its own write end by now; otherwise a child that died silently
        // would never produce end of file and this read would wait forever.
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        // The third argument turns parse exceptions off: an empty or broken line gives a discarded
        // value, which is no object and leaves port at 0.
        auto parsed = Json::parse(line, nullptr, false);
        if (parsed.is_object()) port = parsed.value("port", 0);
    }
    ~HttpFake() {
        // kill with -1 would signal every process it may, so a fork that did not happen must be
        // left out; waitpid then reaps the child so no zombie stays.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    int port = 0;

private:
    pid_t m_pid = -1;
};

// A file that does not exist yields no records, which lets tests treat no file and no contact
// alike. Broken JSON throws and fails the test.
std::vector<Json> read_records(const fs::path& file) {
    std::vector<Json> records;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) records.push_back(Json::parse(line));
    }
    return records;
}

// Gives each test a data folder, dispatcher and command set of its own, while the worker is shared
// by the process: it is reached through a locked slot, not through the fixture. That is why
// TearDown has to stop it, or the next test could meet a worker from this one.
class McpWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's inside this string, so it needs a writable buffer. The
        // folder starts with mode 0700, closed to other accounts, hence the chmod below.
        std::string pattern = (fs::temp_directory_path() / "zantro-mcpw-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        temp = pattern;
        // The worker may run under another account: the fakes it starts must
        // be able to write their records here.
        records = temp / "records";
        fs::create_directories(records);
        ::chmod(temp.c_str(), 0755);
        ::chmod(records.c_str(), 0777);
        fs::create_directories(temp / "data");
        fs::create_directories(temp / "config");
        ::setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
        const std::string path = std::string(ZANTRO_TEST_NODE_HOME) + "/bin:" + (std::getenv("PATH") ? std::getenv("PATH") : "");
        ::setenv("PATH", path.c_str(), 1);
        app.app_data_folder = [] { return platform::app_data_folder(); };
        app.resource_folder = kSource / "resources";
        register_mcp_commands(dispatcher);
        register_ai_package_commands(dispatcher);
        set_mcp_worker_config_source(mcp_worker_config_text);
    }
    void TearDown() override {
        // The worker goes first, since it and the servers it started may still be writing in the
        // folder removed next.
        if (auto locked = lock_runtime_slot("busy")) stop_ai_runtime(*locked->slot);
        std::error_code ec;
        fs::remove_all(temp, ec);
    }

    // Sends a command through the dispatcher and blocks for the reply. There is no time limit
    // here, so a command that never answers hangs the test.
    Result<Json> invoke(const std::string& name, Json payload) {
        auto sink = std::make_shared<WorkerPromiseSink>();
        auto reply = sink->future();
        CommandMessage message{name, std::move(payload), ReplyChannel(name, sink),
                               std::make_shared<const AppHandle>(app)};
        EXPECT_TRUE(dispatcher.dispatch_invoke(message));
        return reply.get();
    }
    Result<Json> call(const std::string& action, Json input) {
        return invoke("zantro_ai_package_call", Json{{"action", action}, {"input", std::move(input)}});
    }
    // An unexpected success comes back as marked text, so the test's comparison fails and shows
    // the start of what was returned.
    std::string error_of(const std::string& action, Json input) {
        auto result = call(action, std::move(input));
        return result ? "<succeeded: " + result->dump().substr(0, 200) + ">" : result.error();
    }
    // ASSERT leaves only this helper: after a failed save the test goes on, with the failure
    // recorded.
    void save(Json server) {
        auto saved = invoke("zantro_mcp_save_server", Json{{"server", std::move(server)}});
        ASSERT_TRUE(saved.ok()) << saved.error();
    }

    // Describes the stdio fake as a server record. Its arguments are the script, --record and a
    // file named after the id, then the extras, so each id has a log of its own. The allowed tools
    // leave out forbidden, which a test below relies on.
    Json stdio_server(const std::string& id, std::vector<std::string> extra_args = {}) {
        // The worker (and so this server) may run as the preview account,
        // which must be able to read the fake, its SDK and the Node.js that
        // runs it.
        (void)zantro::testing::readable_for_preview_account(kSource / "resources" / "zantro-ai-runtime",
                                                            "resources/zantro-ai-runtime");
        const fs::path fakes = zantro::testing::readable_for_preview_account(kFakes, "tests/fakes/mcp");
        const std::string node =
            (zantro::testing::readable_for_preview_account(ZANTRO_TEST_NODE_HOME, "node22") / "bin" / "node").string();
        std::vector<std::string> args = {(fakes / "stdio_server.mjs").string(), "--record",
                                         (records / (id + ".jsonl")).string()};
        args.insert(args.end(), extra_args.begin(), extra_args.end());
        return Json{{"id", id},          {"name", id},         {"enabled", true},
                    {"transport", "stdio"}, {"url", ""},          {"command", node},
                    {"args", args},      {"allowedTools", {"echo", "slow", "big"}},
                    {"token", nullptr},  {"env", {{"ZANTRO_FAKE_KEY", kEnvSecret}}}};
    }
    Json http_server(const std::string& id, int port, const std::string& path = "/mcp") {
        return Json{{"id", id},           {"name", id},     {"enabled", true},
                    {"transport", "http"}, {"url", "http://127.0.0.1:" + std::to_string(port) + path},
                    {"command", ""},      {"args", Json::array()}, {"allowedTools", {"echo"}},
                    {"token", kToken},    {"env", nullptr}};
    }
    Json tools_of(const std::string& id, Json cursor = nullptr) {
        auto page = call("mcp.read", Json{{"action", "tools"}, {"serverId", id}, {"cursor", cursor}});
        EXPECT_TRUE(page.ok()) << page.error();
        return page ? *page : Json();
    }

    fs::path temp;
    fs::path records;
    AppHandle app;
    app::Dispatcher dispatcher;
};

// The extra arguments hold a variable, a semicolon and spaces. A shell would expand or split them,
// so their unchanged arrival shows that none was used.
TEST_F(McpWorkerTest, StdioServerStartsDirectlyWithItsArgumentsAndAMinimalEnvironment) {
    save(stdio_server("files", {"$HOME; echo x", "two words"}));
    const Json page = tools_of("files");
    ASSERT_EQ(page["tools"].size(), 4u);
    EXPECT_EQ(page["tools"][0]["name"], "echo");
    EXPECT_EQ(page["tools"][0]["description"], "Returns its text.");
    EXPECT_EQ(page["tools"][0]["inputSchema"]["type"], "object");
    EXPECT_TRUE(page["nextCursor"].is_null());

    auto result = call("mcp.call", Json{{"serverId", "files"}, {"name", "echo"}, {"arguments", {{"text", "héllo"}}}});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, (Json{{"content", {{{"type", "text"}, {"text", "héllo"}}}}, {"structuredContent", {{"echoed", {{"text", "héllo"}}}}}}));

    const auto seen = read_records(records / "files.jsonl");
    ASSERT_EQ(seen.size(), 3u);  // one start, then both requests on the same connection
    const Json& start = seen[0];
    EXPECT_EQ(start["argv"], (Json{"--record", (records / "files.jsonl").string(), "$HOME; echo x", "two words"}));
    // Looks for strangers only: a listed name may be absent, but any other variable in the
    // server's environment fails here.
    for (const auto& [key, value] : start["env"].items()) {
        EXPECT_TRUE(key == "ZANTRO_FAKE_KEY" || key == "HOME" || key == "LOGNAME" || key == "PATH" || key == "SHELL" ||
                    key == "TERM" || key == "USER")
            << key;
    }
    EXPECT_EQ(start["env"]["ZANTRO_FAKE_KEY"], kEnvSecret);
    // The server shares its parent's process group, so a signal to that group reaches both.
    EXPECT_EQ(start["pgid"], start["parentPgid"]);
    EXPECT_EQ(seen[2]["kind"], "call");
    if (::geteuid() == 0) {
        // Under the preview account the server gets that account's own home
        // (npx keeps its cache there), never ours.
        const std::string home = start["env"].value("HOME", "");
        EXPECT_TRUE(home.starts_with("/tmp/zantro-ai-home-")) << home;
    }
}

TEST_F(McpWorkerTest, AServerThatCannotStartSaysWhy) {
    Json broken = stdio_server("broken");
    broken["command"] = "/bin/sh";
    // The first error line is blank and another follows the useful one; the message is expected to
    // carry the exit code and the first line with text.
    broken["args"] = Json{"-c", "echo >&2; echo 'npm error code EACCES' >&2; echo more >&2; exit 243"};
    save(broken);
    EXPECT_EQ(error_of("mcp.read", Json{{"action", "tools"}, {"serverId", "broken"}, {"cursor", nullptr}}),
              "MCP server could not start (exit code 243): npm error code EACCES");
    // Its secret never shows, even in its own error output.
    broken["args"] = Json{"-c", std::string("echo \"key $ZANTRO_FAKE_KEY\" >&2; exit 1")};
    // The same id, so this replaces the first record. The shell expands the variable, putting the
    // real secret in the error output, and the message must show [hidden] in its place.
    save(broken);
    EXPECT_EQ(error_of("mcp.read", Json{{"action", "tools"}, {"serverId", "broken"}, {"cursor", nullptr}}),
              "MCP server could not start (exit code 1): key [hidden]");
}

TEST_F(McpWorkerTest, HttpServerGetsTheTokenAndPagesItsTools) {
    const fs::path log = records / "http.jsonl";
    HttpFake fake(kToken, log);
    ASSERT_NE(fake.port, 0);
    save(http_server("web", fake.port));

    const Json first = tools_of("web");
    ASSERT_EQ(first["tools"].size(), 2u);
    ASSERT_TRUE(first["nextCursor"].is_string());
    const Json second = tools_of("web", first["nextCursor"]);
    // The list is not narrowed to the allowed tools: this server's record allows only echo, yet
    // big and forbidden appear.
    EXPECT_EQ(second["tools"][0]["name"], "big");
    EXPECT_EQ(second["tools"][1]["name"], "forbidden");
    EXPECT_TRUE(second["nextCursor"].is_null());

    auto echoed = call("mcp.call", Json{{"serverId", "web"}, {"name", "echo"}, {"arguments", {{"text", "ok"}}}});
    ASSERT_TRUE(echoed.ok()) << echoed.error();
    const auto seen = read_records(log);
    ASSERT_FALSE(seen.empty());
    // Two pages and a call make three requests; a second initialize would mean a second
    // connection.
    int initializes = 0;
    for (const Json& request : seen) {
        EXPECT_EQ(request["authorization"], std::string("Bearer ") + kToken);
        if (request["rpc"] == "initialize") ++initializes;
    }
    EXPECT_EQ(initializes, 1);  // one connection for all three requests

    // A new token from a save counts from the next request (which this fake
    // refuses), and the refusal names no token.
    Json changed = http_server("web", fake.port);
    changed["token"] = "tok-SECRET-next";
    save(changed);
    const std::string refused = error_of("mcp.read", Json{{"action", "tools"}, {"serverId", "web"}, {"cursor", nullptr}});
    EXPECT_NE(refused.find("unauthorized"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("SECRET"), std::string::npos);
    // The refusal alone does not say which token was sent; the last record shows that it was the
    // new one.
    EXPECT_EQ(read_records(log).back()["authorization"], "Bearer tok-SECRET-next");
}

TEST_F(McpWorkerTest, DisabledServersAndToolsNotAllowedAreNeverContacted) {
    const fs::path log = records / "http.jsonl";
    HttpFake fake(kToken, log);
    Json off = http_server("off", fake.port, "/off");
    off["enabled"] = false;
    save(off);
    Json sleeping = stdio_server("sleeping");
    sleeping["enabled"] = false;
    save(sleeping);
    // Enabled, so the refusal further down is owed to the tool's name and not to the server's
    // state.
    save(stdio_server("files"));

    EXPECT_NE(error_of("mcp.read", Json{{"action", "tools"}, {"serverId", "off"}, {"cursor", nullptr}}).find("disabled"),
              std::string::npos);
    EXPECT_NE(error_of("mcp.call", Json{{"serverId", "sleeping"}, {"name", "echo"}, {"arguments", Json::object()}})
                  .find("disabled"),
              std::string::npos);
    EXPECT_EQ(error_of("mcp.call", Json{{"serverId", "files"}, {"name", "forbidden"}, {"arguments", Json::object()}}),
              "MCP tool is not allowed. Allow its exact name in MCP connections.");

    auto listed = call("mcp.read", Json{{"action", "servers"}, {"serverId", nullptr}, {"cursor", nullptr}});
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ((*listed)["servers"].size(), 3u);
    // Saved last yet listed first, so the order is not that of saving. The entry leaves out the
    // url, command, arguments, token and env.
    EXPECT_EQ((*listed)["servers"][0],
              (Json{{"id", "files"}, {"name", "files"}, {"transport", "stdio"}, {"enabled", true},
                    {"allowedTools", {"echo", "slow", "big"}}}));

    EXPECT_TRUE(read_records(log).empty());
    EXPECT_FALSE(fs::exists(records / "sleeping.jsonl"));
    EXPECT_FALSE(fs::exists(records / "files.jsonl"));  // the refused call did not even connect
    EXPECT_EQ(listed->dump().find("SECRET"), std::string::npos);
}

TEST_F(McpWorkerTest, ChangedSettingsRenewTheConnection) {
    save(stdio_server("files"));
    tools_of("files");
    // The server refusing one request keeps the connection.
    const std::string refused = error_of("mcp.read", Json{{"action", "tools"}, {"serverId", "files"}, {"cursor", "bogus"}});
    EXPECT_NE(refused.find("Unknown cursor"), std::string::npos) << refused;
    tools_of("files");
    save(stdio_server("files", {"--changed"}));
    tools_of("files");
    // Four requests, two starts: one for the first request and one after the changed save. A
    // connection dropped by the refused cursor would make it three.
    int starts = 0;
    for (const Json& entry : read_records(records / "files.jsonl")) starts += entry["kind"] == "start";
    EXPECT_EQ(starts, 2);
}

// Answers whether an echo succeeds, asking again while the server is still
// starting: on a busy machine starting Node can take longer than one
// exchange's limit.
static bool echo_answers(const std::function<Result<Json>()>& echo) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // The time is checked between attempts, so one begun just before the end may run past the two
    // minutes.
    while (std::chrono::steady_clock::now() < end) {
        if (echo().ok()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST_F(McpWorkerTest, ASlowExchangeFailsAtTheLimitAndTheWorkerStays) {
    save(stdio_server("files"));
    const auto echo = [&] {
        return call("mcp.call", Json{{"serverId", "files"}, {"name", "echo"}, {"arguments", {{"text", "still"}}}});
    };
    ASSERT_TRUE(echo_answers(echo));
    // Connected: only the exchange itself is timed now. The server would
    // answer after two minutes, far past the limit however slow the machine.
    EXPECT_EQ(error_of("mcp.call", Json{{"serverId", "files"}, {"name", "slow"}, {"arguments", {{"ms", 120'000}}}}),
              "MCP server did not answer within 25 seconds.");
    EXPECT_TRUE(echo_answers(echo));
}

TEST_F(McpWorkerTest, OversizedAndRefusedExchangesFailAndTheWorkerStays) {
    save(stdio_server("files"));
    // AiRuntimeTest accepts a reply line of 4,000,000 bytes and no more, so a text of that size
    // with JSON around it cannot fit. It has to end in an MCP error, with the next call still
    // answered.
    EXPECT_EQ(error_of("mcp.call", Json{{"serverId", "files"}, {"name", "big"}, {"arguments", {{"bytes", 4'000'000}}}}),
              "MCP result is too large to return.");
    auto after = call("mcp.call", Json{{"serverId", "files"}, {"name", "echo"}, {"arguments", {{"text", "still"}}}});
    ASSERT_TRUE(after.ok()) << after.error();

    // A token for a plain remote address never leaves: such a record cannot be
    // saved, so put one in place by hand.
    Json remote = http_server("remote", 1, "/mcp");
    remote["url"] = "http://mcp.example.invalid/mcp";
    const std::string text = remote.dump();
    // Sealed like a saved record so that it can be loaded; the refusal then has to come from the
    // rule on tokens over plain http and not from an unreadable file.
    auto sealed = app::protect_secret({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                      app::SecretDirection::protect);
    ASSERT_TRUE(sealed.ok());
    // The stream creates no folders: McpServers has to exist already from the save at the start of
    // the test. The temporary stream closes with the statement, so the file is complete before the
    // call.
    std::ofstream(temp / "data" / "com.vorlix.zantro" / "McpServers" / "remote.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(sealed->data()), static_cast<std::streamsize>(sealed->size()));
    const std::string refused = error_of("mcp.read", Json{{"action", "tools"}, {"serverId", "remote"}, {"cursor", nullptr}});
    EXPECT_EQ(refused, "Use HTTPS for an MCP server with a bearer token.");
    EXPECT_EQ(refused.find("SECRET"), std::string::npos);
}

}  // namespace
}  // namespace zantro::ai_package
