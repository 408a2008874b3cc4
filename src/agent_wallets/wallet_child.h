// Wallet runtime children: every wallet CLI, npm run and adapter script is a
// Node.js child started here, fed a small JSON request on its standard input
// and read back through its standard output, under a deadline. A secret for a
// child travels only on its standard input; an error text never carries the
// child's own output, only a fixed sentence chosen from it. Blocks the calling
// blocking-pool thread for the whole run; keeps no state between calls.
#pragma once

#include "common/result.h"
#include "platform/child_process.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zantro::agent_wallets {

inline constexpr std::string_view kNodeRequired =
    "Wallet support requires Node.js 22 or newer. Install Node.js LTS, then restart Zantro.";

// Variables that would change what a wallet runtime does, or carry a secret
// into it, are never inherited by a child.
inline constexpr std::string_view kRemovedVariables[] = {
    "NODE_OPTIONS", "NODE_PATH",      "XVERSE_PASSWORD",        "XVERSE_MNEMONIC",        "XVERSE_DAEMON_TOKEN",
    "XVERSE_HOME",  "XVERSE_API_URL", "XVERSE_API_TESTNET_URL", "XVERSE_CLI_USES_DAEMON",
};

// Kept output per stream, in read chunks of 8192 bytes.
inline constexpr std::size_t kMaxWalletChildOutput = 2'000'000;

struct WalletChild {
    std::filesystem::path program;  // the node path from find_node
    std::vector<std::string> arguments = {};
    std::optional<std::filesystem::path> working_folder = {};
    std::vector<std::pair<std::string, std::string>> environment = {};
    // Taken out of the child's environment besides kRemovedVariables.
    std::vector<std::string> remove_environment = {};
    std::optional<std::string> payload = {};  // none: standard input is the null device
    std::chrono::seconds deadline = std::chrono::seconds(30);
    // The deadline's clock; empty means the monotonic clock (tests set it).
    platform::ChildClock clock = {};
};

// The first regular file named "node" in the folders of PATH (split at ':',
// empty entries skipped), in canonical form. Error: kNodeRequired.
Result<std::filesystem::path> find_node();

// True when `path`, its links followed, names a regular file.
bool regular_file_at(const std::filesystem::path& path);
// Surrounding ASCII white space removed.
std::string_view trim_ascii(std::string_view text);

// The folders of our own PATH with `first` in front, for npm runs.
std::string search_path_with(const std::filesystem::path& first);

// Runs the child to its end. Success: its standard output (at most 2,000,000
// bytes). Errors: "Could not start wallet support.", "Could not authenticate
// wallet operation." (its input could not be written), "Cannot inspect wallet
// operation.", "Wallet output was unavailable.", "Wallet operation timed out.
// ...", or a sentence of map_npm_error followed by " (exit N)".
Result<std::string> run_wallet_child(const WalletChild& child);

// One of eight fixed sentences for the output of a failed child.
std::string_view map_npm_error(std::string_view output);

}  // namespace zantro::agent_wallets
