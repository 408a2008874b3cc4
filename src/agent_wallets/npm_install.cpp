#include "agent_wallets/npm_install.h"

#include "agent_wallets/wallet_child.h"
#include "common/endpoints.h"

#include <sys/stat.h>

namespace zantro::agent_wallets {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNpmBesideNode[] = {
    "node_modules/npm/bin/npm-cli.js",
    "../lib/node_modules/npm/bin/npm-cli.js",
};
constexpr std::string_view kSystemNpm = "/usr/share/nodejs/npm/bin/npm-cli.js";

bool regular_file_at(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<fs::path> find_npm_cli(const fs::path& node_folder) {
    for (const std::string_view candidate : kNpmBesideNode) {
        const fs::path path = node_folder / candidate;
        if (regular_file_at(path)) return path;
    }
    if (regular_file_at(kSystemNpm)) return fs::path(kSystemNpm);
    return std::nullopt;
}

Result<std::string> run_npm_install(const NpmInstall& install) {
    auto registry = endpoints::base_url(endpoints::kNpmRegistry);
    if (!registry) return make_error("Could not start wallet support.");
    std::error_code ec;
    fs::remove_all(install.prefix / "node_modules" / install.package_name, ec);
    std::vector<std::string> arguments = {install.npm_cli.string(), "install", "--ignore-scripts", "--no-audit",
                                          "--no-fund", "--registry=" + *registry, "--prefix", install.prefix.string(),
                                          install.package_name + "@" + install.version};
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
