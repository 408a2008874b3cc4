// The plug-in folder and package saves on a real temporary data folder, the
// desktop opener replaced by a recording script on PATH.
#include "app/dispatch_fixture.h"
#include "common/base64.h"
#include "plugins/plugin_commands.h"
#include "plugins/plugin_files.h"
#include "platform/data_folders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace zantro::plugins {
namespace {

namespace fs = std::filesystem;

// Keeps the command bodies that register_plugins_commands hands over, keyed by command name, so
// the fixture can run a command directly with its own arguments and AppHandle. Record decoders are
// dropped because these tests fill CommandArgs by hand. A second body under the same name would
// replace the first.
class RecordingRegistry : public app::CommandRegistry {
public:
    void add_body(std::string_view name, app::CommandBody body) override { bodies[std::string(name)] = std::move(body); }
    void add_record_type(std::string_view, app::RecordDecoder) override {}
    std::map<std::string, app::CommandBody> bodies;
};

std::string b64(std::string_view bytes) {
    return base64::encode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Stream iterators copy the bytes as they are, white space included. A file that cannot be opened
// reads as an empty string, so a missing file shows up as a failed comparison and not as an
// exception.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gives each test a fresh data folder and calls the plug-in commands through their registered
// bodies. XDG_DATA_HOME must be set before a command runs, since the folder is found through it.
class ZantroPluginFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string, and it holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "zantro-plugins-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_temp = pattern;
        ::setenv("XDG_DATA_HOME", m_temp.c_str(), 1);
        // The folder is worked out at the time of the call and not stored here, so a test may
        // point XDG_DATA_HOME somewhere else halfway through, as the opener test does.
        m_app.app_data_folder = [] { return platform::app_data_folder(); };
        register_plugins_commands(m_registry);
        // Just the expected path: nothing is created here, so tests can check whether a command
        // made the folder.
        plugins = m_temp / "com.vorlix.zantro" / "Plugins";
    }
    void TearDown() override {
        // The error_code overload keeps a failed cleanup from throwing. remove_all deletes
        // symbolic links themselves and does not follow them.
        std::error_code ec;
        fs::remove_all(m_temp, ec);
    }

    Result<nlohmann::json> save(const std::string& kind, const std::string& id, const std::string& content) {
        app::CommandArgs args;
        args.add("kind", kind);
        args.add("id", id);
        args.add("content", content);
        // at() throws when no body was registered under this name, so a renamed command fails the
        // test instead of being skipped.
        return zantro::testing::json_result(m_registry.bodies.at("zantro_plugin_save_file")(args, m_app));
    }
    Result<nlohmann::json> folder(bool open) {
        app::CommandArgs args;
        args.add("open", open);
        return zantro::testing::json_result(m_registry.bodies.at("zantro_plugin_folder")(args, m_app));
    }

    fs::path m_temp;
    fs::path plugins;
    AppHandle m_app;
    RecordingRegistry m_registry;
};

TEST_F(ZantroPluginFiles, NamesAndContentAreCheckedInOrder) {
    const std::string ok = b64("PK");
    struct Case {
        std::string kind, id, content, error;
    };
    // Sizes sit just past a limit. A name of 101 characters fails, while 100 passes below.
    // 6,291,457 characters of text are refused before decoding. 4 MB plus one byte encodes to
    // 5,592,408 characters, which is under that text limit, so this row reaches the check on
    // decoded size. "UEs=" is "PK" in base64: the two broken rows add a line break or leave out
    // the padding.
    const std::vector<Case> cases = {
        {"installed", "zantro-ai", ok, "Invalid plugin archive name."},
        {"Installed", std::string(101, 'a'), ok, "Invalid plugin archive name."},
        {"Installed", "Zantro", ok, "Invalid plugin archive name."},
        {"Installed", "a b", ok, "Invalid plugin archive name."},
        {"Installed", ".hidden", ok, "Invalid plugin archive name."},
        {"Installed", "a..b", ok, "Invalid plugin archive name."},
        {"Installed", "a/b", ok, "Invalid plugin archive name."},
        {"Installed", "", ok, "Invalid plugin archive name."},
        // The name is checked before the content.
        {"Built", "A", "!!", "Invalid plugin archive name."},
        {"Installed", "x", std::string(6'291'457, 'A'), "Plugin archive exceeds its limit."},
        {"Installed", "x", "UEs=\n", "Invalid plugin archive bytes."},
        {"Installed", "x", "UEs", "Invalid plugin archive bytes."},
        {"Installed", "x", "", "Plugin files must be between 1 byte and 4 MB."},
        {"Installed", "x", b64(std::string(4 * 1024 * 1024 + 1, 'z')), "Plugin files must be between 1 byte and 4 MB."},
    };
    // Names are cut to 20 characters in messages so that the 101-character one does not flood the
    // output.
    for (const auto& c : cases) {
        auto saved = save(c.kind, c.id, c.content);
        ASSERT_FALSE(saved) << c.kind << " " << c.id.substr(0, 20);
        EXPECT_EQ(saved.error(), c.error) << c.kind << " " << c.id.substr(0, 20);
    }
    // A refused save touches nothing on disk.
    EXPECT_FALSE(fs::exists(plugins));

    // Lower-case letters, digits and single dots, underscores and hyphens between them are
    // accepted, unlike the leading dot and the double dot above.
    auto mixed = save("Installed", "a1.b_c-d", ok);
    ASSERT_TRUE(mixed) << mixed.error();
    auto largest = save("Built", std::string(100, 'z'), b64(std::string(4 * 1024 * 1024, 'q')));
    ASSERT_TRUE(largest) << largest.error();
    EXPECT_EQ(fs::file_size(plugins / "Built" / (std::string(100, 'z') + ".zantroplugin")), 4u * 1024 * 1024);
}

TEST_F(ZantroPluginFiles, SameBytesAreNotWrittenAgainAndNewBytesReplace) {
    auto first = save("Installed", "zantro-ai", b64("one"));
    ASSERT_TRUE(first) << first.error();
    const fs::path target = plugins / "Installed" / "zantro-ai.zantroplugin";
    EXPECT_EQ((*first)["path"], target.string());
    EXPECT_EQ((*first)["folder"], (plugins / "Installed").string());
    EXPECT_EQ(read_all(target), "one");
    // The record goes out with `path` before `folder`.
    app::CommandArgs args;
    // The body is called directly here because save() returns nlohmann::json, which sorts object
    // keys and would put `folder` first. The raw reply still has the order in which it is sent.
    args.add("kind", std::string("Installed"));
    args.add("id", std::string("zantro-ai"));
    args.add("content", b64("one"));
    auto reply = m_registry.bodies.at("zantro_plugin_save_file")(args, m_app);
    ASSERT_TRUE(reply) << reply.error();
    const ReplyValue expected{{"path", target.string()}, {"folder", (plugins / "Installed").string()}};
    EXPECT_EQ(reply->dump(), expected.dump());
    EXPECT_TRUE(reply->dump().starts_with(R"({"path":)"));

    // An old time stamp shows whether the file was rewritten.
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // A full day back is far beyond the resolution of file times, so a rewrite could not leave the
    // same stamp by chance.
    fs::last_write_time(target, old_time);
    auto again = save("Installed", "zantro-ai", b64("one"));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(fs::last_write_time(target), old_time);

    // Same size, other bytes; then another size.
    ASSERT_TRUE(save("Installed", "zantro-ai", b64("two")));
    // "two" is as long as "one", so a save that compared sizes alone would skip this write.
    EXPECT_EQ(read_all(target), "two");
    EXPECT_NE(fs::last_write_time(target), old_time);
    ASSERT_TRUE(save("Installed", "zantro-ai", b64("three")));
    EXPECT_EQ(read_all(target), "three");
    // Only the package file is left: no temporary sibling.
    EXPECT_EQ(std::distance(fs::directory_iterator(plugins / "Installed"), fs::directory_iterator()), 1);
}

// Asking for the folder creates Plugins and nothing in it; a save then adds the subfolder of its
// own kind and not the other.
TEST_F(ZantroPluginFiles, BuiltDoesNotCreateInstalledAndFolderCreatesNoSubfolder) {
    auto root = folder(false);
    ASSERT_TRUE(root) << root.error();
    EXPECT_EQ(*root, plugins.string());
    EXPECT_TRUE(fs::is_directory(plugins));
    EXPECT_TRUE(fs::is_empty(plugins));

    ASSERT_TRUE(save("Built", "local-1", b64("x")));
    EXPECT_TRUE(fs::exists(plugins / "Built" / "local-1.zantroplugin"));
    EXPECT_FALSE(fs::exists(plugins / "Installed"));
}

// Puts a link at Plugins, then at the kind's subfolder, then at the package file. Each link to a
// folder is removed before the next step, so the refusal comes from the level being tested.
TEST_F(ZantroPluginFiles, LinksAreRefusedAtAllThreePlaces) {
    const fs::path elsewhere = m_temp / "elsewhere";
    fs::create_directories(elsewhere);
    // Stops at the parent, because the link itself has to take the name Plugins and cannot be
    // created over an existing folder.
    fs::create_directories(plugins.parent_path());

    fs::create_directory_symlink(elsewhere, plugins);
    EXPECT_EQ(folder(false).error(), "Plugin folder must not be a symbolic link.");
    EXPECT_EQ(save("Installed", "x", b64("x")).error(), "Plugin folder must not be a symbolic link.");
    fs::remove(plugins);

    fs::create_directories(plugins);
    fs::create_directory_symlink(elsewhere, plugins / "Installed");
    EXPECT_EQ(save("Installed", "x", b64("x")).error(), "Plugin subfolder must not be a symbolic link.");
    fs::remove(plugins / "Installed");

    fs::create_directories(plugins / "Installed");
    // The temporary stream closes at the end of the statement, so "keep" is on disk before the
    // save runs. Finding it unchanged shows that nothing was written through the link.
    std::ofstream(elsewhere / "victim") << "keep";
    fs::create_symlink(elsewhere / "victim", plugins / "Installed" / "x.zantroplugin");
    EXPECT_EQ(save("Installed", "x", b64("x")).error(), "Plugin archive must not be a symbolic link.");
    EXPECT_EQ(read_all(elsewhere / "victim"), "keep");

    // A link that leads nowhere is replaced by the package file itself.
    fs::create_symlink(elsewhere / "missing", plugins / "Installed" / "y.zantroplugin");
    ASSERT_TRUE(save("Installed", "y", b64("y")));
    EXPECT_FALSE(fs::is_symlink(plugins / "Installed" / "y.zantroplugin"));
    // Writing through the link would have created this file.
    EXPECT_FALSE(fs::exists(elsewhere / "missing"));
}

TEST_F(ZantroPluginFiles, OpenHandsTheFolderToTheOpenerAsOneArgument) {
    const fs::path bin = m_temp / "bin";
    const fs::path record = m_temp / "opened.txt";
    fs::create_directories(bin);
    {
        // The inner block closes the stream before the script is started; Linux refuses to execute
        // a file that is still open for writing.
        std::ofstream script(bin / "xdg-open");
        // Records the argument count and the first argument in a .part file, then renames it, so
        // the polling below cannot see a half-written record. mv has a full path because PATH
        // holds nothing but this folder when the script starts.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record.string() << ".part'\n/bin/mv '"
               << record.string() << ".part' '" << record.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // Copied into a string because the pointer from getenv may not survive the setenv that
    // follows.
    const std::string old_path = std::getenv("PATH");
    ::setenv("PATH", bin.c_str(), 1);
    // A space in the data folder must not split the argument.
    const fs::path spaced = m_temp / "with space";
    ::setenv("XDG_DATA_HOME", spaced.c_str(), 1);
    auto opened = folder(true);
    ::setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(opened) << opened.error();
    const fs::path expected = spaced / "com.vorlix.zantro" / "Plugins";
    EXPECT_EQ(*opened, expected.string());
    // The command may return before the script has finished, so wait for the record, at most 3000
    // times 10 ms, or about 30 seconds.
    for (int i = 0; i < 3000 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The leading 1 is the argument count; a path split at its space would have given 2.
    EXPECT_EQ(read_all(record), "1\n" + expected.string() + "\n");

    ::setenv("PATH", (m_temp / "nothing").c_str(), 1);
    auto missing = folder(true);
    ::setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(missing.error(), "xdg-open was not found");
}

// Poisoning lasts for the process, so it is shown in a child.
TEST_F(ZantroPluginFiles, FailureInsideTheSaveLockPoisonsLaterSaves) {
    // The child's exit code tells the outcomes apart: 2 when the lock was not obtained, 1 when the
    // later save succeeded or failed with another message, 0 for the expected error. _Exit ends
    // the child at once, without running exit handlers or static destructors.
    EXPECT_EXIT(
        {
            try {
                // The lock has to be alive when the exception is thrown: it is released during
                // unwinding, and that is what marks it as poisoned.
                auto lock = lock_plugin_saves();
                if (!lock) std::_Exit(2);
                throw std::runtime_error("failure while saving");
            } catch (const std::exception&) {
            }
            auto saved = save("Installed", "x", b64("x"));
            std::_Exit(!saved && saved.error() == "poisoned lock: another task failed inside" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The parent's lock was never touched by the child, so saving still works here.
    EXPECT_TRUE(save("Installed", "x", b64("x")));
}

}  // namespace
}  // namespace zantro::plugins
