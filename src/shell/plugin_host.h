// The shell's own plug-ins as the page calls them ("plugin:<name>|<command>"):
// event (listen, unlisten, emit), window (destroy), app (version, name,
// identifier, shell_version), dialog (open, save, message), fs (read_file,
// write_file) and updater (check, download, install, download_and_install).
// Every call passes the permission check of the resolved tables first
// ("Command <name> not allowed by ACL", "Command <name> not found"); file
// paths then pass the live file-system scope ("forbidden path: <path>").
// Paths the user picks in a dialog join the scope for this run, and are the
// only outside paths the File Box may import from or export to.
#pragma once

#include "common/command_message.h"
#include "config/app_config.h"
#include "config/fs_scope.h"
#include "config/updater.h"
#include "shell/plugin_args.h"
#include "shell/serial_queue.h"
#include "shell/shell.h"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GtkWindow GtkWindow;

namespace zantro::shell {

struct PluginHostHooks {
    // Any thread.
    std::function<void(std::string_view event, const nlohmann::json& payload)> emit;
    // Main thread.
    std::function<void()> destroy_window;
    std::function<GtkWindow*()> window;
};

class PluginHost {
public:
    PluginHost(const config::AppContext& context, bool automation, std::filesystem::path program_folder,
               PluginHostHooks hooks);

    // IPC thread. Answers through the call's reply channel, now or later.
    void handle(PluginCall call);

    // Any thread: whether the page has a listener for the event.
    bool page_listens(std::string_view event);

private:
    void handle_event(PluginCall& call);
    void handle_dialog(PluginCall call, std::string_view kind);
    void handle_fs(PluginCall call, std::string_view command);
    void handle_updater(PluginCall call, std::string_view command);
    void remember_picked(const nlohmann::json& answer, std::string_view kind, const DialogOptions& options);
    bool picked_for_files_box(const std::filesystem::path& path);

    const config::AppContext& m_context;
    const bool m_automation;
    const std::filesystem::path m_program_folder;
    PluginHostHooks m_hooks;
    config::FsScope m_scope;

    std::mutex m_listeners_mutex;  // guards m_listeners
    std::map<std::string, std::map<std::int64_t, bool>, std::less<>> m_listeners;

    std::mutex m_picked_mutex;  // guards m_picked (this run's dialog answers)
    std::vector<std::pair<std::filesystem::path, config::PickedKind>> m_picked;

    std::mutex m_updater_mutex;  // guards the offer and the verified release between calls
    std::optional<config::UpdateOffer> m_offer;
    std::optional<config::VerifiedUpdate> m_verified;

    SerialQueue m_io{"zantro-shell-io"};  // blocking file and network work
};

}  // namespace zantro::shell
