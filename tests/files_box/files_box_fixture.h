// A temporary XDG_DATA_HOME with an empty File Box, an "outside" folder next to
// the application data folder, and the File Box command bodies registered by
// name so tests call them the way the dispatcher does.
#pragma once

#include "app/command_registry.h"
#include "files_box/files_box_commands.h"
#include "platform/data_folders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace zantro::files_box::testing {

namespace fs = std::filesystem;

class RecordingRegistry : public app::CommandRegistry {
public:
    void add_body(std::string_view name, app::CommandBody body) override { bodies[std::string(name)] = std::move(body); }
    void add_record_type(std::string_view, app::RecordDecoder) override {}
    std::map<std::string, app::CommandBody> bodies;
};

class ZantroFilesBox : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zantro-files-box-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_temp = pattern;
        ::setenv("XDG_DATA_HOME", m_temp.c_str(), 1);
        m_app.app_data_folder = [] { return platform::app_data_folder(); };
        register_files_box_commands(m_registry);
        box = m_temp / "com.vorlix.zantro" / "Files";
        outside = m_temp / "outside";
        fs::create_directories(box);
        fs::create_directories(outside);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_temp, ec);
    }

    Result<nlohmann::json> call(const std::string& command, app::CommandArgs args) {
        return m_registry.bodies.at(command)(args, m_app);
    }
    Result<nlohmann::json> list(const std::string& path) {
        app::CommandArgs args;
        args.add("path", path);
        return call("zantro_files_box_list", std::move(args));
    }
    Result<nlohmann::json> make_folder(const std::string& path) {
        app::CommandArgs args;
        args.add("path", path);
        return call("zantro_files_box_folder", std::move(args));
    }
    Result<nlohmann::json> preview(const std::string& path) {
        app::CommandArgs args;
        args.add("path", path);
        return call("zantro_files_box_preview", std::move(args));
    }
    Result<nlohmann::json> read(const std::string& path, std::uint64_t offset, std::uint64_t limit) {
        app::CommandArgs args;
        args.add("path", path);
        args.add("offset", offset);
        args.add("limit", limit);
        return call("zantro_files_box_read_text", std::move(args));
    }

    static void write_file(const fs::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    // Every entry under the temporary folder with its kind, size and times,
    // links not followed: equal snapshots mean nothing was touched.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(m_temp)) {
            struct stat st {};
            ::lstat(entry.path().c_str(), &st);
            entries[entry.path().string()] = std::to_string(st.st_mode) + "/" + std::to_string(st.st_size) + "/" +
                                             std::to_string(st.st_mtim.tv_sec) + "." +
                                             std::to_string(st.st_mtim.tv_nsec) + "/" + std::to_string(st.st_ino);
        }
        return entries;
    }

    fs::path box;
    fs::path outside;
    AppHandle m_app;

private:
    fs::path m_temp;
    RecordingRegistry m_registry;
};

}  // namespace zantro::files_box::testing
