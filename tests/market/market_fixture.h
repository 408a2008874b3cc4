// A temporary data, config and cache home per test, an endpoints file that
// points the OpenSea API and the marketplace hosts at fakes on 127.0.0.1, and
// the market commands behind the real dispatcher.
#pragma once

#include "app/dispatch_fixture.h"
#include "app/dispatcher.h"
#include "common/endpoints.h"
#include "market/market_bridge.h"
#include "platform/data_folders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace zantro::market::testing {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class MarketFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zantro-market-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        for (const char* name : {"data", "config", "cache"}) fs::create_directories(m_root / name);
        ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (m_root / "cache").c_str(), 1);
        m_app.app_data_folder = [] { return platform::app_data_folder(); };
        register_market_commands(m_dispatcher);
    }
    void TearDown() override {
        ::unsetenv(endpoints::kOverrideVariable);
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // Points the named endpoints at the given bases.
    void point_endpoints(const std::map<std::string, std::string>& bases) {
        const fs::path file = m_root / "endpoints.json";
        std::ofstream(file) << Json(bases).dump();
        zantro::endpoints::allow_override_file(true);
        ::setenv(endpoints::kOverrideVariable, file.c_str(), 1);
    }

    // Dispatches one call and waits for its reply: the value, or the error text.
    Result<Json> call(const std::string& name, Json payload = Json::object()) {
        auto sink = std::make_shared<zantro::testing::RecordingSink>();
        CommandMessage message = zantro::testing::make_message(name, std::move(payload), sink);
        message.app = std::make_shared<AppHandle>(m_app);
        EXPECT_TRUE(m_dispatcher.dispatch_invoke(message)) << name;
        EXPECT_TRUE(sink->wait(std::chrono::seconds(60))) << name;
        if (!sink->resolved()) return make_error(sink->error());
        return sink->value();
    }

    fs::path data_folder() const { return *platform::app_data_folder(); }

    fs::path m_root;
    AppHandle m_app;
    app::Dispatcher m_dispatcher;
};

}  // namespace zantro::market::testing
