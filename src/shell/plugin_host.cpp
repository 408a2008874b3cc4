/*
 * Answers the page's plug-in calls. handle checks the permission, splits the name into plug-in and
 * command, and passes the call on to the event, dialog, file or updater code. Dialogs and closing
 * the window are posted to the main thread, file and updater work goes to m_io, and the reply
 * travels along with the work. Paths picked in dialogs are kept in m_scope for the file commands
 * and in m_picked for the File Box. Listeners, picks and update state each have their own mutex.
 */
#include "shell/plugin_host.h"

#include "common/base64.h"
#include "config/fs_plugin.h"
#include "config/resolved_permissions.h"
#include "files_box/files_box_transfer.h"
#include "shell/dialogs.h"
#include "shell/main_thread.h"
#include "shell/plugin_args.h"

#include <algorithm>
#include <cctype>

namespace zantro::shell {
namespace {

constexpr std::string_view kWindowLabel = "main";
constexpr std::string_view kNoOffer = "No update has been found to install.";
constexpr std::string_view kNoDownload = "No verified update has been downloaded.";

bool ends_with_ignoring_case(std::string_view text, std::string_view tail) {
    if (tail.size() > text.size()) return false;
    // The size test above keeps the start of the compared range inside text. The casts matter
    // because tolower is undefined for negative char values.
    return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                  std::tolower(static_cast<unsigned char>(b)); });
}

// A save dialog hands back the name as typed. The page writes where the
// dialog answered, so the first filter's extension is added here when the
// name carries none of the filter's extensions, as native dialogs elsewhere do.
std::string with_filter_extension(std::string path, const DialogOptions& options) {
    if (options.filters.empty() || options.filters[0].extensions.empty()) return path;
    const std::vector<std::string>& extensions = options.filters[0].extensions;
    // With extensions zip and tar, "A.ZIP" stays as it is and "backup" becomes "backup.zip". The
    // dot is part of the comparison, so "myzip" becomes "myzip.zip".
    for (const auto& ext : extensions) {
        if (ext == "*" || ends_with_ignoring_case(path, "." + ext)) return path;
    }
    return path + "." + extensions[0];
}

}  // namespace

// The policy set here captures this host, so it may run only while the host is alive.
PluginHost::PluginHost(const config::AppContext& context, bool automation, std::filesystem::path program_folder,
                       PluginHostHooks hooks)
    : m_context(context),
      m_automation(automation),
      m_program_folder(std::move(program_folder)),
      m_hooks(std::move(hooks)),
      m_scope(context.permissions, config::resolve_app_folders()) {
    // The File Box copies in from, and out to, only what the user picked.
    files_box::set_outside_path_policy([this](const std::filesystem::path& path) { return picked_for_files_box(path); });
}

bool PluginHost::page_listens(std::string_view event) {
    std::lock_guard lock(m_listeners_mutex);
    auto it = m_listeners.find(event);
    // An event whose last handler was removed keeps an empty entry, so finding the key is not
    // enough.
    return it != m_listeners.end() && !it->second.empty();
}

void PluginHost::handle(PluginCall call) {
    const std::string_view name = call.name;
    if (Status allowed = config::check_plugin_command(m_context.permissions, name, kWindowLabel, true); !allowed) {
        call.reply.reject(allowed.error());
        return;
    }
    // In "plugin:dialog|open" the bar is at 13, so the plug-in is the 6 characters from 7 and the
    // command is what follows the bar.
    const std::size_t bar = name.find('|');
    const std::string_view plugin = name.substr(7, bar - 7);  // after "plugin:"
    const std::string_view command = name.substr(bar + 1);

    if (plugin == "event") {
        handle_event(call);
    } else if (plugin == "window" && command == "destroy") {
        // The hook is copied into the posted work, which then needs nothing of this object. The
        // reply does not wait for the window to close.
        post_to_main([destroy = m_hooks.destroy_window] { destroy(); });
        call.reply.resolve(nullptr);
    } else if (plugin == "app") {
        call.reply.reply(config::app_plugin_answer(m_context.config, command));
    } else if (plugin == "dialog" && (command == "open" || command == "save" || command == "message")) {
        handle_dialog(std::move(call), command);
    } else if (plugin == "fs" && (command == "read_file" || command == "write_file")) {
        handle_fs(std::move(call), command);
    } else if (plugin == "updater") {
        handle_updater(std::move(call), command);
    } else {
        // A known plug-in with a command not listed for it, such as window with anything but
        // destroy, ends here too.
        call.reply.reject("Command " + call.name + " not found");
    }
}

void PluginHost::handle_event(PluginCall& call) {
    const std::string_view command = std::string_view(call.name).substr(std::string_view("plugin:event|").size());
    auto args = decode_event_args(call.args, command);
    if (!args) return call.reply.reject(args.error());
    // Emit returns before m_listeners_mutex is taken, so the hook may call page_listens, which
    // locks it.
    if (command == "emit") {
        m_hooks.emit(args->event, args->payload);
        return call.reply.resolve(nullptr);
    }
    const bool listen = command == "listen";
    std::lock_guard lock(m_listeners_mutex);
    auto& handlers = m_listeners[args->event];
    // Listening twice with the same id leaves one entry, and one unlisten removes it.
    if (listen) handlers[args->id] = true;
    else handlers.erase(args->id);
    // The page gets its handler id back and passes the same number as eventId to unlisten.
    call.reply.resolve(listen ? nlohmann::json(args->id) : nlohmann::json());
}

void PluginHost::handle_dialog(PluginCall call, std::string_view kind) {
    auto options = decode_dialog_options(call.args, kind);
    if (!options) return call.reply.reject(options.error());
    // Bad options were rejected above, before a dialog could appear. The work becomes a
    // std::function, so everything captured must be copyable; mutable lets the reply be moved on
    // into the dialog's callback.
    post_to_main([this, reply = std::move(call.reply), kind = std::string(kind),
                  options = std::move(*options)]() mutable {
        show_dialog(m_hooks.window(), kind, options, m_automation,
                    [this, reply = std::move(reply), kind, options](nlohmann::json answer) {
                        if (kind == "save" && answer.is_string()) {
                            answer = with_filter_extension(answer.get<std::string>(), options);
                        }
                        // Remembered after the extension is added, so the pick is the very path
                        // the page is told, and before the reply, so a write the page sends on
                        // hearing it finds the path allowed.
                        remember_picked(answer, kind, options);
                        reply.resolve(std::move(answer));
                    });
    });
}

void PluginHost::remember_picked(const nlohmann::json& answer, std::string_view kind, const DialogOptions& options) {
    if (kind == "message") return;
    // Only an open dialog asked for directories yields folder picks, which cover what lies beneath
    // them.
    const bool folder = kind == "open" && options.directory;
    const config::PickedKind picked_kind = folder ? config::PickedKind::FolderRecursive : config::PickedKind::File;
    auto remember = [&](const nlohmann::json& path) {
        if (!path.is_string()) return;
        // "/data/x/../docs" is kept as "/data/docs". picked_for_files_box normalises its path in
        // the same way, so the two can be compared.
        const std::filesystem::path p = std::filesystem::path(path.get<std::string>()).lexically_normal();
        if (!p.is_absolute()) return;
        m_scope.allow_picked(p, picked_kind);
        std::lock_guard lock(m_picked_mutex);
        m_picked.emplace_back(p, picked_kind);
    };
    if (answer.is_array()) {
        for (const auto& path : answer) remember(path);
    } else {
        remember(answer);
    }
}

bool PluginHost::picked_for_files_box(const std::filesystem::path& path) {
    const std::filesystem::path wanted = path.lexically_normal();
    std::lock_guard lock(m_picked_mutex);
    for (const auto& [picked, kind] : m_picked) {
        if (wanted == picked) return true;
        if (kind == config::PickedKind::File) continue;
        // With "/data/docs" picked, "/data/docs/a/b.txt" gives "a/b.txt" and passes, while
        // "/data/docs2" gives "../docs2" and is refused although the text begins alike.
        const auto relative = wanted.lexically_relative(picked);
        if (!relative.empty() && *relative.begin() != ".." && relative != ".") return true;
    }
    return false;
}

void PluginHost::handle_fs(PluginCall call, std::string_view command) {
    // Only the arguments are moved out, so call.reply is still there for the rejection and for the
    // posted work.
    auto args = decode_fs_args(std::move(call.args), command);
    if (!args) return call.reply.reject(args.error());
    m_io.post([this, reply = std::move(call.reply), args = std::move(*args), write = command == "write_file"] {
        if (!write) {
            auto bytes = config::fs_read_file(m_scope, args.path);
            if (!bytes) return reply.reject(bytes.error());
            // With room for the reply's two leading characters, so the page's
            // reply is this same buffer (a bundle's text is tens of megabytes).
            std::string text;
            // Base64 turns each group of 3 bytes, the last one rounded up, into 4 characters: 10
            // bytes need 16, and 18 are reserved.
            text.reserve((bytes->size() + 2) / 3 * 4 + 2);
            base64::encode_append(text, *bytes);
            // Swapping with an empty vector frees the file's bytes now, where clear() would keep
            // the memory until the work ends.
            std::vector<std::uint8_t>().swap(*bytes);
            return reply.resolve(std::move(text));
        }
        // Bad base64 is rejected before the file is touched.
        auto bytes = base64::decode(args.data);
        if (!bytes) return reply.reject(bytes.error());
        if (Status written = config::fs_write_file(m_scope, args.path, *bytes); !written) {
            return reply.reject(written.error());
        }
        reply.resolve(nullptr);
    });
}

void PluginHost::handle_updater(PluginCall call, std::string_view command) {
    m_io.post([this, call = std::move(call), command = std::string(command)] {
        auto settings = config::updater_settings(m_context.config, m_program_folder);
        if (!settings) return call.reply.reject(settings.error());
        if (command == "check") {
            auto offer = config::check_for_update(*settings);
            if (!offer) return call.reply.reject(offer.error());
            std::lock_guard lock(m_updater_mutex);
            // Each successful check replaces the offer, even with none, and drops the downloaded
            // update, which belonged to the offer before. A failed check has returned above and
            // leaves both as they were.
            m_offer = *offer;
            m_verified.reset();
            return call.reply.resolve(*offer ? ReplyValue(config::offer_to_json(**offer)) : ReplyValue());
        }
        // Copied under the lock and used outside it, so m_updater_mutex is not held during the
        // download.
        std::optional<config::UpdateOffer> offer;
        {
            std::lock_guard lock(m_updater_mutex);
            offer = m_offer;
        }
        if (command == "download" || command == "download_and_install") {
            if (!offer) return call.reply.reject(std::string(kNoOffer));
            auto verified = config::download_update(*settings, *offer);
            if (!verified) return call.reply.reject(verified.error());
            // The lock ends with this block. It has to, because download_and_install goes on to
            // lock the same mutex below, and a std::mutex cannot be locked twice by one thread.
            std::lock_guard lock(m_updater_mutex);
            m_verified = std::move(*verified);
            if (command == "download") return call.reply.resolve(nullptr);
        }
        // An install without a download step relies on what an earlier download left in
        // m_verified.
        std::optional<config::VerifiedUpdate> verified;
        {
            std::lock_guard lock(m_updater_mutex);
            verified = m_verified;
        }
        if (!verified) return call.reply.reject(std::string(kNoDownload));
        if (Status installed = config::install_update(*settings, *verified); !installed) {
            return call.reply.reject(installed.error());
        }
        // The reply goes out before the close is posted, while the window has not yet been told to
        // go.
        call.reply.resolve(nullptr);
        // The staged release replaces the program when the window has closed.
        post_to_main([destroy = m_hooks.destroy_window] { destroy(); });
    });
}

}  // namespace zantro::shell
