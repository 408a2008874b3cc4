// A temporary XDG_DATA_HOME per test, and the application handle that store
// bodies receive, resolving the data folder the way the program does.
#pragma once

#include "common/command_message.h"
#include "platform/data_folders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zantro::stores::testing {

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zantro-stores-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        ::setenv("XDG_DATA_HOME", m_root.c_str(), 1);
        m_app.app_data_folder = [] { return platform::app_data_folder(); };
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    std::filesystem::path data_folder() const { return *platform::app_data_folder(); }
    std::filesystem::path database_file() const { return data_folder() / platform::kStoreDatabaseFile; }

    // Write transactions committed to the database file so far: SQLite's file
    // change counter, big-endian at byte 24 of the header (0 with no file).
    std::uint32_t file_commits() const {
        std::ifstream file(database_file(), std::ios::binary);
        unsigned char counter[4] = {};
        if (!file.seekg(24).read(reinterpret_cast<char*>(counter), sizeof counter)) return 0;
        return std::uint32_t{counter[0]} << 24 | std::uint32_t{counter[1]} << 16 | std::uint32_t{counter[2]} << 8 |
               std::uint32_t{counter[3]};
    }

    std::filesystem::path m_root;
    AppHandle m_app;
};

}  // namespace zantro::stores::testing
