#include "ai_package/zantro_mcp.h"

#include "ai/zantro_ai_text.h"
#include "ai_package/mcp_url.h"
#include "app/protect_secret.h"
#include "common/atomic_file.h"
#include "common/json_decode.h"
#include "common/json_write.h"
#include "platform/data_folders.h"
#include "platform/folder_watch.h"
#include "platform/uuid.h"
#include "platform/whole_file.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include <unistd.h>

namespace zantro::ai_package {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
namespace fs = std::filesystem;

Error fail(std::string_view text) { return make_error(std::string(text)); }

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Result<std::map<std::string, std::string>> decode_env(const Json& value) {
    return decode::map_of<std::string>(value, decode::text);
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

bool is_blank(std::string_view text) { return ai::trim_white_space(text).empty(); }

// Step 2 of a save: the checks that need no other member.
bool has_valid_shape(const Server& server) {
    if (!is_valid_server_id(server.id)) return false;
    if (is_blank(server.name) || server.name.size() > kMaxServerNameBytes) return false;
    if (server.transport != "http" && server.transport != "stdio") return false;
    if (server.args.size() > kMaxArgs) return false;
    for (const auto& arg : server.args) {
        if (arg.size() > kMaxArgBytes) return false;
    }
    if (server.allowed_tools.size() > kMaxAllowedTools) return false;
    for (const auto& name : server.allowed_tools) {
        if (name.empty() || name.size() > kMaxToolNameBytes) return false;
    }
    return true;
}

Status check_transport(const Server& server) {
    if (server.transport == "http") {
        auto url = check_mcp_url(server.url);
        if (!url) return std::move(url).take_error();
        return {};
    }
    if (is_blank(server.command) || server.command.size() > kMaxCommandBytes || has_line_break(server.command)) {
        return fail(kEnterExecutable);
    }
    return {};
}

// A bearer token is a password: it may travel in the clear only to this
// machine.
Status check_token_route(const Server& server) {
    if (server.transport != "http" || !server.token || server.token->empty()) return {};
    auto url = check_mcp_url(server.url);
    if (!url) return std::move(url).take_error();
    if (!url->may_carry_token) return fail(kTokenNeedsHttps);
    return {};
}

}  // namespace

PoisonableMutex& mcp_settings_lock() {
    static PoisonableMutex lock{std::string(kSettingsBusy)};
    return lock;
}

bool is_valid_server_id(std::string_view id) {
    if (id.empty() || id.size() > kMaxServerIdBytes) return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return c == '-' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

Result<Server> decode_server(const Json& value) {
    decode::ObjectReader reader(value, "struct Server");
    reader.deny_unknown_fields(
        {"id", "name", "enabled", "transport", "url", "command", "args", "allowedTools", "token", "env"});
    Server server;
    server.id = reader.text("id");
    server.name = reader.text("name");
    server.enabled = reader.boolean("enabled");
    server.transport = reader.text("transport");
    server.url = reader.text("url");
    server.command = reader.text("command");
    server.args = reader.text_list("args");
    server.allowed_tools = reader.text_list("allowedTools");
    server.token = reader.optional_text("token");
    server.env = reader.optional<std::map<std::string, std::string>>("env", decode_env);
    if (!reader.ok()) return make_error(reader.error());
    return server;
}

OrderedJson server_json(const Server& server) {
    OrderedJson json = OrderedJson::object();
    json["id"] = server.id;
    json["name"] = server.name;
    json["enabled"] = server.enabled;
    json["transport"] = server.transport;
    json["url"] = server.url;
    json["command"] = server.command;
    json["args"] = server.args;
    json["allowedTools"] = server.allowed_tools;
    json["token"] = server.token ? OrderedJson(*server.token) : OrderedJson(nullptr);
    if (server.env) {
        OrderedJson env = OrderedJson::object();
        for (const auto& [key, text] : *server.env) env[key] = text;
        json["env"] = std::move(env);
    } else {
        json["env"] = nullptr;
    }
    return json;
}

Json mcp_server_view(const Server& server) {
    Json view = Json::object();
    view["id"] = server.id;
    view["name"] = server.name;
    view["enabled"] = server.enabled;
    view["transport"] = server.transport;
    view["url"] = server.url;
    view["command"] = server.command;
    view["args"] = server.args;
    view["allowedTools"] = server.allowed_tools;
    view["tokenSaved"] = server.token.has_value() && !server.token->empty();
    view["environmentSaved"] = server.env.has_value() && !server.env->empty();
    return view;
}

namespace {

// Where the folder lies, without looking at it.
Result<fs::path> mcp_settings_path(const AppHandle& app) {
    if (!app.app_data_folder) return fail(kStorageUnavailable);
    auto base = app.app_data_folder();
    if (!base) return fail(kStorageUnavailable);
    return *base / platform::kMcpServersFolder;
}

}  // namespace

Result<fs::path> mcp_settings_dir(const AppHandle& app) {
    auto path = mcp_settings_path(app);
    if (!path) return std::move(path).take_error();
    const fs::path& folder = *path;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return fail(kCannotCreateDir);
    const auto status = fs::symlink_status(folder, error);
    if (error || status.type() == fs::file_type::symlink) return fail(kInvalidDir);
    return folder;
}

namespace {

// The checks every read of a server file makes: a valid id, a regular file
// (never a symbolic link) no larger than a record can be.
Result<std::vector<std::uint8_t>> read_sealed_server(const fs::path& folder, std::string_view id) {
    const fs::path file = folder / (std::string(id) + std::string(kServerFileExtension));
    std::error_code error;
    const auto status = fs::symlink_status(file, error);
    if (error || status.type() == fs::file_type::not_found || status.type() == fs::file_type::symlink) {
        return fail(kNotConfigured);
    }
    auto sealed = platform::read_regular_file_classified(file, kMaxServerFileBytes);
    if (!sealed) {
        if (sealed.error().failure == platform::FileReadFailure::too_large) return fail(kInvalidSettingsFile);
        return fail(kCannotRead);
    }
    return std::move(*sealed);
}

Result<Server> open_server(std::span<const std::uint8_t> sealed) {
    auto plain = app::protect_secret(sealed, app::SecretDirection::unprotect);
    if (!plain) return std::move(plain).take_error();
    const std::string_view text(reinterpret_cast<const char*>(plain->data()), plain->size());
    auto parsed = decode::parse(text, {.reject_duplicate_keys = true});
    if (!parsed) return fail(kCannotDecode);
    auto server = decode_server(*parsed);
    if (!server) return fail(kCannotDecode);
    return server;
}

// The records of the last listing with the sealed bytes each was opened
// from. Every listing still reads every file (with all its checks); a file
// whose bytes are the same as last time is not unsealed and decoded again.
// Sealing draws a fresh nonce, so any save changes the bytes, and a file
// changed or put in place by other means differs in them too.
struct OpenedServer {
    std::vector<std::uint8_t> sealed;
    Server server;
};
struct OpenedServers {
    std::mutex mutex;
    fs::path folder;
    std::map<std::string, OpenedServer, std::less<>> by_id;
    // Watches the folder since before the last listing that succeeded; while
    // it tells of no change, that listing's servers are the answer without
    // reading the folder again. None: every listing reads.
    std::optional<platform::FolderWatch> watch;
    std::vector<Server> listed;
    // Counts the listings built from the folder; one answered from the watch
    // keeps the count. The worker configuration's text is kept for the
    // listing it was written from.
    std::uint64_t generation = 0;
    std::uint64_t config_generation = 0;
    std::string config_text;
};

OpenedServers& opened_servers() {
    static OpenedServers opened;
    return opened;
}

}  // namespace

Result<Server> load_mcp_settings(const AppHandle& app, std::string_view id) {
    if (!is_valid_server_id(id)) return fail(kInvalidServerId);
    auto folder = mcp_settings_dir(app);
    if (!folder) return std::move(folder).take_error();
    auto sealed = read_sealed_server(*folder, id);
    if (!sealed) return std::move(sealed).take_error();
    return open_server(*sealed);
}

namespace {

// The listing and the generation it belongs to; hold opened.mutex.
Result<std::vector<Server>> list_servers(const AppHandle& app, OpenedServers& opened) {
    // While the watch tells of no change the folder is the real folder it
    // watches (watches() refuses a symbolic link or another folder put in its
    // place), so the checks of mcp_settings_dir would find nothing new.
    if (auto path = mcp_settings_path(app);
        path && opened.watch && opened.folder == *path && opened.watch->watches(*path) && !opened.watch->changed()) {
        return opened.listed;
    }
    auto folder = mcp_settings_dir(app);
    if (!folder) return std::move(folder).take_error();
    if (opened.folder != *folder) {
        opened.by_id.clear();
        opened.watch.reset();
        opened.folder = *folder;
    }
    // A fresh watch before the folder is read: a change made while it is read
    // shows at the next listing.
    opened.watch.reset();
    ++opened.generation;
    std::optional<platform::FolderWatch> watch;
    if (auto started = platform::FolderWatch::start(*folder)) watch = std::move(*started);
    std::error_code error;
    fs::directory_iterator entries(*folder, error);
    if (error) return fail(kCannotList);
    // Only "<id>.bin" names are servers. A temporary file of a failed save has
    // a UUID stem that is itself a valid id; counting it would break every
    // listing until someone removed it by hand.
    std::vector<std::string> ids;
    for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return fail(kCannotList);
        const std::string name = it->path().filename().string();
        if (name.size() <= kServerFileExtension.size() || !name.ends_with(kServerFileExtension)) continue;
        std::string stem = name.substr(0, name.size() - kServerFileExtension.size());
        if (is_valid_server_id(stem)) ids.push_back(std::move(stem));
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.size() > kMaxMcpServers) return fail(kTooManyConfigured);

    // What this listing opened or found unchanged; servers gone from the
    // folder leave the cache with it.
    std::map<std::string, OpenedServer, std::less<>> listed;
    std::vector<Server> servers;
    servers.reserve(ids.size());
    for (auto& id : ids) {
        // A write through another name of the file shows on its own watch.
        if (watch && !watch->watch_file(*folder / (id + std::string(kServerFileExtension)))) watch.reset();
        auto sealed = read_sealed_server(*folder, id);
        if (!sealed) return std::move(sealed).take_error();
        auto known = opened.by_id.find(id);
        if (known == opened.by_id.end() || known->second.sealed != *sealed) {
            auto server = open_server(*sealed);
            if (!server) return std::move(server).take_error();
            servers.push_back(*server);
            listed.emplace(std::move(id), OpenedServer{std::move(*sealed), std::move(*server)});
        } else {
            servers.push_back(known->second.server);
            listed.emplace(std::move(id), std::move(known->second));
        }
    }
    opened.by_id = std::move(listed);
    if (watch) {
        opened.watch = std::move(*watch);
        opened.listed = servers;
    }
    return servers;
}

}  // namespace

Result<std::vector<Server>> list_mcp_servers(const AppHandle& app) {
    OpenedServers& opened = opened_servers();
    std::lock_guard lock(opened.mutex);
    return list_servers(app, opened);
}

Result<Json> save_mcp_server(const AppHandle& app, Server incoming) {
    if (!has_valid_shape(incoming)) return fail(kInvalidConfiguration);
    if (auto transport = check_transport(incoming); !transport) return std::move(transport).take_error();
    if (incoming.token && has_line_break(*incoming.token)) return fail(kInvalidToken);

    if (auto stored = load_mcp_settings(app, incoming.id)) {
        if (!incoming.token) incoming.token = std::move(stored->token);
        if (!incoming.env) incoming.env = std::move(stored->env);
    } else {
        auto listed = list_mcp_servers(app);
        if (!listed) return std::move(listed).take_error();
        if (listed->size() >= kMaxMcpServers) return fail(kAtMostServers);
    }
    if (auto route = check_token_route(incoming); !route) return std::move(route).take_error();

    std::string text;
    try {
        text = server_json(incoming).dump();
    } catch (const OrderedJson::exception&) {
        return fail(kInvalidSettings);
    }
    if (text.size() > kMaxRecordBytes) return fail(kStorageLimit);
    auto sealed = app::protect_secret(bytes_of(text), app::SecretDirection::protect);
    if (!sealed) return std::move(sealed).take_error();

    auto folder = mcp_settings_dir(app);
    if (!folder) return std::move(folder).take_error();
    const fs::path temporary = *folder / (platform::new_uuid_v4() + ".tmp");
    const fs::path target = *folder / (incoming.id + std::string(kServerFileExtension));
    if (auto written = files::write_synced_file(temporary, *sealed, 0600); !written) {
        ::unlink(temporary.c_str());
        return fail(kCannotWrite);
    }
    if (auto replaced = files::replace_file(temporary, target); !replaced) {
        ::unlink(temporary.c_str());
        return fail(kCannotSave);
    }
    return mcp_server_view(incoming);
}

Status delete_mcp_server(const AppHandle& app, std::string_view id) {
    if (!is_valid_server_id(id)) return fail(kInvalidServerId);
    auto folder = mcp_settings_dir(app);
    if (!folder) return std::move(folder).take_error();
    const fs::path file = *folder / (std::string(id) + std::string(kServerFileExtension));
    // unlink refuses folders, so only a server's file can go this way.
    if (::unlink(file.c_str()) != 0) return fail(kCannotRemove);
    return {};
}

namespace {

Json worker_config(const std::vector<Server>& servers) {
    Json list = Json::array();
    for (const auto& server : servers) list.push_back(Json(server_json(server)));
    return Json{{"servers", std::move(list)}};
}

}  // namespace

Result<Json> mcp_worker_config(const AppHandle& app) {
    auto guard = mcp_settings_lock().lock();
    if (!guard) return std::move(guard).take_error();
    auto servers = list_mcp_servers(app);
    if (!servers) return std::move(servers).take_error();
    return worker_config(*servers);
}

Result<std::string> mcp_worker_config_text(const AppHandle& app) {
    auto guard = mcp_settings_lock().lock();
    if (!guard) return std::move(guard).take_error();
    OpenedServers& opened = opened_servers();
    std::lock_guard lock(opened.mutex);
    auto servers = list_servers(app, opened);
    if (!servers) return std::move(servers).take_error();
    // A listing answered from the watch is the one the kept text was written
    // from; any listing read from the folder counts anew (each one when the
    // folder cannot be watched), so a change is always written out.
    if (opened.config_generation != opened.generation || opened.config_text.empty()) {
        std::string text;
        json_write::append(text, worker_config(*servers));
        opened.config_text = std::move(text);
        opened.config_generation = opened.generation;
    }
    return opened.config_text;
}

void register_mcp_commands(app::CommandRegistry& registry) {
    registry.add_record_type("Server", [](const Json& value) -> Status {
        auto server = decode_server(value);
        if (!server) return std::move(server).take_error();
        return {};
    });
    registry.add_body("zantro_mcp_servers", [](const app::CommandArgs&, const AppHandle& app) -> Result<Json> {
        auto guard = mcp_settings_lock().lock();
        if (!guard) return std::move(guard).take_error();
        auto servers = list_mcp_servers(app);
        if (!servers) return std::move(servers).take_error();
        Json views = Json::array();
        for (const auto& server : *servers) views.push_back(mcp_server_view(server));
        return Json{{"servers", std::move(views)}};
    });
    registry.add_body("zantro_mcp_save_server", [](const app::CommandArgs& args, const AppHandle& app) -> Result<Json> {
        auto guard = mcp_settings_lock().lock();
        if (!guard) return std::move(guard).take_error();
        auto server = decode_server(args.json("server"));
        if (!server) return fail(kInvalidConfiguration);
        return save_mcp_server(app, std::move(*server));
    });
    registry.add_body("zantro_mcp_delete_server", [](const app::CommandArgs& args, const AppHandle& app) -> Result<Json> {
        auto guard = mcp_settings_lock().lock();
        if (!guard) return std::move(guard).take_error();
        if (auto removed = delete_mcp_server(app, args.text("id")); !removed) return std::move(removed).take_error();
        return Json(nullptr);
    });
}

}  // namespace zantro::ai_package
