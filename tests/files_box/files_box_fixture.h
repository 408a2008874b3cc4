// A temporary XDG_DATA_HOME with an empty File Box, an "outside" folder next to
// the application data folder, and the File Box command bodies registered by
// name so tests call them the way the dispatcher does.
#pragma once

#include "app/dispatch_fixture.h"
#include "app/command_registry.h"
#include "files_box/files_box_commands.h"
#include "platform/data_folders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <optional>
#include <vector>
#include <string>

namespace zantro::files_box::testing {

namespace fs = std::filesystem;

// Stands in for the dispatcher's table by keeping the bodies in a map under their command names,
// so that call() can look one up and run it directly.
class RecordingRegistry : public app::CommandRegistry {
public:
    void add_body(std::string_view name, app::CommandBody body) override {
        bodies[std::string(name)] = std::move(body);
    }
    // Record decoders are dropped, because the helpers below pass arguments that are already typed
    // and nothing has to be decoded from JSON.
    void add_record_type(std::string_view, app::RecordDecoder) override {}
    std::map<std::string, app::CommandBody> bodies;
};

class ZantroFilesBox : public ::testing::Test {
protected:
    // Gives each test its own data folder. The environment variable is set before any body runs,
    // and app_data_folder is a callback, so the path is worked out when a command asks for it.
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string, which
        // afterwards holds the real folder name.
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
    // The error_code overload keeps a failed cleanup from throwing. remove_all deletes links
    // themselves and does not follow them.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_temp, ec);
    }

    // at() throws std::out_of_range for a name that was not registered, so a misspelt command
    // fails the test with an exception instead of calling an empty function.
    Result<nlohmann::json> call(const std::string& command, app::CommandArgs args) {
        return zantro::testing::json_result(m_registry.bodies.at(command)(args, m_app));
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
    // Offset and limit are added as std::uint64_t, so a negative value cannot be expressed here;
    // the dispatcher tests cover that case.
    Result<nlohmann::json> read(const std::string& path, std::uint64_t offset, std::uint64_t limit) {
        app::CommandArgs args;
        args.add("path", path);
        args.add("offset", offset);
        args.add("limit", limit);
        return call("zantro_files_box_read_text", std::move(args));
    }

    // Takes the command name because the text and JSON writes share these arguments. The
    // expectedContent key is added even without a value, as an empty optional, so the body finds
    // it in both cases.
    Result<nlohmann::json> write(const std::string& command, const std::string& path, const std::string& content,
                                 std::optional<std::string> expected = std::nullopt) {
        app::CommandArgs args;
        args.add("path", path);
        args.add("content", content);
        args.add("expectedContent", std::move(expected));
        return call(command, std::move(args));
    }
    Result<nlohmann::json> put(const std::string& path, const std::string& name, const std::string& base64) {
        app::CommandArgs args;
        args.add("path", path);
        args.add("name", name);
        args.add("base64", base64);
        return call("zantro_files_box_put", std::move(args));
    }
    Result<nlohmann::json> move(const std::string& path, const std::string& destination) {
        app::CommandArgs args;
        args.add("path", path);
        args.add("destination", destination);
        return call("zantro_files_box_move", std::move(args));
    }
    Result<nlohmann::json> remove(std::vector<std::string> paths) {
        app::CommandArgs args;
        args.add("paths", std::move(paths));
        return call("zantro_files_box_delete", std::move(args));
    }
    Result<nlohmann::json> import(const std::string& path, std::vector<std::string> sources) {
        app::CommandArgs args;
        args.add("path", path);
        args.add("sources", std::move(sources));
        return call("zantro_files_box_import", std::move(args));
    }
    Result<nlohmann::json> export_to(std::vector<std::string> paths, const std::string& destination) {
        app::CommandArgs args;
        args.add("paths", std::move(paths));
        args.add("destination", destination);
        return call("zantro_files_box_export", std::move(args));
    }

    // Reads bytes unchanged. A file that cannot be opened gives an empty string, so a test that
    // must tell missing from empty has to check existence as well.
    static std::string read_file(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Names in a folder as the file system has them, staging folders included.
    static std::vector<std::string> raw_names(const fs::path& folder) {
        // Directory order is unspecified, so the names are sorted by byte value to make
        // comparisons stable. Upper case therefore comes before lower case, unlike in the list
        // command.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A chain of folders "d/d/.../d" levels deep below parent, a file at the bottom.
    static void make_nested(const fs::path& parent, int levels) {
        // With levels 2 the file is parent/d/d/leaf.txt; with 0 it lies in parent itself.
        fs::path folder = parent;
        for (int i = 0; i < levels; ++i) folder /= "d";
        fs::create_directories(folder);
        write_file(folder / "leaf.txt", "leaf");
    }

    // Replaces an existing file's content but does not create missing parent folders. The string's
    // length decides how much is written, so NUL bytes are kept.
    static void write_file(const fs::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    // Every entry under the temporary folder with its kind, size and times,
    // links not followed: equal snapshots mean nothing was touched.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(m_temp)) {
            // lstat describes a link itself, not its target. A regular file with mode 0644 and
            // five bytes starts with "33188/5/". The inode number reveals an entry replaced by an
            // identical one, and access time is left out so that mere reading does not change the
            // result.
            struct stat st {};
            ::lstat(entry.path().c_str(), &st);
            entries[entry.path().string()] = std::to_string(st.st_mode) + "/" + std::to_string(st.st_size) + "/" +
                                             std::to_string(st.st_mtim.tv_sec) + "." +
                                             std::to_string(st.st_mtim.tv_nsec) + "/" + std::to_string(st.st_ino);
        }
        return entries;
    }

    fs::path box;
    // Lies under m_temp beside the data folder, so snapshot() covers it and TearDown removes it.
    fs::path outside;
    AppHandle m_app;

private:
    fs::path m_temp;
    RecordingRegistry m_registry;
};

}  // namespace zantro::files_box::testing
