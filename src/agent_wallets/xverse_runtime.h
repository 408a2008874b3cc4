// The Xverse wallet runtime: the wallet CLI installed with npm into
// AgentWallets/runtime and run under the user's Node.js (22 or newer) through
// our adapter script runner.cjs, which hands it the wallet's password from its
// standard input. prepare_xverse_runtime checks Node.js, tests the installed
// runtime, installs or repairs it when it is not ready, rewrites runner.cjs and
// answers the node path. Callers hold wallet_service_lock; a preparation blocks
// its blocking-pool thread for up to two npm runs of 240 seconds each.
#pragma once

#include "common/result.h"
#include "platform/child_process.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace zantro::agent_wallets {

inline constexpr std::string_view kXversePackageName = "@secretkeylabs/xverse-agent-wallet";
inline constexpr std::string_view kXversePackageVersion = "1.0.1";
inline constexpr std::string_view kXverseCliVersion = "1.0.1";
inline constexpr std::string_view kXverseRuntimeVersion = "1.0.1-zantro-2";
inline constexpr unsigned kLeastNodeMajor = 22;
// Inside the storage folder.
inline constexpr std::string_view kXverseCliPath =
    "runtime/node_modules/@secretkeylabs/xverse-agent-wallet/dist/cli.js";
inline constexpr std::string_view kArgon2Path = "runtime/node_modules/argon2";

// The whole text of runner.cjs (CR LF line ends).
std::string_view xverse_runner_script();

// The major version in a "node --version" answer ("v22.1.0\n" is 22), or none.
std::optional<unsigned> node_major_version(std::string_view output);

// True only when the CLI file is there and answers "--version" with 1.0.1.
bool check_xverse_cli(const std::filesystem::path& storage, const std::filesystem::path& node,
                      const platform::ChildClock& clock = {});

// The native password-hashing module loads and hashes; errors are the run's.
Status check_argon2(const std::filesystem::path& storage, const std::filesystem::path& node,
                    const platform::ChildClock& clock = {});

// Answers the node path to run wallet actions with, or a fixed sentence (see
// the failure texts in xverse_runtime.cpp); nothing is removed on failure
// except a damaged CLI package that is about to be installed again. `clock`
// times the children's deadlines (empty: the monotonic clock; tests set it).
Result<std::filesystem::path> prepare_xverse_runtime(const std::filesystem::path& storage,
                                                     const platform::ChildClock& clock = {});

}  // namespace zantro::agent_wallets
