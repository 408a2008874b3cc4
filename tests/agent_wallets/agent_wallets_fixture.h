// A temporary XDG_DATA_HOME and XDG_CONFIG_HOME (so the secret key is the
// test's own), the application handle that points at them, and small helpers
// for planting wallet folders.
#pragma once

#include "agent_wallets/agent_wallet_record.h"
#include "common/command_message.h"
#include "platform/data_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zantro::agent_wallets::testing {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty text, without an error. The MetaMask tests use
// this to treat a missing log as no runs.
inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. The parent folder must exist already, because a failed open is not
// reported.
inline void write_text(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Provider and network belong together, as the list requires. Addresses and balance are left
// absent.
inline AgentWallet sample_wallet(std::string id, std::uint64_t created_at = 1'700'000'000) {
    return AgentWallet{
        .id = std::move(id),
        .name = "Vault",
        .provider = "xverse",
        .network = "bitcoin-mainnet",
        .created_at = created_at,
        .status = "initializing",
        .notice = "Setup is incomplete. Use Retry setup to recover this wallet.",
    };
}

class AgentWalletsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters in place, so `pattern` holds the
        // real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "zantro-agent-wallets-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        temp = pattern;
        fs::create_directories(temp / "data");
        fs::create_directories(temp / "config");
        ::setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
        // Looks the folder up on each call, so a test that changes the environment later is still
        // seen.
        app.app_data_folder = [] { return platform::app_data_folder(); };
        // Only the path is set. The folder is left uncreated so that tests can watch it being made
        // or put something else there.
        storage = temp / "data" / "com.vorlix.zantro" / "AgentWallets";
    }
    void TearDown() override {
        // The error code keeps a failed cleanup from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(temp, ec);
    }

    // A wallet folder under AgentWallets with `record` as its wallet.json.
    fs::path plant(const std::string& folder, std::string_view record) {
        // Writes the text as given, past the production writer, so damaged records can be planted
        // too.
        const fs::path dir = storage / folder;
        fs::create_directories(dir);
        write_text(dir / "wallet.json", record);
        return dir;
    }

    fs::path temp;
    fs::path storage;
    AppHandle app;
};

}  // namespace zantro::agent_wallets::testing
