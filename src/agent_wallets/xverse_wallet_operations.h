// What the Xverse agent wallet commands do: one wallet action of the CLI per
// Node.js child (through runner.cjs, the unlock password on its standard
// input), the wallet's two addresses taken from the CLI's answer, and the
// create / refresh / backup tasks on top. Every task takes wallet_service_lock
// for its whole run and blocks its blocking-pool thread for up to the runtime
// preparation plus four 90-second actions.
#pragma once

#include "agent_wallets/agent_wallet_record.h"
#include "common/command_message.h"
#include "common/result.h"
#include "platform/child_process.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zantro::agent_wallets {

inline constexpr std::string_view kNoticeSetupIncomplete = "Setup is incomplete. Use Retry setup to recover this wallet.";
inline constexpr std::string_view kNoticeReady =
    "Wallet ready. Inscription signing is available through AI Wallet in Inscribe.";
inline constexpr std::string_view kNoticeBalanceUpdated =
    "Balance updated. Inscription signing is available through AI Wallet in Inscribe.";
inline constexpr std::string_view kNoticeBalanceCached =
    "Balance could not be refreshed. Any displayed amounts are cached.";

// Every task and action times its children on this clock; empty means the
// monotonic clock (tests move it).
using OperationClock = platform::ChildClock;

// Runs one action ("status", "create", "addresses", "balance", "backup") of
// the wallet CLI for the wallet in `wallet_dir` and answers its JSON. Errors:
// "Unsupported wallet operation.", the unlock secret's texts, "Cannot prepare
// wallet operation.", find_node's text, "Xverse <action>: <child text>",
// "Wallet support returned an unexpected response. Stored vault data was kept.".
Result<nlohmann::json> run_wallet_operation(const std::filesystem::path& storage,
                                            const std::filesystem::path& wallet_dir, std::string_view action,
                                            const OperationClock& clock = {});

// One address of an "addresses" answer: a top-level text member of 4 to 90
// bytes of a-z and 0-9 that begins with `prefix`.
Result<std::string> read_wallet_address_field(const nlohmann::json& answer, std::string_view member,
                                              std::string_view prefix);

// Reads both addresses, marks the record ready and saves it.
Status read_wallet_addresses(const std::filesystem::path& storage, const std::filesystem::path& wallet_dir,
                             AgentWallet& wallet, const OperationClock& clock = {});

// The name as stored: trimmed of Unicode white space, 1 to 80 scalar values,
// no control character. Error: "Enter a wallet name of at most 80 characters.".
Result<std::string> checked_wallet_name(std::string_view name);

Result<AgentWallet> create_agent_wallet(const AppHandle& app, std::string_view name, const OperationClock& clock = {});
Result<AgentWallet> refresh_agent_wallet(const AppHandle& app, std::string_view id, const OperationClock& clock = {});
// The recovery phrase exactly as the CLI gave it.
Result<std::string> backup_agent_wallet(const AppHandle& app, std::string_view id, const OperationClock& clock = {});

// True when the text holds a character of Unicode's White_Space property.
bool has_unicode_space(std::string_view text);

// The balance refresh of a wallet that another runtime serves (MetaMask,
// Phantom). It runs under wallet_service_lock with the wallet's folder and
// record, saves the record itself and answers it. Registered by that runtime's
// module at start-up, before any command runs.
using ProviderBalanceRefresh = std::function<Result<AgentWallet>(
    const std::filesystem::path& storage, const std::filesystem::path& wallet_dir, AgentWallet wallet)>;
void set_provider_balance_refresh(std::string provider, ProviderBalanceRefresh refresh);

}  // namespace zantro::agent_wallets
