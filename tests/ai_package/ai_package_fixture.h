// The AI package commands behind the real dispatcher, with a temporary data
// home and secret-key folder, and a resource folder whose runtime worker is a
// test's stand-in script (tests/ai_package/fixtures) run by the Node.js 22
// that set-up installs, linked beside it as the program finds it.
#pragma once

#include "ai_package/ai_package_commands.h"
#include "common/endpoints.h"
#include "ai_package/ai_runtime.h"
#include "app/dispatcher.h"
#include "common/command_message.h"
#include "platform/data_folders.h"
#include "readable_copy.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

namespace zantro::ai_package::testing {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class PromiseSink : public ReplySink {
public:
    void resolve(ReplyValue value) override { m_reply.set_value(Result<Json>(Json(value))); }
    void reject(std::string error) override { m_reply.set_value(Result<Json>(make_error(std::move(error)))); }
    std::future<Result<Json>> future() { return m_reply.get_future(); }

private:
    std::promise<Result<Json>> m_reply;
};

class AiPackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zantro-ai-package-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        temp = pattern;
        // The worker may run under an unprivileged account: it must reach
        // its script and write its log.
        fs::permissions(temp, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(temp / "data");
        fs::create_directories(temp / "config");
        ::setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
        std::ofstream(temp / "endpoints.json") << R"({"inscriptions":"http://127.0.0.1:9"})";
        zantro::endpoints::allow_override_file(true);
        ::setenv("ZANTRO_ENDPOINTS_FILE", (temp / "endpoints.json").c_str(), 1);
        data = temp / "data" / "com.vorlix.zantro";
        app.app_data_folder = [] { return platform::app_data_folder(); };
        app.resource_folder = temp / "resources";
        // The worker runs as the preview account when we are root: Node.js
        // must be readable by it (from a copy, for a checkout in /root).
        fs::create_directory_symlink(
            zantro::testing::readable_for_preview_account(ZANTRO_TEST_NODE_HOME, "node22"), temp / "node22");
        register_ai_package_commands(dispatcher);
        set_worker_reply_wait(std::chrono::seconds(10));
    }
    void TearDown() override {
        (void)invoke("zantro_ai_package_stop", Json::object());
        ::unsetenv("ZANTRO_ENDPOINTS_FILE");
        std::error_code ec;
        fs::remove_all(temp, ec);
    }

    // Puts the stand-in worker where the program looks for the real one.
    void install_fixture_worker() {
        const fs::path folder = temp / "resources" / "zantro-ai-runtime";
        fs::create_directories(folder);
        fs::copy_file(fs::path(ZANTRO_TEST_FIXTURES) / "fixture_worker.mjs", folder / "worker.mjs");
        fs::permissions(temp / "resources", fs::perms::all);
        fs::permissions(folder, fs::perms::all);
    }
    fs::path request_log() const { return temp / "resources" / "zantro-ai-runtime" / "requests.log"; }

    Result<Json> invoke(const std::string& name, Json payload) {
        auto sink = std::make_shared<PromiseSink>();
        auto reply = sink->future();
        CommandMessage message{name, std::move(payload), ReplyChannel(name, sink),
                               std::make_shared<const AppHandle>(app)};
        EXPECT_TRUE(dispatcher.dispatch_invoke(message));
        return reply.get();
    }
    std::string error_of(const std::string& name, Json payload) {
        auto result = invoke(name, std::move(payload));
        return result ? "<succeeded: " + result->dump() + ">" : result.error();
    }
    Result<Json> call(const std::string& action, Json input) {
        return invoke("zantro_ai_package_call", Json{{"action", action}, {"input", std::move(input)}});
    }

    static std::string read_file(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path temp;
    fs::path data;
    AppHandle app;
    app::Dispatcher dispatcher;
};

}  // namespace zantro::ai_package::testing
