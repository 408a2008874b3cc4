// A temporary data, config and cache home per test, the ElevenLabs entry of
// the endpoints file pointed at a fake on 127.0.0.1, a settable clock, and
// the media commands behind the real dispatcher.
#pragma once

#include "app/dispatch_fixture.h"
#include "app/dispatcher.h"
#include "common/endpoints.h"
#include "fakes/elevenlabs_fake.h"
#include "media/media_commands.h"
#include "platform/clock.h"
#include "platform/data_folders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zantro::media::testing {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The environment variables, the clock source and the endpoint override belong to the whole
// process, not to one object. Two tests built on this fixture therefore cannot run at the same
// time in one process.
class MediaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and m_root
        // can only be taken from it afterwards.
        std::string pattern = (fs::temp_directory_path() / "zantro-media-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        for (const char* name : {"data", "config", "cache"}) fs::create_directories(m_root / name);
        ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (m_root / "cache").c_str(), 1);
        point_at(m_fake.base_url());
        set_now(kNoon);
        m_app.app_data_folder = [] { return platform::app_data_folder(); };
        register_media_commands(m_dispatcher);
    }
    void TearDown() override {
        // The clock lambda holds a pointer to this fixture, so it must be gone before the object
        // is destroyed.
        platform::set_clock_source({});
        ::unsetenv(endpoints::kOverrideVariable);
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // Can be called again in the middle of a test to redirect the client. The unnamed stream
    // closes at the end of its statement, so the file is complete before the variable names it.
    void point_at(const std::string& base) {
        const fs::path file = m_root / "endpoints.json";
        std::ofstream(file) << Json{{"elevenlabs", base}}.dump();
        zantro::endpoints::allow_override_file(true);
        ::setenv(endpoints::kOverrideVariable, file.c_str(), 1);
    }

    // Sets the clock to whole seconds since 1970.
    void set_now(std::uint64_t seconds) {
        // The lambda reads m_now at the time of each clock query, not when it is installed.
        m_now = seconds;
        platform::set_clock_source([this] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(m_now.load()));
        });
    }

    // Blocks until the command answers, for up to 60 seconds, and turns a rejection into an error
    // result. The message gets a copy of m_app, so changes to m_app count only for later calls.
    Result<Json> call(const std::string& name, Json payload = Json::object()) {
        auto sink = std::make_shared<zantro::testing::RecordingSink>();
        CommandMessage message = zantro::testing::make_message(name, std::move(payload), sink);
        message.app = std::make_shared<AppHandle>(m_app);
        EXPECT_TRUE(m_dispatcher.dispatch_invoke(message)) << name;
        EXPECT_TRUE(sink->wait(std::chrono::seconds(60))) << name;
        if (!sink->resolved()) return make_error(sink->error());
        return sink->value();
    }

    static Json policy(Json enabled = Json::array(), std::uint64_t per_day = 20, std::uint64_t characters = 5000) {
        return Json{{"enabled", std::move(enabled)}, {"maxRequestsPerDay", per_day}, {"maxTextCharacters", characters}};
    }
    // The key is a Json value, so a test can also send null or a wrong type.
    Result<Json> save(Json api_key, Json policy_value = policy()) {
        return call("zantro_elevenlabs_save", Json{{"apiKey", std::move(api_key)}, {"policy", std::move(policy_value)}});
    }

    fs::path data_folder() const { return *platform::app_data_folder(); }

    // 2026-12-16 12:00:00 UTC.
    static constexpr std::uint64_t kNoon = 1797422400;

    fs::path m_root;
    fakes::ElevenLabsFake m_fake;
    std::atomic<std::uint64_t> m_now{0};
    AppHandle m_app;
    // Declared last and so destroyed first, while the fake and m_now still exist.
    app::Dispatcher m_dispatcher;
};

}  // namespace zantro::media::testing
