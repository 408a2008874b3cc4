/*
 * Installs pinned npm packages by running npm's script with Node.js. The registry address is
 * resolved first; then a shipped lockfile, if complete, selects "npm ci", and otherwise the named
 * versions go to "npm install". Both ways delete the old package before the run and share the
 * caller's environment, deadline and clock. The lockfile folder is process-wide state behind a
 * mutex and has to be set before an install that should use it.
 */
#include "agent_wallets/npm_install.h"

#include "agent_wallets/wallet_child.h"
#include "common/atomic_file.h"
#include "common/endpoints.h"
#include "platform/whole_file.h"

#include <sys/stat.h>

#include <mutex>

namespace zantro::agent_wallets {
namespace {

namespace fs = std::filesystem;

// Tried in order against the folder that holds node: for /opt/node/bin the second entry leads to
// /opt/node/lib/node_modules/npm/bin/npm-cli.js.
constexpr std::string_view kNpmBesideNode[] = {
    "node_modules/npm/bin/npm-cli.js",
    "../lib/node_modules/npm/bin/npm-cli.js",
};
constexpr std::string_view kSystemNpm = "/usr/share/nodejs/npm/bin/npm-cli.js";

// The two files `npm ci` needs; a lockfile of a whole tree of a wallet CLI
// stays far below this.
constexpr std::string_view kShippedFiles[] = {"package.json", "package-lock.json"};
constexpr std::size_t kMaxShippedFileBytes = 16 * 1024 * 1024;

std::mutex g_lockfiles_mutex;
fs::path g_lockfiles_folder;

}  // namespace

std::optional<fs::path> find_npm_cli(const fs::path& node_folder) {
    for (const std::string_view candidate : kNpmBesideNode) {
        const fs::path path = node_folder / candidate;
        if (regular_file_at(path)) return path;
    }
    if (regular_file_at(kSystemNpm)) return fs::path(kSystemNpm);
    return std::nullopt;
}

void set_runtime_lockfiles_folder(fs::path folder) {
    std::lock_guard lock(g_lockfiles_mutex);
    g_lockfiles_folder = std::move(folder);
}

// Answers a copy, so the caller can use the path after the mutex is released.
fs::path runtime_lockfiles_folder() {
    std::lock_guard lock(g_lockfiles_mutex);
    return g_lockfiles_folder;
}

namespace {

// The shipped lockfile folder of this runtime, when both files are there.
std::optional<fs::path> shipped_lockfile(const NpmInstall& install) {
    // No name, no root folder or one missing file all mean "not shipped", and the caller falls
    // back to "npm install". A folder with package.json alone counts as missing, because "npm ci"
    // needs the lockfile too.
    if (install.lockfile_name.empty()) return std::nullopt;
    const fs::path root = runtime_lockfiles_folder();
    if (root.empty()) return std::nullopt;
    const fs::path folder = root / install.lockfile_name;
    for (const std::string_view name : kShippedFiles) {
        if (!regular_file_at(folder / name)) return std::nullopt;
    }
    return folder;
}

Result<std::string> run_npm_ci(const NpmInstall& install, const fs::path& shipped, const std::string& registry) {
    // Both copies come before the removal of node_modules, so a failed copy leaves the installed
    // packages in place.
    for (const std::string_view name : kShippedFiles) {
        auto bytes = platform::read_regular_file(shipped / name, kMaxShippedFileBytes);
        if (!bytes || !files::write_file_atomically(install.prefix / name, *bytes, {.mode = 0644})) {
            return make_error("Could not start wallet support.");
        }
    }
    // npm ci empties node_modules itself, but only once it has read the
    // lockfile; removing it first means a failed run never leaves an old
    // package that the reuse test would take for current.
    std::error_code ec;
    fs::remove_all(install.prefix / "node_modules", ec);
    return run_wallet_child({
        .program = install.node,
        .arguments = {install.npm_cli.string(), "ci", "--ignore-scripts", "--no-audit", "--no-fund",
                      "--registry=" + registry, "--prefix", install.prefix.string()},
        .working_folder = install.prefix,
        .environment = install.environment,
        .deadline = install.deadline,
        .clock = install.clock,
    });
}

}  // namespace

Result<std::string> run_npm_install(const NpmInstall& install) {
    // Resolved before anything is removed: a bad registry address must not cost the package
    // already installed.
    auto registry = endpoints::base_url(endpoints::kNpmRegistry);
    if (!registry) return make_error("Could not start wallet support.");
    if (const std::optional<fs::path> shipped = shipped_lockfile(install)) {
        return run_npm_ci(install, *shipped, *registry);
    }
    std::error_code ec;
    fs::remove_all(install.prefix / "node_modules" / install.package_name, ec);
    std::vector<std::string> arguments = {install.npm_cli.string(), "install", "--ignore-scripts", "--no-audit",
                                          "--no-fund", "--registry=" + *registry, "--prefix", install.prefix.string(),
                                          install.package_name + "@" + install.version};
    // Further packages join the same npm run, so they share one dependency tree and one deadline.
    // Their folders are removed for the same reason as the first one's.
    for (const auto& [name, version] : install.more_packages) {
        fs::remove_all(install.prefix / "node_modules" / name, ec);
        arguments.push_back(name + "@" + version);
    }
    return run_wallet_child({
        .program = install.node,
        .arguments = std::move(arguments),
        .working_folder = install.prefix,
        .environment = install.environment,
        .deadline = install.deadline,
        .clock = install.clock,
    });
}

}  // namespace zantro::agent_wallets
