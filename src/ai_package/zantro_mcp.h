// The user's MCP server connections: one sealed file per server in the folder
// McpServers of the application data folder, named "<id>.bin", holding the
// protected compact JSON of one Server record. The page edits them through
// zantro_mcp_servers / zantro_mcp_save_server / zantro_mcp_delete_server and
// sees only public views (the bearer token and the environment become two
// flags); the runtime worker gets the full records with every mcp.* request
// through mcp_worker_config. A listing reads the folder and every file in it
// unless a watch on the folder (platform/folder_watch.h) tells that nothing
// there changed since the last listing; a file whose sealed bytes are
// unchanged since then is not unsealed and decoded again.
// Every operation here runs under mcp_settings_lock(), which its callers take.
// Any thread.
#pragma once

#include "app/command_registry.h"
#include "common/command_message.h"
#include "common/poisonable_mutex.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zantro::ai_package {

inline constexpr std::size_t kMaxMcpServers = 16;
inline constexpr std::size_t kMaxServerIdBytes = 64;
inline constexpr std::size_t kMaxServerNameBytes = 100;
inline constexpr std::size_t kMaxCommandBytes = 2048;
inline constexpr std::size_t kMaxArgs = 32;
inline constexpr std::size_t kMaxArgBytes = 1024;
inline constexpr std::size_t kMaxAllowedTools = 100;
inline constexpr std::size_t kMaxToolNameBytes = 128;
// The record text must fit the secret store's 4096-byte input with room to
// spare; a larger file than this can only be damage.
inline constexpr std::size_t kMaxRecordBytes = 3800;
inline constexpr std::size_t kMaxServerFileBytes = 16384;

inline constexpr std::string_view kServerFileExtension = ".bin";

inline constexpr std::string_view kSettingsBusy = "MCP settings are busy.";
inline constexpr std::string_view kStorageUnavailable = "Zantro storage unavailable.";
inline constexpr std::string_view kCannotCreateDir = "Cannot create MCP settings directory.";
inline constexpr std::string_view kInvalidDir = "Invalid MCP settings directory.";
inline constexpr std::string_view kInvalidServerId = "Invalid MCP server ID.";
inline constexpr std::string_view kNotConfigured = "MCP server is not configured.";
inline constexpr std::string_view kInvalidSettingsFile = "Invalid MCP settings file.";
inline constexpr std::string_view kCannotRead = "Cannot read MCP configuration.";
inline constexpr std::string_view kCannotDecode = "Cannot decode MCP configuration.";
inline constexpr std::string_view kCannotList = "Cannot list MCP servers.";
inline constexpr std::string_view kTooManyConfigured = "Too many configured MCP servers.";
inline constexpr std::string_view kInvalidConfiguration = "Invalid MCP server configuration.";
inline constexpr std::string_view kEnterUrl = "Enter a complete MCP URL.";
inline constexpr std::string_view kPlainUrlOnly = "Use an HTTP(S) MCP URL without credentials, query or fragment.";
inline constexpr std::string_view kEnterExecutable = "Enter the local MCP executable and separate arguments.";
inline constexpr std::string_view kInvalidToken = "Invalid MCP bearer token.";
inline constexpr std::string_view kTokenNeedsHttps = "Use HTTPS for an MCP server with a bearer token.";
inline constexpr std::string_view kAtMostServers = "At most 16 MCP servers can be configured.";
inline constexpr std::string_view kInvalidSettings = "Invalid MCP settings.";
inline constexpr std::string_view kStorageLimit = "MCP configuration exceeds its encrypted storage limit.";
inline constexpr std::string_view kCannotWrite = "Cannot write MCP configuration.";
inline constexpr std::string_view kCannotSave = "Cannot save MCP configuration.";
inline constexpr std::string_view kCannotRemove = "Cannot remove MCP server settings.";

struct Server {
    std::string id;
    std::string name;
    bool enabled = false;
    std::string transport;  // "http" or "stdio" once saved
    std::string url;
    std::string command;
    std::vector<std::string> args;
    std::vector<std::string> allowed_tools;
    std::optional<std::string> token;
    // Ordered by key bytes, which is also the order it is written in.
    std::optional<std::map<std::string, std::string>> env;
};

// The one lock that makes each command and each worker configuration a single
// step. A holder that fails poisons it for the rest of the process.
PoisonableMutex& mcp_settings_lock();

// Strict decoding of one record: exactly the ten members (token and env may be
// absent), right types. Answers the decoder's reason.
Result<Server> decode_server(const nlohmann::json& value);
// The full record, members in their written order, token and env null when
// not set.
nlohmann::ordered_json server_json(const Server& server);
// The page's view: the record without its secrets, with tokenSaved and
// environmentSaved in their place.
nlohmann::json mcp_server_view(const Server& server);

bool is_valid_server_id(std::string_view id);

// McpServers, created if missing; refused when it is a symbolic link.
Result<std::filesystem::path> mcp_settings_dir(const AppHandle& app);
Result<Server> load_mcp_settings(const AppHandle& app, std::string_view id);
// Every "<id>.bin" of the folder, loaded in ascending id order. Each file is
// read with the checks of load_mcp_settings; one whose bytes match the last
// listing's answers the record decoded then, and while the folder's watch
// tells of no change at all the last listing is the answer.
Result<std::vector<Server>> list_mcp_servers(const AppHandle& app);

// The three command bodies without their lock (tests and benches call the
// registered commands instead).
Result<nlohmann::json> save_mcp_server(const AppHandle& app, Server incoming);
Status delete_mcp_server(const AppHandle& app, std::string_view id);

// {"servers": [every listed record in full]}, for the runtime worker. Takes
// the lock itself.
Result<nlohmann::json> mcp_worker_config(const AppHandle& app);
// The same as the compact JSON text of the request line (keys in ascending
// order). The text of the last listing is kept while the folder's watch tells
// of no change, so a call after a save, a removal or any other change to the
// folder gets the new text. Takes the lock itself.
Result<std::string> mcp_worker_config_text(const AppHandle& app);

// The three commands and the record type "Server".
void register_mcp_commands(app::CommandRegistry& registry);

}  // namespace zantro::ai_package
