// Unlock passwords: their form, the sealed owner-only file, and every way
// reading it back can fail.
#include "agent_wallets/wallet_unlock_secret.h"
#include "agent_wallets_fixture.h"
#include "app/protect_secret.h"

#include <sys/stat.h>

namespace zantro::agent_wallets::testing {
namespace {

// Gives each test an existing wallet folder with no secret in it. Tests that need a sealed file
// store or plant it themselves as secret.dpapi.
class WalletUnlockSecret : public AgentWalletsTest {
protected:
    void SetUp() override {
        AgentWalletsTest::SetUp();
        wallet = storage / "11111111-2222-4333-8444-555555555555";
        fs::create_directories(wallet);
    }
    // Answers a marker when the read succeeds, so a case that should fail but opens shows up as a
    // plain text mismatch.
    std::string read_error() {
        auto read = read_wallet_unlock_secret(wallet);
        return read ? "(opened)" : read.error();
    }
    fs::path wallet;
};

// Two 36-character UUIDs are joined without a separator, which gives 72 characters.
TEST_F(WalletUnlockSecret, PasswordsAreTwoFreshUuidsOfSeventyTwoCharacters) {
    const std::string first = make_unlock_password();
    const std::string second = make_unlock_password();
    EXPECT_NE(first, second);
    for (const std::string& password : {first, second}) {
        ASSERT_EQ(password.size(), 72u);
        std::vector<std::size_t> hyphens;
        for (std::size_t i = 0; i < password.size(); ++i) {
            // Positions are counted from 1. The first UUID has hyphens at 9, 14, 19 and 24; the
            // second repeats them 36 further on, at 45, 50, 55 and 60.
            if (password[i] == '-') hyphens.push_back(i + 1);
        }
        EXPECT_EQ(hyphens, (std::vector<std::size_t>{9, 14, 19, 24, 45, 50, 55, 60}));
        // Index 14 opens the third group, where a UUID carries its version digit; 36 + 14 is the
        // same place in the second one.
        EXPECT_EQ(password[14], '4');
        EXPECT_EQ(password[36 + 14], '4');
    }
}

TEST_F(WalletUnlockSecret, IsStoredSealedAndOwnerOnlyAndOpensAgain) {
    const std::string password = make_unlock_password();
    ASSERT_TRUE(store_wallet_unlock_secret(wallet, password));
    const fs::path file = wallet / "secret.dpapi";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask removes the file type bits from st_mode, leaving the permissions: read and write
    // for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The first eight characters are the first UUID group; finding them in the file would mean the
    // password was written unsealed.
    EXPECT_EQ(read_text(file).find(password.substr(0, 8)), std::string::npos);
    auto opened = read_wallet_unlock_secret(wallet);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, password);

    // The wallet folder must exist beforehand: storing into an absent one fails with the fixed
    // sentence.
    EXPECT_EQ(store_wallet_unlock_secret(storage / "missing-folder", password).error(),
              "Cannot protect wallet unlock data.");
}

TEST_F(WalletUnlockSecret, ReadingFailsWithItsOwnSentences) {
    // Seals text with the same protection the stored secret uses, so a planted file can be opened
    // and the failure then comes from its contents.
    const auto seal = [](std::string_view text) {
        auto sealed = app::protect_secret(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                          app::SecretDirection::protect);
        return std::string(sealed->begin(), sealed->end());
    };
    // The cases follow the stages of a read: is there a regular file, is its size acceptable, does
    // it unseal, is the result text. A plain open of a FIFO for reading would wait for a writer,
    // so that case also shows that the read does not hang. Sizes fail in two ways: 20,000 bytes
    // get one sentence, 5,000 and 0 another.
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string error;
    } cases[] = {
        {"missing", [] {}, "Wallet unlock data is unavailable."},
        {"a FIFO", [&] { ::mkfifo((wallet / "secret.dpapi").c_str(), 0600); }, "Wallet unlock data is unavailable."},
        {"a folder", [&] { fs::create_directory(wallet / "secret.dpapi"); }, "Wallet unlock data is unavailable."},
        {"20,000 bytes", [&] { write_text(wallet / "secret.dpapi", std::string(20'000, 'x')); },
         "Invalid wallet unlock data."},
        {"5,000 bytes", [&] { write_text(wallet / "secret.dpapi", std::string(5'000, 'x')); }, "Invalid secret size"},
        {"empty", [&] { write_text(wallet / "secret.dpapi", ""); }, "Invalid secret size"},
        {"damaged", [&] { write_text(wallet / "secret.dpapi", std::string(80, 'x')); },
         "Windows credential protection failed"},
        {"not UTF-8", [&] { write_text(wallet / "secret.dpapi", seal("\xff\xfe password")); }, "Cannot unlock wallet."},
    };
    for (const auto& c : cases) {
        // Each case starts with nothing at this path. remove_all takes a file, FIFO or folder
        // alike and accepts a path that does not exist.
        fs::remove_all(wallet / "secret.dpapi");
        c.plant();
        EXPECT_EQ(read_error(), c.error) << c.what;
    }
}

TEST_F(WalletUnlockSecret, ASecretSealedForAnotherUserDoesNotOpen) {
    ASSERT_TRUE(store_wallet_unlock_secret(wallet, make_unlock_password()));
    // A new, empty configuration folder plays the other user: what was sealed under the first one
    // cannot be opened under this one.
    fs::create_directories(temp / "other-user");
    ::setenv("XDG_CONFIG_HOME", (temp / "other-user").c_str(), 1);
    EXPECT_EQ(read_error(), "Windows credential protection failed");
    // A failed read must leave the sealed file in place, as its owner can still open it.
    EXPECT_TRUE(fs::exists(wallet / "secret.dpapi"));
}

}  // namespace
}  // namespace zantro::agent_wallets::testing
