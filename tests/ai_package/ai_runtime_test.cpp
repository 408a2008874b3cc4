#include "ai_package_fixture.h"

#include <csignal>
#include <regex>
#include <sys/wait.h>
#include <thread>

namespace zantro::ai_package::testing {
namespace {

constexpr std::string_view kTimedOut = "The operation timed out; inspect the browser before retrying an action.";

class AiRuntimeTest : public AiPackageTest {
protected:
    void SetUp() override {
        AiPackageTest::SetUp();
        install_fixture_worker();
    }
    int worker_pid() {
        auto result = call("browser.read", Json::object());
        EXPECT_TRUE(result.ok()) << result.error();
        return result ? result->at("pid").get<int>() : 0;
    }
    // Running, as opposed to ended (reaped, or a zombie waiting for init).
    static bool alive(int pid) {
        const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        const auto close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    }
};

TEST_F(AiRuntimeTest, WritesOneCompactRequestLineAndStartsNodeAsTheProgramDoes) {
    ::setenv("NODE_OPTIONS", "--require=/nonexistent.js", 1);
    ::setenv("NODE_PATH", "/nonexistent", 1);
    auto result = call("browser.interact", Json::parse(R"({"z":1,"a":{"y":"é\u0001\"","b":[true,null]}})"));
    ::unsetenv("NODE_OPTIONS");
    ::unsetenv("NODE_PATH");
    ASSERT_TRUE(result.ok()) << result.error();
    const std::string line = result->at("line");
    static const std::regex shape(
        R"(\{"action":"browser\.interact","config":null,"id":"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}",)"
        R"("input":\{"a":\{"b":\[true,null\],"y":"é\\u0001\\""\},"z":1\},)"
        R"("policy":\{"freeAccess":false,"freeReadOnly":true,"sites":\[\],"version":1\}\})");
    EXPECT_TRUE(std::regex_match(line, shape)) << line;
    const fs::path folder = temp / "resources" / "zantro-ai-runtime";
    EXPECT_EQ(result->at("cwd"), folder.string());
    EXPECT_EQ(result->at("argv")[1], (folder / "worker.mjs").string());
    EXPECT_EQ(result->at("argv").size(), 2U);
    EXPECT_TRUE(result->at("version").get<std::string>().starts_with("v22."));
    EXPECT_TRUE(result->at("nodeOptions").is_null());
    EXPECT_TRUE(result->at("nodePath").is_null());
}

TEST_F(AiRuntimeTest, SendsTheSettingsAsConfigOnlyToRoziAndPlanActions) {
    ASSERT_TRUE(invoke("zantro_ai_package_save_settings",
                       Json{{"value",
                             {{"rpcUrl", "http://127.0.0.1:8332/"},
                              {"rpcUser", "u"},
                              {"rpcPassword", "pw"},
                              {"inscriptionUrl", "https://inscribe.example/api/inscribe/"}}}}));
    for (const std::string action : {"bitcoin.read", "inscription.plan"}) {
        auto result = call(action, Json::object());
        ASSERT_TRUE(result.ok()) << result.error();
        const auto request = Json::parse(result->at("line").get<std::string>());
        EXPECT_EQ(request["config"], (Json{{"inscriptionUrl", "https://inscribe.example/api/inscribe/"},
                                           {"rpcPassword", "pw"},
                                           {"rpcUrl", "http://127.0.0.1:8332/"},
                                           {"rpcUser", "u"}}));
    }
    auto mcp = call("mcp.read", Json::object());
    ASSERT_TRUE(mcp.ok()) << mcp.error();
    EXPECT_EQ(Json::parse(mcp->at("line").get<std::string>())["config"], Json::parse(R"({"servers":[]})"));
}

TEST_F(AiRuntimeTest, RefusesUnknownActionsAndLargeInputBeforeStartingAWorker) {
    EXPECT_EQ(call("browser.policy", Json::object()).error(), "Unknown tool operation.");
    EXPECT_EQ(call("browser.Read", Json::object()).error(), "Unknown tool operation.");
    // {"v":"..."} of exactly 48,000 bytes passes; one more byte does not.
    EXPECT_EQ(call("browser.read", Json{{"v", std::string(48'001 - 8, 'x')}}).error(), "Tool input is too large.");
    EXPECT_FALSE(fs::exists(request_log()));
    EXPECT_TRUE(call("browser.read", Json{{"v", std::string(48'000 - 8, 'x')}}).ok());
    EXPECT_TRUE(fs::exists(request_log()));
}

TEST_F(AiRuntimeTest, ReadsRepliesAndKeepsOrDiscardsTheWorker) {
    struct Case {
        Json input;
        Json result;        // on success
        std::string error;  // else
        bool discarded;
    };
    const std::vector<Case> cases = {
        {{{"mode", "crlf"}}, "crlf", "", false},
        {{{"mode", "no-result"}}, nullptr, "", false},
        {{{"mode", "ok-value"}, {"ok", "true"}}, {}, "AI Browser operation failed.", false},
        {{{"mode", "ok-value"}, {"ok", 1}}, {}, "AI Browser operation failed.", false},
        {{{"mode", "not-json"}}, {}, "Invalid browser runtime response.", false},
        {{{"mode", "error"}, {"text", "Page not found."}}, {}, "Page not found.", false},
        {{{"mode", "error"}, {"text", "Navigation timed out."}}, {}, "Navigation timed out.", true},
        {{{"mode", "stale"}}, {}, "Browser runtime response mismatch.", true},
        {{{"mode", "sized"}, {"bytes", 4'000'000}}, std::string(4'000'000 - 67, 'x'), "", false},
        {{{"mode", "sized"}, {"bytes", 4'000'001}}, {}, std::string(kTimedOut), true},
        {{{"mode", "exit"}}, {}, std::string(kTimedOut), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.dump());
        const int before = worker_pid();
        auto result = call("browser.read", c.input);
        if (c.error.empty()) {
            ASSERT_TRUE(result.ok()) << result.error();
            EXPECT_EQ(*result, c.result);
        } else {
            EXPECT_EQ(result ? "<ok>" : result.error(), c.error);
        }
        const int after = worker_pid();
        EXPECT_EQ(after != before, c.discarded);
        if (c.discarded) EXPECT_FALSE(alive(before));
    }
}

TEST_F(AiRuntimeTest, AsRootTheWorkerRunsFromFilesAndAHomeItsAccountCanUse) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root hands the worker to the preview account";
    // The resource folder inside a folder other accounts cannot enter, as a
    // checkout in root's home (mode 0700) is.
    const fs::path closed = temp / "closed";
    fs::create_directories(closed);
    fs::rename(temp / "resources", closed / "resources");
    fs::rename(temp / "node22", closed / "node22");
    fs::permissions(closed, fs::perms(0700));
    app.resource_folder = closed / "resources";

    auto result = call("browser.read", Json::object());
    ASSERT_TRUE(result) << result.error();
    const fs::path copy = fs::path(result->at("cwd").get<std::string>()).parent_path();
    const fs::path home = result->at("home").get<std::string>();
    EXPECT_TRUE(copy.string().starts_with("/tmp/zantro-ai-runtime-")) << copy;
    EXPECT_TRUE(home.string().starts_with("/tmp/zantro-ai-home-")) << home;
    EXPECT_EQ(result->at("tmpdir"), home.string());
    EXPECT_EQ(result->at("argv").at(1), (copy / "zantro-ai-runtime" / "worker.mjs").string());

    // Both go with the worker.
    ASSERT_TRUE(invoke("zantro_ai_package_stop", Json::object()));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(home));
}

TEST_F(AiRuntimeTest, ASilentOrVanishedWorkerIsReplacedByTheNextCall) {
    // Only the silent request runs under the short wait: starting a worker
    // takes as long as the machine needs.
    const int first = worker_pid();
    set_worker_reply_wait(std::chrono::milliseconds(500));
    EXPECT_EQ(call("browser.read", Json{{"mode", "silent"}}).error(), kTimedOut);
    set_worker_reply_wait(std::chrono::seconds(10));
    EXPECT_FALSE(alive(first));
    const int second = worker_pid();
    EXPECT_NE(second, first);
    // Gone before the next request is written: the write fails (and the
    // program is not ended by SIGPIPE).
    // A killed Node.js shows as a zombie while its other threads (which still
    // hold its pipes) are ending; wait until it is down to the one thread.
    // A worker that did not start has no id; signalling 0 would end this
    // test's whole process group.
    ASSERT_GT(second, 0) << "the worker did not start";
    ::kill(second, SIGKILL);
    const auto ended = [&] {
        const std::string status = read_file("/proc/" + std::to_string(second) + "/status");
        return status.empty() ||
               (status.find("State:\tZ") != std::string::npos && status.find("Threads:\t1\n") != std::string::npos);
    };
    for (int i = 0; i < 300 && !ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(call("browser.read", Json::object()).error(), "The AI Browser runtime stopped.");
    EXPECT_NE(worker_pid(), second);
}

TEST_F(AiRuntimeTest, StopEndsTheWorkerAndEverythingItStarted) {
    auto child = call("browser.read", Json{{"mode", "spawn-child"}});
    ASSERT_TRUE(child.ok()) << child.error();
    const int grandchild = child->at("pid");
    const int worker = worker_pid();
    EXPECT_TRUE(invoke("zantro_ai_package_stop", Json::object())->is_null());
    EXPECT_FALSE(alive(worker));
    // The kill reaches the grandchild at once; give the system a moment.
    for (int i = 0; i < 50 && alive(grandchild); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(alive(grandchild));

    // With no worker, stop starts one for the close request, then ends it.
    fs::remove(request_log());
    EXPECT_TRUE(invoke("zantro_ai_package_stop", Json::object())->is_null());
    const auto logged = Json::parse(read_file(request_log()));
    EXPECT_EQ(logged["action"], "browser.interact");
    EXPECT_EQ(logged["input"], Json::parse(R"({"action":"close_all"})"));
}

TEST_F(AiRuntimeTest, SavingThePolicyHandsItToTheRunningWorker) {
    auto policy = [](std::string url) {
        return Json{{"policy",
                     {{"version", 1},
                      {"freeAccess", false},
                      {"freeReadOnly", true},
                      {"sites", {{{"url", url}, {"permission", true}, {"readOnly", true}}}}}}};
    };
    // No worker: nothing is started for a save.
    ASSERT_TRUE(invoke("zantro_ai_browser_save_policy", policy("accept.example")).ok());
    EXPECT_FALSE(fs::exists(request_log()));

    const int first = worker_pid();
    ASSERT_TRUE(invoke("zantro_ai_browser_save_policy", policy("accept2.example")).ok());
    const auto handed = Json::parse(read_file(request_log()).substr(read_file(request_log()).rfind("{\"action\"")));
    EXPECT_EQ(handed["action"], "browser.policy");
    EXPECT_EQ(handed["input"], Json::object());
    EXPECT_EQ(handed["policy"]["sites"][0]["url"], "https://accept2.example");
    EXPECT_EQ(worker_pid(), first);

    for (const std::string marker : {"refuse.example", "silent.example"}) {
        const int before = worker_pid();
        // Only the silent worker runs under the short wait: answering the
        // others takes as long as the machine needs.
        if (marker == "silent.example") set_worker_reply_wait(std::chrono::milliseconds(800));
        auto saved = invoke("zantro_ai_browser_save_policy", policy(marker));
        set_worker_reply_wait(std::chrono::seconds(10));
        ASSERT_TRUE(saved.ok()) << saved.error();
        EXPECT_EQ(saved->at("sites")[0]["url"], "https://" + marker);
        EXPECT_FALSE(alive(before));
    }
}

// The policy's text is kept between calls while nothing in its folder
// changed; each change below, however it is made, reaches the next request.
TEST_F(AiRuntimeTest, EveryChangeToThePolicyFileReachesTheNextRequest) {
    const fs::path folder = data / "AiBrowser";
    const fs::path file = folder / "browser-policy.json";
    const auto policy_text = [](std::string sites, bool free_access = false) {
        return R"({"version":1,"freeAccess":)" + std::string(free_access ? "true" : "false") +
               R"(,"freeReadOnly":true,"sites":[)" + sites + "]}";
    };
    const auto sent_policy = [&]() -> Json {
        auto result = call("browser.interact", Json::object());
        EXPECT_TRUE(result.ok()) << result.error();
        return result ? Json::parse(result->at("line").get<std::string>())["policy"] : Json();
    };
    const auto first_site = [&] {
        const Json policy = sent_policy();
        return policy["sites"].empty() ? std::string() : policy["sites"][0]["url"].get<std::string>();
    };
    // No folder yet, then a file put in place by hand.
    EXPECT_EQ(sent_policy(), Json::parse(policy_text("")));
    fs::create_directories(folder);
    std::ofstream(file) << policy_text(R"({"url":"a.example","permission":true,"readOnly":true})");
    EXPECT_EQ(first_site(), "https://a.example");
    EXPECT_EQ(first_site(), "https://a.example");
    // Saved through the command (renamed over the file), then rewritten in
    // place with text of the same length.
    ASSERT_TRUE(invoke("zantro_ai_browser_save_policy",
                       Json{{"policy", Json::parse(policy_text(R"({"url":"b.example","permission":true,"readOnly":true})"))}})
                    .ok());
    EXPECT_EQ(first_site(), "https://b.example");
    std::ofstream(file, std::ios::trunc) << policy_text(R"({"url":"c.example","permission":true,"readOnly":true})");
    EXPECT_EQ(first_site(), "https://c.example");
    // Written through a name outside the folder (a hard link).
    fs::create_hard_link(file, temp / "linked-policy.json");
    std::ofstream(temp / "linked-policy.json", std::ios::trunc)
        << policy_text(R"({"url":"d.example","permission":true,"readOnly":true})");
    EXPECT_EQ(first_site(), "https://d.example");
    // A file that no longer reads fails every call until it is mended; a
    // removed one is the default again.
    std::ofstream(file, std::ios::trunc) << "{";
    EXPECT_EQ(error_of("zantro_ai_package_call", Json{{"action", "browser.interact"}, {"input", Json::object()}}),
              "Cannot read AI Browser permissions.");
    EXPECT_EQ(error_of("zantro_ai_package_call", Json{{"action", "browser.interact"}, {"input", Json::object()}}),
              "Cannot read AI Browser permissions.");
    std::ofstream(file, std::ios::trunc) << policy_text("", true);
    EXPECT_EQ(sent_policy(), Json::parse(policy_text("", true)));
    fs::remove(file);
    EXPECT_EQ(sent_policy(), Json::parse(policy_text("")));
    // The folder replaced by another one holding a policy.
    std::ofstream(file) << policy_text(R"({"url":"e.example","permission":true,"readOnly":true})");
    EXPECT_EQ(first_site(), "https://e.example");
    fs::rename(folder, data / "AiBrowser-old");
    fs::create_directories(folder);
    std::ofstream(file) << policy_text(R"({"url":"f.example","permission":true,"readOnly":true})");
    EXPECT_EQ(first_site(), "https://f.example");
}

TEST_F(AiRuntimeTest, AMissingScriptOrNodeStartsNothing) {
    // No Node.js beside the program and none on PATH.
    fs::remove(temp / "node22");
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", "/nonexistent", 1);
    const std::string no_node = call("browser.read", Json::object()).error();
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(no_node, "Install standard Node.js 22.18+ and restart Zantro. The browser runtime could not start.");

    fs::remove(temp / "resources" / "zantro-ai-runtime" / "worker.mjs");
    EXPECT_EQ(call("browser.read", Json::object()).error(),
              "The Zantro AI runtime is missing. Build using the Zantro AI profile.");
    EXPECT_FALSE(fs::exists(request_log()));
}

}  // namespace
}  // namespace zantro::ai_package::testing
