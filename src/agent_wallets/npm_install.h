// npm runs of the wallet runtimes: finding npm beside Node.js and installing
// one pinned package into a runtime folder from the registry of the endpoints
// module (never another address), with install scripts off. Shared by every
// runtime that npm installs. Blocks like run_wallet_child.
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

// npm's entry script for a Node.js folder: beside node, where an installer
// leaves it (../lib/node_modules/npm), or Debian's place for it.
std::optional<std::filesystem::path> find_npm_cli(const std::filesystem::path& node_folder);

struct NpmInstall {
    std::filesystem::path node;
    std::filesystem::path npm_cli;
    std::filesystem::path prefix;  // the runtime folder; also the working folder
    std::string package_name;      // "@scope/name"
    std::string version;           // "1.0.1"
    std::chrono::seconds deadline;
    // Installed in the same run, after the first: (name, version).
    std::vector<std::pair<std::string, std::string>> more_packages = {};
    std::vector<std::pair<std::string, std::string>> environment = {};
    platform::ChildClock clock = {};  // the deadline's clock; empty: monotonic
};

// "npm install --ignore-scripts --no-audit --no-fund --registry=<registry>
// --prefix <prefix> <name>@<version>". The package's own folder is removed
// first: over an installed tree npm trusts its own record and answers "up to
// date" even when the package's files were damaged or deleted. Errors are
// run_wallet_child's texts ("Could not start wallet support." also when the
// registry address is not configured properly).
Result<std::string> run_npm_install(const NpmInstall& install);

}  // namespace zantro::agent_wallets
