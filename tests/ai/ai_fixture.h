// The AI commands behind the real dispatcher, with a temporary data home and
// secret-key folder, and the `openai` and `anthropic` endpoints pointed at one
// fake model server on 127.0.0.1 (the local server is the same fake, reached
// by its port).
#pragma once

#include "ai/zantro_ai_commands.h"
#include "common/endpoints.h"
#include "app/dispatcher.h"
#include "common/command_message.h"
#include "fakes/http_server.h"
#include "fakes/model_api.h"
#include "platform/data_folders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

namespace zantro::ai::testing {

namespace fs = std::filesystem;
using Json = nlohmann::json;
namespace api = fakes::model_api;

class PromiseSink : public ReplySink {
public:
    void resolve(ReplyValue value) override {
        text = value.dump();
        m_reply.set_value(Result<Json>(Json(value)));
    }
    void reject(std::string error) override { m_reply.set_value(Result<Json>(make_error(std::move(error)))); }
    std::future<Result<Json>> future() { return m_reply.get_future(); }
    // The reply as the page reads it, members in the order they were sent.
    std::string text;

private:
    std::promise<Result<Json>> m_reply;
};

class AiTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zantro-ai-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        temp = pattern;
        fs::create_directories(temp / "data");
        fs::create_directories(temp / "config");
        ::setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
        point_endpoints_at(server.base_url());
        app.app_data_folder = [] { return platform::app_data_folder(); };
        data = temp / "data" / "com.vorlix.zantro";
        register_ai_commands(dispatcher);
    }
    void TearDown() override {
        ::unsetenv("ZANTRO_ENDPOINTS_FILE");
        std::error_code ec;
        fs::remove_all(temp, ec);
    }

    void point_endpoints_at(const std::string& base) {
        const fs::path file = temp / "endpoints.json";
        std::ofstream(file) << Json{{"openai", base}, {"anthropic", base}}.dump();
        zantro::endpoints::allow_override_file(true);
        ::setenv("ZANTRO_ENDPOINTS_FILE", file.c_str(), 1);
    }

    Result<Json> invoke(const std::string& name, Json payload) {
        auto sink = std::make_shared<PromiseSink>();
        auto reply = sink->future();
        CommandMessage message{name, std::move(payload), ReplyChannel(name, sink),
                               std::make_shared<const AppHandle>(app)};
        EXPECT_TRUE(dispatcher.dispatch_invoke(message));
        auto answer = reply.get();
        reply_text = sink->text;
        return answer;
    }

    // The error text of a call that must fail (or a marker when it did not).
    std::string error_of(const std::string& name, Json payload) {
        auto result = invoke(name, std::move(payload));
        return result ? "<succeeded: " + result->dump() + ">" : result.error();
    }

    std::string read_file(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::size_t request_count(const std::string& path) {
        std::size_t n = 0;
        for (const auto& request : server.requests()) n += request.target == path;
        return n;
    }

    fs::path temp;
    fs::path data;
    // The text of the last successful reply of invoke().
    std::string reply_text;
    fakes::HttpServer server;
    AppHandle app;
    app::Dispatcher dispatcher;
};

}  // namespace zantro::ai::testing
