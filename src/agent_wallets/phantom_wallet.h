// The Phantom agent wallet: the user's Phantom embedded wallet, whose keys stay
// with Phantom. We install Phantom's MCP server with npm into phantom-runtime
// (under AgentWallets), drive it through our bridge script (node -e) to sign
// in through the browser and learn the wallet's Solana address, keep that
// address as an agent wallet record, and read its SOL balance from the Solana
// JSON-RPC endpoint. Nothing here signs or sends: the script calls only the
// server's `login` and `wallet_addresses` tools and one getBalance request.
//
// A connect holds phantom_sign_in_lock (taken without waiting) for its whole
// run and wallet_service_lock only from the folder scan on, so other wallet
// commands answer while the user signs in. The balance read runs inside the
// refresh command, which holds wallet_service_lock.
#pragma once

#include "agent_wallets/agent_wallet_record.h"
#include "common/command_message.h"
#include "common/result.h"
#include "platform/child_process.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zantro::agent_wallets {

inline constexpr std::string_view kPhantomServerPackage = "@phantom/mcp-server";
inline constexpr std::string_view kPhantomServerVersion = "1.2.10";
inline constexpr std::string_view kPhantomCliPackage = "@phantom/cli";
inline constexpr std::string_view kPhantomCliVersion = "3.0.1";
inline constexpr std::string_view kPhantomRuntimeFolder = "phantom-runtime";
inline constexpr std::string_view kPhantomConnected = "Phantom connected. Refresh to check your SOL balance.";
inline constexpr std::string_view kSolBalanceUpdated = "SOL balance updated.";
inline constexpr std::string_view kSolBalanceCached =
    "SOL balance could not be refreshed. Any displayed amounts are cached.";
inline constexpr std::string_view kPhantomSignInFailed =
    "Phantom sign-in did not complete. Check your App ID and finish approval in your browser.";

// The bridge script's whole text (passed to node with -e).
std::string_view phantom_bridge_script();

// Trimmed; 1 to 128 of A-Z a-z 0-9 - _. Error: "Enter a valid Phantom Portal
// App ID.".
Result<std::string> checked_phantom_app_id(std::string_view app_id);

// The server path (dist/bin.js of the server package), installing both
// packages first unless the runtime is current.
Result<std::filesystem::path> install_phantom_runtime(const std::filesystem::path& storage,
                                                      const std::filesystem::path& node,
                                                      const platform::ChildClock& clock = {});

// Runs the bridge once; the printed JSON value, or a failure whose text no
// caller shows. Every PHANTOM_ variable (any letter case) is kept from it.
Result<nlohmann::json> run_phantom_bridge(const std::filesystem::path& node, std::string_view action,
                                          const std::optional<std::filesystem::path>& server_path,
                                          const nlohmann::json& input, std::chrono::seconds deadline,
                                          const platform::ChildClock& clock = {});

// Signs in through the browser and answers the wallet's record (found or new).
Result<AgentWallet> connect_phantom_wallet(const AppHandle& app, std::string_view app_id);

// The SOL balance refresh of a "phantom" record; writes the record in either
// outcome of the read. Error: "Solana address unavailable." (nothing written)
// or the writer's text.
Result<AgentWallet> read_phantom_balance(const std::filesystem::path& wallet_dir, AgentWallet wallet);

}  // namespace zantro::agent_wallets
