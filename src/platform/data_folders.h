// Where the application keeps its data on disk. Every file and folder name
// under the application data folder is built here, so there is one place to
// look them up.
//
// The application data folder is $XDG_DATA_HOME/<identifier> (by default
// ~/.local/share/<identifier>). Resolution fails with "unknown path" when
// neither XDG_DATA_HOME nor HOME gives an absolute folder.
#pragma once

#include "common/result.h"

#include <filesystem>
#include <string_view>

namespace zantro::platform {

inline constexpr std::string_view kStoreDatabaseFile = "zantro.sqlite3";
inline constexpr std::string_view kFilesFolder = "Files";
inline constexpr std::string_view kAgentWalletsFolder = "AgentWallets";
inline constexpr std::string_view kPluginsFolder = "Plugins";
inline constexpr std::string_view kAgentInscribeJobsFolder = "AgentInscribeJobs";
inline constexpr std::string_view kMcpServersFolder = "McpServers";
inline constexpr std::string_view kAiPackageFolder = "AiPackage1";
inline constexpr std::string_view kAiBrowserFolder = "AiBrowser";

// Inside AgentWallets: one folder per wallet, named by its id, holding these.
inline constexpr std::string_view kAgentWalletRecordFile = "wallet.json";
inline constexpr std::string_view kAgentWalletSecretFile = "secret.dpapi";
inline constexpr std::string_view kAgentWalletVaultFolder = "vault";
// Inside AgentWallets: the wallet CLI's npm prefix, its ready marker and the
// adapter script that runs it.
inline constexpr std::string_view kXverseRuntimeFolder = "runtime";
inline constexpr std::string_view kXverseReadyMarkerFile = ".zantro-xverse-ready";
inline constexpr std::string_view kXverseRunnerScript = "runner.cjs";

// The text of a folder that cannot be resolved, as the shell's resolver says it.
inline constexpr std::string_view kUnknownPath = "unknown path";

// Any thread. Not created; callers create what they write into.
Result<std::filesystem::path> app_data_folder();

// The user's data, config and cache roots (XDG), with the same failure rule.
Result<std::filesystem::path> user_data_root();
Result<std::filesystem::path> user_config_root();
Result<std::filesystem::path> user_cache_root();

}  // namespace zantro::platform
