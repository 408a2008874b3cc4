/*
 * Checks protect_secret in both directions against real key files on disk. Each test gets its own
 * folder under /tmp and points XDG_CONFIG_HOME and XDG_DATA_HOME into it, so the key made by the
 * first successful protect call disappears with that folder. The tests then alter the input, the
 * key file or its folder and compare the error text: one text for sizes, another for every other
 * failure expected here. Both variables belong to the whole process, so these tests must not run
 * side by side in one process.
 */
#include "app/protect_secret.h"
#include "platform/secret_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using namespace zantro;
using namespace zantro::app;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The seed fixes the bytes, so a failing run can be repeated exactly; the cast keeps the low 8
// bits of each draw.
Bytes random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(random());
    return out;
}

class ZantroProtectSecret : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zantro-secret-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        // Only the path is built here. Neither the config nor the data folder is created, so a
        // test that finds one later knows that the tested code made it.
        m_key = m_root / "config" / platform::kSecretKeyFolder / platform::kSecretKeyFile;
    }
    void TearDown() override { fs::remove_all(m_root); }

    static Result<Bytes> protect(const Bytes& in) { return protect_secret(in, SecretDirection::protect); }
    static Result<Bytes> unprotect(const Bytes& in) { return protect_secret(in, SecretDirection::unprotect); }

    // A file that cannot be opened reads as an empty string, not as an error.
    static std::string file_text(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_root;
    fs::path m_key;
};

}  // namespace

TEST_F(ZantroProtectSecret, RoundTripsEveryAllowedSize) {
    // 4056 bytes is the largest secret whose protected form (40 bytes more)
    // still fits the limit for reading back.
    for (std::size_t size : {std::size_t{1}, std::size_t{37}, std::size_t{4056}, kMaxSecretBytes}) {
        Bytes secret = random_bytes(size, static_cast<unsigned>(size));
        auto sealed = protect(secret);
        ASSERT_TRUE(sealed) << sealed.error();
        EXPECT_NE(*sealed, secret);
        // Only kMaxSecretBytes itself gets here: its protected form is larger than the limit, and
        // unprotect applies the same limit to its input. The 4056-byte case grows to 4096 and is
        // still read back.
        if (sealed->size() > kMaxSecretBytes) {
            EXPECT_EQ(unprotect(*sealed).error(), "Invalid secret size");
            continue;
        }
        auto opened = unprotect(*sealed);
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(*opened, secret);
    }
    // Two protections of the same secret differ (fresh nonce each time).
    Bytes secret = random_bytes(64, 1);
    EXPECT_NE(*protect(secret), *protect(secret));
}

TEST_F(ZantroProtectSecret, RefusesSizesOutsideTheLimitInBothDirections) {
    for (std::size_t size : {std::size_t{0}, kMaxSecretBytes + 1}) {
        Bytes input(size, 7);
        EXPECT_EQ(protect(input).error(), "Invalid secret size") << size;
        EXPECT_EQ(unprotect(input).error(), "Invalid secret size") << size;
    }
    EXPECT_FALSE(fs::exists(m_key)) << "a refused size must not reach the store";
}

TEST_F(ZantroProtectSecret, RefusesBytesItDidNotProtect) {
    Bytes sealed = *protect(random_bytes(100, 2));
    Bytes tampered = sealed;
    // 100 secret bytes give 140 protected ones, so this flips the lowest bit of byte 70.
    tampered[tampered.size() / 2] ^= 1;
    Bytes truncated(sealed.begin(), sealed.end() - 1);
    // All four inputs are within the size limit and a key already exists, so neither the size
    // check nor a missing key explains the refusal. Ten zero bytes are fewer than the 40 that
    // protection adds.
    for (const Bytes& input : {random_bytes(200, 3), tampered, truncated, Bytes(10, 0)}) {
        EXPECT_EQ(unprotect(input).error(), "Windows credential protection failed");
    }
}

TEST_F(ZantroProtectSecret, KeyFileIsPrivateAndOutsideTheDataFolder) {
    ASSERT_TRUE(protect(Bytes{1, 2, 3}));
    struct stat info {};
    ASSERT_EQ(::stat(m_key.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    ASSERT_EQ(::stat(m_key.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(m_root / "data"));
}

TEST_F(ZantroProtectSecret, SecretsOfAnotherKeyDoNotOpen) {
    Bytes sealed = *protect(Bytes{9, 9, 9});
    fs::remove(m_key);
    // Without this call unprotect would fail merely because no key exists, and the test would not
    // show that a different key is refused.
    ASSERT_TRUE(protect(Bytes{1}));  // makes a new key
    EXPECT_EQ(unprotect(sealed).error(), "Windows credential protection failed");
}

TEST_F(ZantroProtectSecret, UnprotectNeverMakesAKey) {
    EXPECT_EQ(unprotect(random_bytes(64, 4)).error(), "Windows credential protection failed");
    EXPECT_FALSE(fs::exists(m_key));
}

TEST_F(ZantroProtectSecret, UnsafeKeyFilesAreNeitherUsedNorReplaced) {
    Bytes sealed = *protect(Bytes{5, 5});
    const std::string original = file_text(m_key);

    // Mode 0640: read access for the group alone is enough for both directions to refuse the key.
    fs::permissions(m_key, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(protect(Bytes{1}).error(), "Windows credential protection failed");
    EXPECT_EQ(unprotect(sealed).error(), "Windows credential protection failed");
    EXPECT_EQ(file_text(m_key), original);

    // The file goes back to 0600 first, so the folder's mode, 0701, is the only thing left to
    // refuse.
    fs::permissions(m_key, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(m_key.parent_path(), fs::perms::owner_all | fs::perms::others_exec);
    EXPECT_EQ(protect(Bytes{1}).error(), "Windows credential protection failed");
    fs::permissions(m_key.parent_path(), fs::perms::owner_all);
    // With both modes restored the first key still opens the old secret, so the refused calls did
    // not replace it.
    EXPECT_EQ(*unprotect(sealed), (Bytes{5, 5}));

    // A key of the wrong size, or a link in place of the key, stays as it is.
    { std::ofstream(m_key, std::ios::trunc) << "short"; }
    EXPECT_EQ(protect(Bytes{1}).error(), "Windows credential protection failed");
    EXPECT_EQ(file_text(m_key), "short");
    fs::remove(m_key);
    // The link points to a name that does not exist. Code that followed it while creating a key
    // would make that file, which the last check rules out.
    fs::create_symlink(m_root / "elsewhere", m_key);
    EXPECT_EQ(protect(Bytes{1}).error(), "Windows credential protection failed");
    EXPECT_TRUE(fs::is_symlink(m_key));
    EXPECT_FALSE(fs::exists(m_root / "elsewhere"));
}

TEST_F(ZantroProtectSecret, RefusesAKeyFolderInsideTheDataFolder) {
    ::setenv("XDG_CONFIG_HOME", (m_root / "data" / "com.vorlix.zantro" / "cfg").c_str(), 1);
    // The refusal has to come before any folder is created, or the data folder would exist
    // afterwards.
    EXPECT_EQ(protect(Bytes{1}).error(), "Windows credential protection failed");
    EXPECT_FALSE(fs::exists(m_root / "data"));
}

TEST_F(ZantroProtectSecret, ConcurrentFirstUsesShareOneKey) {
    constexpr int kThreads = 8;
    // One slot per thread, allocated up front, lets the threads store their results without a
    // lock.
    std::vector<Result<Bytes>> sealed(kThreads, Result<Bytes>(Bytes{}));
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] { sealed[i] = protect(Bytes(16, static_cast<std::uint8_t>(i))); });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_TRUE(sealed[i]) << sealed[i].error();
        // A single key file remains, so a thread that had sealed with a key of its own would fail
        // here.
        EXPECT_EQ(*unprotect(*sealed[i]), Bytes(16, static_cast<std::uint8_t>(i)));
    }
    int entries = 0;
    for (auto& entry : fs::directory_iterator(m_key.parent_path())) ++entries, (void)entry;
    EXPECT_EQ(entries, 1) << "no temporary key file is left behind";
}
