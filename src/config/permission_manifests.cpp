/*
 * Expands compact tables of command names into permission manifests, and states which permissions
 * the main window receives. For each table row, build_manifest first generates an allow and a deny
 * permission per command, then the fs and dialog rows get extra entries that rely on those
 * generated ones. Permissions and sets refer to each other by name only, so a set may be added
 * before its members exist; names are looked up later, when a capability is resolved. The tables
 * are constant and each call builds fresh objects.
 */
#include "config/permission_manifests.h"

#include <array>
#include <span>
#include <string_view>

namespace zantro::config {
namespace {

using Names = std::span<const std::string_view>;

// Command lists of the plug-ins, in identifier order.
constexpr std::array<std::string_view, 16> kAppCommands = {
    "app_hide", "app_show", "bundle_type", "default_window_icon", "exit", "fetch_data_store_identifiers",
    "identifier", "name", "register_listener", "remove_data_store", "remove_listener", "set_app_theme",
    "set_dock_visibility", kShellVersionCommand, "supports_multiple_windows", "version"};
// The array sizes are written by hand. One initialiser too many fails to compile, but one too few
// leaves an empty name at the end, which build_manifest would turn into a permission called
// "allow-". Change the number together with the list.
constexpr std::array<std::string_view, 4> kEventCommands = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::array<std::string_view, 5> kImageCommands = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::array<std::string_view, 22> kMenuCommands = {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
    "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
    "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked",
    "set_enabled", "set_icon", "set_text", "text"};
constexpr std::array<std::string_view, 8> kPathCommands = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"};
constexpr std::array<std::string_view, 1> kResourcesCommands = {"close"};
constexpr std::array<std::string_view, 12> kTrayCommands = {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
    "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"};
constexpr std::array<std::string_view, 18> kWebviewCommands = {
    "clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
    "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
    "set_webview_background_color", "set_webview_focus", "set_webview_position", "set_webview_size",
    "set_webview_zoom", "webview_close", "webview_hide", "webview_position", "webview_show", "webview_size"};
constexpr std::array<std::string_view, 79> kWindowCommands = {
    "activity_name", "available_monitors", "center", "close", "create", "current_monitor",
    "cursor_position", "destroy", "get_all_windows", "hide", "inner_position", "inner_size",
    "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
    "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
    "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point", "outer_position",
    "outer_size", "primary_monitor", "request_user_attention", "scale_factor", "scene_identifier",
    "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count",
    "set_badge_label", "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon",
    "set_cursor_position", "set_cursor_visible", "set_decorations", "set_effects", "set_enabled",
    "set_focus", "set_focusable", "set_fullscreen", "set_fullscreen_on_monitor", "set_icon",
    "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size", "set_minimizable",
    "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow",
    "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme",
    "set_title", "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging",
    "start_resize_dragging", "theme", "title", "toggle_maximize", "unmaximize", "unminimize"};
constexpr std::array<std::string_view, 3> kDialogCommands = {"message", "open", "save"};
constexpr std::array<std::string_view, 27> kFsCommands = {
    "copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read",
    "read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
    "remove", "rename", "seek", "size", "start_accessing_security_scoped_resource", "stat",
    "stop_accessing_security_scoped_resource", "truncate", "unwatch", "watch", "write", "write_file",
    "write_text_file"};
constexpr std::array<std::string_view, 1> kLogCommands = {"log"};
constexpr std::array<std::string_view, 4> kUpdaterCommands = {"check", "download", "download_and_install",
                                                              "install"};

// Default sets, in their order.
constexpr std::array<std::string_view, 9> kRoziDefault = {
    "rozi:path:default", "rozi:event:default", "rozi:window:default", "rozi:webview:default", "rozi:app:default",
    "rozi:image:default", "rozi:resources:default", "rozi:menu:default", "rozi:tray:default"};
// Grants eight of the sixteen app commands; exit, app_show, app_hide and the data store commands
// are among those that need their own entry in a capability. The names must equal the generated
// ones: "allow-shell-version" comes from kShellVersionCommand, so changing that constant means
// changing this entry too.
constexpr std::array<std::string_view, 8> kAppDefault = {
    "allow-version", "allow-name", "allow-shell-version", "allow-identifier", "allow-bundle-type",
    "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"};
constexpr std::array<std::string_view, 4> kEventDefault = {"allow-listen", "allow-unlisten", "allow-emit",
                                                           "allow-emit-to"};
constexpr std::array<std::string_view, 5> kImageDefault = {"allow-new", "allow-from-bytes", "allow-from-path",
                                                           "allow-rgba", "allow-size"};
// Covers all 22 menu commands, so a command added to kMenuCommands stays ungranted by default
// until it is listed here as well.
constexpr std::array<std::string_view, 22> kMenuDefault = {
    "allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove", "allow-remove-at",
    "allow-items", "allow-get", "allow-popup", "allow-create-default", "allow-set-as-app-menu",
    "allow-set-as-window-menu", "allow-text", "allow-set-text", "allow-is-enabled", "allow-set-enabled",
    "allow-set-accelerator", "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked", "allow-set-checked", "allow-set-icon"};
constexpr std::array<std::string_view, 8> kPathDefault = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"};
constexpr std::array<std::string_view, 1> kResourcesDefault = {"allow-close"};
constexpr std::array<std::string_view, 12> kTrayDefault = {
    "allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
    "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
    "allow-set-icon-as-template", "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click"};
// Four of the eighteen webview commands. Creating, closing, moving, resizing or zooming a web view
// needs an explicit permission.
constexpr std::array<std::string_view, 4> kWebviewDefault = {
    "allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"};
// Queries and the maximise toggle only: destroy, close and every setter stay out.
constexpr std::array<std::string_view, 28> kWindowDefault = {
    "allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
    "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized",
    "allow-is-maximized", "allow-is-focused", "allow-is-decorated", "allow-is-resizable",
    "allow-is-maximizable", "allow-is-minimizable", "allow-is-closable", "allow-is-visible",
    "allow-is-enabled", "allow-title", "allow-current-monitor", "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors", "allow-cursor-position", "allow-theme",
    "allow-is-always-on-top", "allow-activity-name", "allow-scene-identifier", "allow-internal-toggle-maximize"};
constexpr std::array<std::string_view, 3> kDialogDefault = {"allow-message", "allow-save", "allow-open"};
// All three members are sets made in add_fs_departures, not permissions generated from commands.
// The last one brings in the deny patterns for the web view's own data.
constexpr std::array<std::string_view, 3> kFsDefault = {"create-app-specific-dirs",
                                                        "read-app-specific-dirs-recursive", "deny-default"};
constexpr std::array<std::string_view, 1> kLogDefault = {"allow-log"};
constexpr std::array<std::string_view, 4> kUpdaterDefault = {"allow-check", "allow-download", "allow-install",
                                                             "allow-download-and-install"};

// A row only views its texts: the spans refer to the constant arrays above, which live for the
// whole program, so nothing here owns or frees memory. An empty command list, as for "rozi",
// yields a manifest that has just a default set.
struct ManifestData {
    std::string_view name;
    Names commands;
    Names default_set;
};

// The order in which the manifests are built.
const std::array<ManifestData, 14> kManifestData = {{
    {"rozi", {}, kRoziDefault},
    {"rozi:app", kAppCommands, kAppDefault},
    {"rozi:event", kEventCommands, kEventDefault},
    {"rozi:image", kImageCommands, kImageDefault},
    {"rozi:menu", kMenuCommands, kMenuDefault},
    {"rozi:path", kPathCommands, kPathDefault},
    {"rozi:resources", kResourcesCommands, kResourcesDefault},
    {"rozi:tray", kTrayCommands, kTrayDefault},
    {"rozi:webview", kWebviewCommands, kWebviewDefault},
    {"rozi:window", kWindowCommands, kWindowDefault},
    {"dialog", kDialogCommands, kDialogDefault},
    {"fs", kFsCommands, kFsDefault},
    {"log", kLogCommands, kLogDefault},
    {"updater", kUpdaterCommands, kUpdaterDefault},
}};

// fs: the command groups that read.
constexpr std::array<std::string_view, 14> kFsReadAll = {
    "read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
    "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch", "unwatch"};
// These read groups hold command names with underscores, because each becomes a single permission
// through allow_only. The write groups further down hold permission identifiers with hyphens,
// because they become sets.
constexpr std::array<std::string_view, 5> kFsReadDirs = {"read_dir", "stat", "lstat", "fstat", "exists"};
constexpr std::array<std::string_view, 11> kFsReadFiles = {
    "read_file", "read", "open", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
    "seek", "stat", "lstat", "fstat", "exists"};
// The only read group that contains "size". A set built on read-all, such as "allow-home-read",
// therefore does not grant that command, whereas "allow-home-meta" does.
constexpr std::array<std::string_view, 6> kFsReadMeta = {"read_dir", "stat", "lstat", "fstat", "exists", "size"};

// fs: base-folder tokens (identifier order) and the five application folders
// that stand for "app".
constexpr std::array<std::string_view, 25> kFsTokens = {
    "app", "appcache", "appconfig", "appdata", "applocaldata", "applog", "audio", "cache", "config",
    "data", "desktop", "document", "download", "exe", "font", "home", "localdata", "log",
    "picture", "public", "resource", "runtime", "temp", "template", "video"};
// Each name equals "$" plus the upper-case form of a token in kFsTokens, so "scope-app" covers the
// same folders as the five single scopes together. The variables stay unexpanded here.
constexpr std::array<std::string_view, 5> kAppFolders = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE",
                                                         "$APPLOG"};

// The web view's own data in the application data folder: WebKitGTK's
// folders on Linux, WebView2's profile folder on Windows.
constexpr std::array<std::string_view, 9> kWebviewDataLinux = {
    "$APPLOCALDATA/CacheStorage/**", "$APPLOCALDATA/cookies",        "$APPLOCALDATA/hsts-storage.sqlite",
    "$APPLOCALDATA/serviceworkers/**", "$APPLOCALDATA/WebKitCache/**", "$APPLOCALDATA/databases/**",
    "$APPLOCALDATA/localstorage/**",  "$APPLOCALDATA/mediakeys/**",  "$APPLOCALDATA/storage/**"};
constexpr std::array<std::string_view, 1> kWebviewDataWindows = {"$APPLOCALDATA/EBWebView/**"};

// "allow-mkdir" has to stay first: the set "write-files" is made from this list by skipping its
// first entry.
constexpr std::array<std::string_view, 10> kFsWriteAll = {
    "allow-mkdir", "allow-create", "allow-copy-file", "allow-remove", "allow-rename",
    "allow-truncate", "allow-ftruncate", "allow-write", "allow-write-file", "allow-write-text-file"};
// Mixes six command permissions with one scope permission. The commands decide what may be called,
// and "scope-app-recursive" supplies the folders.
constexpr std::array<std::string_view, 7> kFsReadAppDirs = {
    "allow-read-dir", "allow-read-file", "allow-read-text-file", "allow-read-text-file-lines",
    "allow-read-text-file-lines-next", "allow-exists", "scope-app-recursive"};

std::vector<std::string> to_strings(Names names) { return {names.begin(), names.end()}; }

// Turns a command into the form used in identifiers: "set_icon_as_template" becomes
// "set-icon-as-template". The default sets spell their members this way, and a difference shows up
// as an unknown permission when the set is expanded.
std::string kebab(std::string_view command) {
    std::string out(command);
    for (char& c : out) {
        if (c == '_') c = '-';
    }
    return out;
}

// Changes ASCII letters only and ignores the locale, so a token such as "appdata" gives "APPDATA"
// on every system.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

nlohmann::json path_entry(std::string pattern) { return nlohmann::json{{"path", std::move(pattern)}}; }

// The identifier is copied before p is moved, since it is needed both as the map key and inside
// the permission. An existing permission with the same identifier is replaced, so the later call
// wins.
void add(Manifest& m, Permission p) {
    std::string id = p.identifier;
    m.permissions.insert_or_assign(std::move(id), std::move(p));
}

// Replaces a set of the same name. The members are not checked here; a wrong name fails only once
// the set is expanded.
void add_set(Manifest& m, std::string id, std::vector<std::string> members) {
    m.sets.insert_or_assign(id, PermissionSet{id, std::move(members)});
}

Permission allow_only(std::string id, Names commands) {
    return Permission{std::move(id), to_strings(commands), {}, std::nullopt, std::nullopt};
}

// Leaves both command lists empty on purpose: the resolver adds a scope to the plug-in's global
// scope only for a permission that names no commands.
Permission scope_allow(std::string id, std::vector<std::string> patterns) {
    PermissionScope scope;
    for (auto& p : patterns) scope.allow.push_back(path_entry(std::move(p)));
    return Permission{std::move(id), {}, {}, std::move(scope), std::nullopt};
}

// Like scope_allow, but the patterns exclude paths and the permission is tied to one platform. On
// another target the resolver passes over it without an error, which lets "deny-default" list the
// Linux and Windows variants side by side.
Permission scope_deny(std::string id, Names patterns, Platform platform) {
    PermissionScope scope;
    for (auto p : patterns) scope.deny.push_back(path_entry(std::string(p)));
    return Permission{std::move(id), {}, {}, std::move(scope), std::vector<Platform>{platform}};
}

// Scope permissions of one base token: "scope-t" (V, V/*), "-index" (V) and
// "-recursive" (V, V/**); "app" repeats each for the five application folders.
void add_fs_token_scopes(Manifest& fs, std::string_view token) {
    std::vector<std::string> bases;
    if (token == "app") {
        bases = to_strings(kAppFolders);
    } else {
        bases.push_back("$" + upper(token));
    }
    std::vector<std::string> children, index, recursive;
    for (const auto& v : bases) {
        children.push_back(v);
        children.push_back(v + "/*");
        index.push_back(v);
        recursive.push_back(v);
        recursive.push_back(v + "/**");
    }
    const std::string t(token);
    add(fs, scope_allow("scope-" + t, std::move(children)));
    add(fs, scope_allow("scope-" + t + "-index", std::move(index)));
    add(fs, scope_allow("scope-" + t + "-recursive", std::move(recursive)));

    // Each token gets six sets that pair a command group with a scope. The plain meta set uses the
    // index scope, the folder itself, while plain read and write use the scope that also includes
    // direct children. "read-meta" and "read-all" are permissions but "write-all" is itself a set,
    // so the write sets expand through one more level.
    add_set(fs, "allow-" + t + "-meta", {"read-meta", "scope-" + t + "-index"});
    add_set(fs, "allow-" + t + "-meta-recursive", {"read-meta", "scope-" + t + "-recursive"});
    add_set(fs, "allow-" + t + "-read", {"read-all", "scope-" + t});
    add_set(fs, "allow-" + t + "-read-recursive", {"read-all", "scope-" + t + "-recursive"});
    add_set(fs, "allow-" + t + "-write", {"write-all", "scope-" + t});
    add_set(fs, "allow-" + t + "-write-recursive", {"write-all", "scope-" + t + "-recursive"});
}

void add_fs_departures(Manifest& fs) {
    // These two lines edit permissions that the command loop in build_manifest has already made.
    // Run earlier, operator[] would create entries with an empty identifier, which the loop would
    // then overwrite. Only the allow side is widened; the matching deny permissions still name a
    // single command.
    fs.permissions["allow-read-text-file-lines"].allow = {"read_text_file_lines", "read_text_file_lines_next"};
    // Granting "allow-write-file" therefore also permits open and write, not just write_file.
    fs.permissions["allow-write-file"].allow = {"write_file", "open", "write"};

    add(fs, allow_only("read-all", kFsReadAll));
    add(fs, allow_only("read-dirs", kFsReadDirs));
    add(fs, allow_only("read-files", kFsReadFiles));
    add(fs, allow_only("read-meta", kFsReadMeta));
    // Has neither commands nor a scope, so "fs:scope" resolves without an error and grants
    // nothing.
    add(fs, Permission{"scope", {}, {}, std::nullopt, std::nullopt});
    for (auto token : kFsTokens) add_fs_token_scopes(fs, token);
    add(fs, scope_deny("deny-webview-data-linux", kWebviewDataLinux, Platform::Linux));
    add(fs, scope_deny("deny-webview-data-windows", kWebviewDataWindows, Platform::Windows));

    add_set(fs, "create-app-specific-dirs", {"allow-mkdir", "scope-app-index"});
    add_set(fs, "read-app-specific-dirs-recursive", to_strings(kFsReadAppDirs));
    add_set(fs, "deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"});
    add_set(fs, "write-all", to_strings(kFsWriteAll));
    // Starts at the second entry and so drops "allow-mkdir": ten members become nine, which write
    // files but do not make folders.
    std::vector<std::string> write_files(kFsWriteAll.begin() + 1, kFsWriteAll.end());
    add_set(fs, "write-files", std::move(write_files));
}

// "ask" and "confirm" are not commands of their own; their permissions act on "message". As a deny
// outweighs an allow, granting "deny-ask" blocks message dialogs as a whole, even beside
// "allow-message".
void add_dialog_departures(Manifest& dialog) {
    for (const char* id : {"ask", "confirm"}) {
        add(dialog, Permission{std::string("allow-") + id, {"message"}, {}, std::nullopt, std::nullopt});
        add(dialog, Permission{std::string("deny-") + id, {}, {"message"}, std::nullopt, std::nullopt});
    }
}

// For the command "read_dir" the loop yields "allow-read-dir" and "deny-read-dir", each naming
// just that command. The fs and dialog additions must follow the loop, because the fs part changes
// permissions made there.
Manifest build_manifest(const ManifestData& data) {
    Manifest m;
    m.name = std::string(data.name);
    m.commands = to_strings(data.commands);
    m.default_set = PermissionSet{"default", to_strings(data.default_set)};
    for (auto command : data.commands) {
        const std::string c(command);
        add(m, Permission{"allow-" + kebab(command), {c}, {}, std::nullopt, std::nullopt});
        add(m, Permission{"deny-" + kebab(command), {}, {c}, std::nullopt, std::nullopt});
    }
    if (m.name == "fs") add_fs_departures(m);
    if (m.name == "dialog") add_dialog_departures(m);
    return m;
}

}  // namespace

Manifests build_manifests() {
    Manifests manifests;
    for (const auto& data : kManifestData) {
        Manifest m = build_manifest(data);
        std::string name = m.name;
        // emplace would keep the first manifest if two rows shared a name, so the names in
        // kManifestData have to stay distinct.
        manifests.emplace(std::move(name), std::move(m));
    }
    return manifests;
}

// "rozi:window:allow-destroy" is listed separately because the window default set leaves it out,
// and "fs:allow-write-file" because the fs default set grants no file writing. No entry names the
// log plug-in, so its command is known but refused. On Linux "fs:default" yields fifteen allow
// patterns, five from the index scope and ten from the recursive one, plus nine deny patterns.
Capability build_capability() {
    return Capability{
        .windows = {"main"},
        .webviews = {},
        .local_origin_only = true,
        .permissions = {"rozi:default", "rozi:window:allow-destroy", "dialog:default", "fs:default",
                        "fs:allow-read-file", "fs:allow-write-file", "updater:default"},
    };
}

}  // namespace zantro::config
