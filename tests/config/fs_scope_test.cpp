/*
 * Checks which paths the file-system plug-in may touch, using a real temporary directory tree. The
 * fixture points the XDG variables into that tree, resolves the application folders and the Linux
 * permissions from them, and builds an FsScope from both. The tests then ask the scope directly
 * through check, or go through fs_read_file and fs_write_file, which refuse with the same
 * "forbidden path" message. They cover the configured folders, denied subfolders, symbolic links,
 * paths picked at run time, whole-file replacement and concurrent use.
 */
#include "config/fs_plugin.h"
#include "config/fs_scope.h"
#include "config/permission_manifests.h"
#include "platform/secret_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace zantro::config {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

class ZantroFsScope : public ::testing::Test {
protected:
    // The order matters: the XDG variables must be set before resolve_app_folders reads them, and
    // the folders and permissions must be ready before the scope is built from them.
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/zantro-fs-scope-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_root = dir;
        setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (m_root / "cache").c_str(), 1);
        m_folders = resolve_app_folders();
        for (const auto& f : {m_folders.config, m_folders.local_data, m_folders.cache, m_root / "outside"}) {
            fs::create_directories(f);
        }
        // The platform is passed in, so the Linux rules are tested whatever the host is.
        auto resolved = resolve_capability(build_manifests(), build_capability(), Platform::Linux);
        ASSERT_TRUE(resolved) << resolved.error();
        m_resolved = std::move(resolved.value());
        m_scope = std::make_unique<FsScope>(m_resolved, m_folders);
    }
    void TearDown() override { fs::remove_all(m_root); }

    void put(const fs::path& path, std::string_view text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string forbidden(const fs::path& path) { return "forbidden path: " + path.string(); }

    fs::path m_root;
    AppFolders m_folders;
    ResolvedPermissions m_resolved;
    // Declared last so that it is destroyed before the permissions and folders it was built from.
    std::unique_ptr<FsScope> m_scope;
};

TEST_F(ZantroFsScope, FoldersFollowXdgAndTheIdentifier) {
    EXPECT_EQ(m_folders.config, m_root / "config/com.vorlix.zantro");
    EXPECT_EQ(m_folders.data, m_root / "data/com.vorlix.zantro");
    EXPECT_EQ(m_folders.local_data, m_root / "data/com.vorlix.zantro");
    EXPECT_EQ(m_folders.cache, m_root / "cache/com.vorlix.zantro");
    EXPECT_EQ(m_folders.log, m_root / "data/com.vorlix.zantro/logs");
}

TEST_F(ZantroFsScope, ApplicationFoldersInWebViewDataAndSecretsOut) {
    const fs::path data = m_folders.local_data;
    const fs::path config = m_folders.config;
    put(data / "notes.txt", "mine");
    put(data / "localstorage/app.localstorage", "webkit");
    auto key = platform::secret_key_path();
    ASSERT_TRUE(key) << key.error();
    const fs::path secret_key = *key;
    const std::vector<std::uint8_t> plain = {1, 2, 3};
    ASSERT_TRUE(platform::seal_secret(plain));  // makes the real key file
    // Without this check, the refusals below could pass for a key file that was never created.
    ASSERT_TRUE(fs::exists(secret_key));

    struct Case {
        fs::path path;
        bool allowed;
    };
    // Paths are judged after their dots are resolved. With data at root/data/com.vorlix.zantro,
    // data/../../outside/x becomes root/outside/x and is refused, while data/sub/../notes.txt
    // becomes data/notes.txt and is allowed even though sub does not exist. The parent of the
    // application folder, root/data, is not covered by the grant on its child.
    const Case cases[] = {
        {data / "notes.txt", true},
        {data, true},                              // the folder itself ("$APPLOCALDATA")
        {data / "deep/er/file.bin", true},         // need not exist
        {config / "settings.json", true},
        {m_folders.cache / "x", true},
        {m_folders.log / "today.log", true},
        {data / "localstorage/app.localstorage", false},
        {data / "databases/indexeddb/x", false},
        {data / "WebKitCache/Version 16/x", false},
        {data / "storage/x", false},
        {data / "cookies", false},
        {data / "hsts-storage.sqlite", false},
        {data / "mediakeys/x", false},
        {data / "serviceworkers/x", false},
        {data / "CacheStorage/x", false},
        {secret_key, false},
        {secret_key.parent_path(), false},
        {data / "sub/../localstorage/app.localstorage", false},
        {data / "../../outside/x", false},
        {data / "sub/../notes.txt", true},
        {m_root / "outside/x", false},
        {m_root / "data", false},
        {"/etc/passwd", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bool(m_scope->check(c.path.string())), c.allowed) << c.path;
    }
    // A relative path has no folder to be judged against and is refused, as is an empty one; the
    // message repeats the input unchanged.
    EXPECT_EQ(m_scope->check("relative/notes.txt").error(), "forbidden path: relative/notes.txt");
    EXPECT_EQ(m_scope->check("").error(), "forbidden path: ");

    auto read = fs_read_file(*m_scope, (data / "notes.txt").string());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(text_of(*read), "mine");
    // The scope also guards the read and write commands themselves, so a caller that skips check
    // gets the same refusal.
    EXPECT_EQ(fs_read_file(*m_scope, secret_key.string()).error(), forbidden(secret_key));
    EXPECT_EQ(fs_write_file(*m_scope, secret_key.string(), bytes_of("x")).error(), forbidden(secret_key));
    EXPECT_EQ(fs_read_file(*m_scope, (data / "localstorage/app.localstorage").string()).error(),
              forbidden(data / "localstorage/app.localstorage"));
}

TEST_F(ZantroFsScope, SymbolicLinksCannotLeadOut) {
    const fs::path data = m_folders.local_data;
    put(m_root / "outside/secret.txt", "theirs");
    put(data / "localstorage/app.localstorage", "webkit");
    // Four kinds of link: a folder outside, a single file outside, an allowed name that leads into
    // a denied folder, and a link whose target does not exist yet.
    fs::create_directory_symlink(m_root / "outside", data / "door");
    fs::create_symlink(m_root / "outside/secret.txt", data / "alias.txt");
    fs::create_directory_symlink(data / "localstorage", data / "ls");
    fs::create_directory_symlink(m_root / "outside/not-yet", data / "dangling");

    // A link is judged by where it leads, not by where it lies. This also holds for files not yet
    // made: door/new.txt would be created outside, and dangling/new.txt would land outside once
    // its target exists.
    for (const fs::path& p : {data / "door/secret.txt", data / "alias.txt", data / "ls/app.localstorage",
                              data / "door/new.txt", data / "dangling", data / "dangling/new.txt"}) {
        EXPECT_EQ(m_scope->check(p.string()).error(), forbidden(p));
    }
    // The refusal must come before the file is opened for writing, so the text outside is read
    // back to show it is unchanged.
    EXPECT_FALSE(fs_write_file(*m_scope, (data / "alias.txt").string(), bytes_of("overwritten")));
    std::ifstream in(m_root / "outside/secret.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");
}

TEST_F(ZantroFsScope, PickedPathsWidenThisRunOnly) {
    const fs::path bundle = m_root / "outside/projects/vorlix-zantro01.qelt";
    fs::create_directories(bundle.parent_path());
    // Refused first, to show that the later success comes from the pick alone.
    EXPECT_EQ(fs_write_file(*m_scope, bundle.string(), bytes_of("zip")).error(), forbidden(bundle));

    m_scope->allow_picked(bundle, PickedKind::File);
    ASSERT_TRUE(fs_write_file(*m_scope, bundle.string(), bytes_of("zip bytes")));
    auto read = fs_read_file(*m_scope, bundle.string());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(text_of(*read), "zip bytes");
    // Picking a file grants that one path and not its siblings.
    EXPECT_FALSE(m_scope->check((bundle.parent_path() / "other.qelt").string()));

    // A new run starts from the configured scope alone.
    FsScope restarted(m_resolved, m_folders);
    // Built from the same m_resolved and m_folders, so this also shows that allow_picked left the
    // shared inputs unchanged.
    EXPECT_EQ(fs_read_file(restarted, bundle.string()).error(), forbidden(bundle));

    const fs::path folder = m_root / "outside/picked";
    // Folder reaches one level deep: the folder itself and its direct children, but not
    // sub/b.json. Climbing out with .. gives outside/x, which is not covered.
    m_scope->allow_picked(folder, PickedKind::Folder);
    EXPECT_TRUE(m_scope->check(folder.string()));
    EXPECT_TRUE(m_scope->check((folder / "a.json").string()));
    EXPECT_FALSE(m_scope->check((folder / "sub/b.json").string()));
    EXPECT_FALSE(m_scope->check((folder / "../x").string()));

    const fs::path tree = m_root / "outside/tree*";  // a literal name, not a pattern
    m_scope->allow_picked(tree, PickedKind::FolderRecursive);
    EXPECT_TRUE(m_scope->check((tree / "sub/b.json").string()));
    // Read as a pattern, tree* would also match tree-other, so a refusal here proves the star was
    // taken literally.
    EXPECT_FALSE(m_scope->check((m_root / "outside/tree-other/b.json").string()));

    // What the system keeps out stays out, picked or not.
    auto key = platform::secret_key_path();
    ASSERT_TRUE(key) << key.error();
    // The picked folder contains the key folder, so this is the case where a grant and a refusal
    // overlap. The refusal wins, while another program's folder below the same pick opens up.
    m_scope->allow_picked(m_root / "config", PickedKind::FolderRecursive);
    EXPECT_TRUE(m_scope->check((m_root / "config/other-app/settings.ini").string()));
    EXPECT_EQ(m_scope->check(key->string()).error(), forbidden(*key));
    EXPECT_FALSE(m_scope->check((m_root / "config/com.vorlix.zantro-keys/../com.vorlix.zantro-keys/x").string()));
}

TEST_F(ZantroFsScope, WriteReplacesWholeFileAndLeavesNoTemporaries) {
    const fs::path target = m_folders.local_data / "doc.json";
    ASSERT_TRUE(fs_write_file(*m_scope, target.string(), bytes_of("first version, long")));
    // The second text is shorter than the first on purpose: if the old content were overwritten in
    // place, its tail would remain after "second".
    ASSERT_TRUE(fs_write_file(*m_scope, target.string(), bytes_of("second")));
    EXPECT_EQ(text_of(*fs_read_file(*m_scope, target.string())), "second");
    std::vector<std::string> names;
    // The folder starts empty, so anything listed besides doc.json would be left over from
    // writing.
    for (const auto& e : fs::directory_iterator(m_folders.local_data)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"doc.json"});

    // The path is inside the scope, so the error comes from the disk and carries the "failed to
    // write" wording instead of "forbidden path". Writing does not create the missing parent
    // folder.
    const fs::path no_folder = m_folders.local_data / "missing/doc.json";
    const auto failed = fs_write_file(*m_scope, no_folder.string(), bytes_of("x"));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("failed to write file at path: " + no_folder.string() + " with error: "))
        << failed.error();
    // The folder itself passes the scope, so the refusal comes from the read, which accepts
    // regular files only.
    const auto folder_read = fs_read_file(*m_scope, m_folders.local_data.string());
    ASSERT_FALSE(folder_read);
    EXPECT_EQ(folder_read.error(),
              "failed to read file at path: " + m_folders.local_data.string() + " with error: not a regular file");
}

TEST_F(ZantroFsScope, DialogAdditionsAndChecksRunTogether) {
    std::atomic<bool> stop{false};
    std::thread checker([&] {
        while (!stop) EXPECT_TRUE(m_scope->check((m_folders.local_data / "x").string()));
    });
    // The loop uses EXPECT and not ASSERT: an early return would destroy a thread that is still
    // joinable, which terminates the process. The picks widen the scope while the other thread
    // reads it, so both calls must tolerate running at the same time.
    for (int i = 0; i < 200; ++i) {
        const fs::path picked = m_root / ("outside/p" + std::to_string(i));
        m_scope->allow_picked(picked, PickedKind::File);
        EXPECT_TRUE(m_scope->check(picked.string()));
    }
    // The flag must be set before join, or the checker would loop forever and join would never
    // return.
    stop = true;
    checker.join();
}

}  // namespace
}  // namespace zantro::config
