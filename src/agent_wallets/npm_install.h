// npm runs of the wallet runtimes: finding npm beside Node.js and installing
// pinned packages into a runtime folder from the registry of the endpoints
// module (never another address), with install scripts off. When the program
// ships a lockfile for the runtime, the whole dependency tree is installed
// from it with `npm ci`, so every tarball must match the integrity recorded
// there. Shared by every runtime that npm installs. Blocks like
// run_wallet_child.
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

// The folder that holds one subfolder per runtime with the package.json and
// package-lock.json the program ships for it (resources/agent-wallet-runtimes).
// Set once at start-up (and by tests); empty means none is shipped. Any thread.
void set_runtime_lockfiles_folder(std::filesystem::path folder);
std::filesystem::path runtime_lockfiles_folder();

inline constexpr std::string_view kRuntimeLockfilesFolder = "agent-wallet-runtimes";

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
    // The runtime's subfolder of the shipped lockfiles ("metamask"); empty:
    // this runtime has none.
    std::string lockfile_name = {};
};

// With a shipped lockfile (both files present in the runtime's subfolder):
// copies package.json and package-lock.json into the prefix, removes its
// node_modules and runs "npm ci --ignore-scripts --no-audit --no-fund
// --registry=<registry> --prefix <prefix>"; a tarball whose digest differs
// from the lockfile's fails the run and leaves no package behind.
// Without one: "npm install --ignore-scripts --no-audit --no-fund
// --registry=<registry> --prefix <prefix> <name>@<version> ...", after
// removing each package's own folder: over an installed tree npm trusts its
// own record and answers "up to date" even when the package's files were
// damaged or deleted. Errors are run_wallet_child's texts ("Could not start
// wallet support." also when the registry address is not configured properly
// or the shipped files cannot be copied).
Result<std::string> run_npm_install(const NpmInstall& install);

}  // namespace zantro::agent_wallets
