// The MetaMask agent wallet runtime: MetaMask's own wallet CLI installed with
// npm into a runtime folder of ours (under the user's data folder, shared by
// every MetaMask wallet) and driven through our adapter metamask-runner.cjs,
// one Node.js child per operation. The CLI keeps the sign-in session itself;
// we never create or keep an Ethereum key or the CLI token. Only eight
// read/sign-in operations exist; none of them signs.
//
// Callers hold wallet_service_lock around every function here, so the adapter
// is never rewritten while a child runs. Each call blocks its blocking-pool
// thread for the version run, a possible install (600 s) and the operation
// (120 s).
#pragma once

#include "agent_wallets/agent_wallet_record.h"
#include "common/result.h"
#include "platform/child_process.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zantro::agent_wallets {

inline constexpr std::string_view kMetaMaskPackageName = "@metamask/agent-wallet";
inline constexpr std::string_view kMetaMaskPackageVersion = "8.0.0";
// Below the user's data folder ($XDG_DATA_HOME, else ~/.local/share).
inline constexpr std::string_view kMetaMaskRuntimeRelative = "Vorlix/ZantroAgentWallets/MetaMask/runtime";
inline constexpr std::string_view kMetaMaskRunnerScript = "metamask-runner.cjs";
inline constexpr std::string_view kMetaMaskBalanceNote =
    "Provider-reported per-network token amounts. Missing or unavailable amounts are unknown, not zero.";
inline constexpr std::string_view kMetaMaskBalanceUpdated =
    "MetaMask balances updated across provider-reported EVM networks. Zantro signing/spending is not connected yet.";
inline constexpr std::string_view kMetaMaskBalanceCached =
    "MetaMask balance refresh failed. Any displayed amounts are cached.";

struct MetaMaskWallet {
    std::string address;
    std::string name;
    std::optional<std::string> trading_mode;
};

struct MetaMaskStatus {
    bool authenticated = false;
    bool initialized = false;
    std::optional<std::string> wallet_mode;
    std::vector<MetaMaskWallet> wallets;
};

// Members in the order authenticated, initialized, walletMode, wallets (which
// is also their sorted order).
nlohmann::json metamask_status_to_json(const MetaMaskStatus& status);

// The adapter's whole text.
std::string_view metamask_runner_script();

// "v22.18.0" and later (23, 24, ...); "v22" alone and older are refused.
bool metamask_node_version_accepted(std::string_view output);

// $XDG_DATA_HOME (or $HOME/.local/share) joined with the runtime's relative
// path. Error: "MetaMask support currently requires Windows." when neither
// is set (the sentence users of the other build know).
Result<std::filesystem::path> metamask_runtime_folder();

// Prepares the runtime and runs one adapter operation; answers the CLI's
// `data` (null when it has none). Error texts: find_node's, the version
// sentence, the runtime and install sentences, "MetaMask <operation> failed.
// Check your connection and MetaMask sign-in, then retry.", "MetaMask returned
// an unexpected response.", "MetaMask could not complete the request. Check
// sign-in and initialization.".
Result<nlohmann::json> prepare_metamask_runtime(const std::filesystem::path& storage, std::string_view operation,
                                                const nlohmann::json& payload, const platform::ChildClock& clock = {});

Result<MetaMaskStatus> read_metamask_status(const std::filesystem::path& storage);
Result<std::vector<MetaMaskWallet>> list_metamask_wallets(const std::filesystem::path& storage);

// The balance refresh of a "metamask" record; saves the record in either
// outcome of the balance read and answers it.
Result<AgentWallet> read_metamask_balances(const std::filesystem::path& storage,
                                           const std::filesystem::path& wallet_dir, AgentWallet wallet);

// The text without its C0/C1 control characters, cut after `limit` kept
// characters (invalid UTF-8 is replaced first).
std::string clean_display_text(std::string_view text, std::size_t limit);
// "eip155:<decimal>" from a text ("eip155:0010", "10") or a non-negative
// integer; none for zero, hexadecimal, more than 20 digits or past 2^64-1.
std::optional<std::string> normalize_evm_chain_id(const nlohmann::json& value);
std::string network_display_name(const std::optional<std::string>& primary, const std::string& fallback);

// The sign-in page rule: the raw text has no white space, control character
// or backslash; parsed, it is https on one of the two portal hosts, without a
// port (other than a written-out 443), user or password, at exactly
// /agentic/login. Errors: "Invalid MetaMask sign-in URL.", "Unexpected
// MetaMask sign-in destination.".
Status check_metamask_login_url(std::string_view url);

// Hands the URL to the desktop opener (argument vector, exit awaited with a
// bound). Error: the browser-failure sentence naming the manual sign-in page.
Status open_metamask_login(std::string_view url);
std::string metamask_browser_failure();

}  // namespace zantro::agent_wallets
