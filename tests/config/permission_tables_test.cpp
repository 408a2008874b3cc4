/*
 * Holds the permission tables and their resolution against hand-written expectations. The
 * manifests from build_manifests define permissions and sets per plug-in, build_capability names
 * the ones the application uses, and resolve_capability turns the two into allowed command keys
 * and a global scope for one platform. The first tests inspect the manifests, the middle ones the
 * resolved result, and the last ones what check_plugin_command answers from it. A command added to
 * the capability must be entered in the expected lists and counts here too.
 */
#include "config/permission_manifests.h"
#include "config/resolved_permissions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zantro::config {
namespace {

// Takes the path patterns out of scope entries, keeping their order and duplicates. Each entry
// must be an object with path as its only key; a missing path makes at throw and fails the test.
std::vector<std::string> paths(const std::vector<nlohmann::json>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        EXPECT_EQ(e.size(), 1u);
        out.push_back(e.at("path").get<std::string>());
    }
    return out;
}

ResolvedPermissions resolve_for(Platform platform) {
    auto resolved = resolve_capability(build_manifests(), build_capability(), platform);
    // ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
    // the function goes on to value().
    EXPECT_TRUE(resolved) << resolved.error();
    return std::move(resolved.value());
}

TEST(ZantroPermissionManifests, CountsPerManifest) {
    const Manifests manifests = build_manifests();
    // Where a manifest follows the generated rule, each command counts twice, once as allow and
    // once as deny: rozi:event has four commands and therefore 8 permissions. The counts add up to
    // the 486 checked at the end.
    const std::map<std::string, std::size_t> expected = {
        {"rozi", 0},       {"rozi:app", 32},   {"rozi:event", 8},   {"rozi:image", 10}, {"rozi:menu", 44},
        {"rozi:path", 16}, {"rozi:resources", 2}, {"rozi:tray", 24}, {"rozi:webview", 36}, {"rozi:window", 158},
        {"dialog", 10},    {"fs", 136},        {"log", 2},          {"updater", 8}};
    // Together with the at() lookup for each expected name, the equal size shows that the
    // manifests have exactly these names and no others.
    ASSERT_EQ(manifests.size(), 14u);
    std::size_t permissions = 0, sets = 0;
    for (const auto& [name, count] : expected) {
        const auto& m = manifests.at(name);
        EXPECT_EQ(m.permissions.size(), count) << name;
        ASSERT_TRUE(m.default_set) << name;
        EXPECT_EQ(m.default_set->identifier, "default");
        for (const auto& [id, p] : m.permissions) {
            // The map key repeats the permission's own identifier, and the two must not drift
            // apart.
            EXPECT_EQ(id, p.identifier);
            // A permission either carries scope entries or names commands, but not both.
            EXPECT_FALSE(p.scope && (!p.allow.empty() || !p.deny.empty())) << id;
        }
        permissions += m.permissions.size();
        sets += m.sets.size();
        // Sets occur in the fs manifest only, so the 155 counted below all belong to it.
        if (name != "fs") {
            EXPECT_TRUE(m.sets.empty()) << name;
        }
    }
    EXPECT_EQ(permissions, 486u);
    EXPECT_EQ(sets, 155u);
}

TEST(ZantroPermissionManifests, GeneratedRuleAndItsDepartures) {
    const Manifests manifests = build_manifests();
    // The generated rule gives each command an allow and a deny permission. The identifier is
    // written with dashes and the command with underscores, so allow-emit-to grants emit_to, and
    // each side leaves the other's list empty.
    const auto& event = manifests.at("rozi:event").permissions;
    std::vector<std::string> ids;
    for (const auto& [id, p] : event) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"allow-emit", "allow-emit-to", "allow-listen", "allow-unlisten",
                                             "deny-emit", "deny-emit-to", "deny-listen", "deny-unlisten"}));
    EXPECT_EQ(event.at("allow-emit-to").allow, std::vector<std::string>{"emit_to"});
    EXPECT_TRUE(event.at("allow-emit-to").deny.empty());
    EXPECT_EQ(event.at("deny-emit-to").deny, std::vector<std::string>{"emit_to"});
    EXPECT_TRUE(event.at("deny-emit-to").allow.empty());

    const auto& fs = manifests.at("fs");
    // Departure from the rule: the allow side brings in the commands needed to open and write the
    // file piece by piece, but the deny side blocks write_file alone. Denying it therefore leaves
    // open and write as they were.
    EXPECT_EQ(fs.permissions.at("allow-write-file").allow,
              (std::vector<std::string>{"write_file", "open", "write"}));
    EXPECT_EQ(fs.permissions.at("deny-write-file").deny, std::vector<std::string>{"write_file"});
    EXPECT_EQ(fs.permissions.at("allow-read-text-file-lines").allow,
              (std::vector<std::string>{"read_text_file_lines", "read_text_file_lines_next"}));
    // Permissions without an allow- or deny- prefix bundle several commands under one name.
    EXPECT_EQ(fs.permissions.at("read-meta").allow,
              (std::vector<std::string>{"read_dir", "stat", "lstat", "fstat", "exists", "size"}));
    // This permission exists by name but carries no entries, so selecting it adds no path.
    EXPECT_FALSE(fs.permissions.at("scope").scope);

    EXPECT_EQ(paths(fs.permissions.at("scope-exe").scope->allow), (std::vector<std::string>{"$EXE", "$EXE/*"}));
    EXPECT_EQ(paths(fs.permissions.at("scope-localdata-recursive").scope->allow),
              (std::vector<std::string>{"$LOCALDATA", "$LOCALDATA/**"}));
    // Five application folders with two patterns each, in a fixed order that the resolved scope
    // keeps.
    EXPECT_EQ(paths(fs.permissions.at("scope-app").scope->allow),
              (std::vector<std::string>{"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA",
                                        "$APPLOCALDATA/*", "$APPCACHE", "$APPCACHE/*", "$APPLOG", "$APPLOG/*"}));
    // The platform list is what makes the resolver drop these entries elsewhere; without one, they
    // would apply on each platform.
    const auto& linux_deny = fs.permissions.at("deny-webview-data-linux");
    ASSERT_TRUE(linux_deny.platforms);
    EXPECT_EQ(*linux_deny.platforms, std::vector<Platform>{Platform::Linux});
    EXPECT_EQ(linux_deny.scope->deny.size(), 9u);

    // A set joins a bundle of commands with a scope, so that one name grants both what may be done
    // and where.
    EXPECT_EQ(fs.sets.at("allow-appdata-read-recursive").permissions,
              (std::vector<std::string>{"read-all", "scope-appdata-recursive"}));
    EXPECT_EQ(fs.sets.at("allow-temp-meta").permissions, (std::vector<std::string>{"read-meta", "scope-temp-index"}));
    EXPECT_EQ(fs.sets.at("write-files").permissions.size(), 9u);
    EXPECT_EQ(fs.sets.at("write-files").permissions.front(), "allow-create");

    const auto& dialog = manifests.at("dialog").permissions;
    // confirm and ask have no commands of their own and both map to message, so denying ask blocks
    // the command that confirm relies on as well.
    EXPECT_EQ(dialog.at("allow-confirm").allow, std::vector<std::string>{"message"});
    EXPECT_EQ(dialog.at("deny-ask").deny, std::vector<std::string>{"message"});

    // The rozi manifest defines nothing itself; its default set only refers to nine permissions.
    EXPECT_TRUE(manifests.at("rozi").permissions.empty());
    EXPECT_EQ(manifests.at("rozi").default_set->permissions.size(), 9u);
}

// The allowed keys of the window `main`, by plug-in.
const std::map<std::string, std::vector<std::string>> kAllowed = {
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
             "supports_multiple_windows", "version"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs", {"exists", "mkdir", "open", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
            "read_text_file_lines_next", "write", "write_file"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
              "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
              "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
              "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
              "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name", "available_monitors", "current_monitor", "cursor_position", "destroy",
                "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
                "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable",
                "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
                "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor",
                "scene_identifier", "theme", "title"}},
};

TEST(ZantroResolvedPermissions, AllowedKeysAndGrantsEqualTheTables) {
    const ResolvedPermissions r = resolve_for(Platform::Linux);
    std::vector<std::string> expected;
    for (const auto& [plugin, commands] : kAllowed) {
        // Builds the keys in the form the resolver uses, for example plugin:window|destroy.
        for (const auto& c : commands) expected.push_back("plugin:" + plugin + "|" + c);
    }
    // Sorted to match the key order in which r.allowed is walked, so the layout of the table above
    // does not matter.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> actual;
    for (const auto& [key, grants] : r.allowed) {
        actual.push_back(key);
        // These two commands are granted twice, and the resolver keeps both grants instead of
        // merging them. All other keys have a single grant.
        const bool twice = key == "plugin:fs|read_file" || key == "plugin:fs|read_text_file_lines_next";
        EXPECT_EQ(grants.size(), twice ? 2u : 1u) << key;
        for (const auto& g : grants) {
            // Each grant is bound to the window main and to local content. An empty list of
            // webviews adds no further binding, and the paths are limited by the global scope, not
            // per command.
            EXPECT_EQ(g.windows, std::vector<std::string>{"main"});
            EXPECT_TRUE(g.webviews.empty());
            EXPECT_TRUE(g.local_origin);
            EXPECT_FALSE(g.command_scope);
        }
    }
    EXPECT_EQ(actual.size(), 110u);
    EXPECT_EQ(actual, expected);
    // The capability selects no deny permission, so a refusal for the application's own window
    // comes from a missing grant and not from a denial.
    EXPECT_TRUE(r.denied.empty());
    EXPECT_TRUE(r.command_scopes.empty());
}

TEST(ZantroResolvedPermissions, GlobalFsScopeResolvedForLinuxAndWindows) {
    const std::vector<std::string> allow = {
        "$APPCONFIG", "$APPDATA",   "$APPLOCALDATA", "$APPCACHE",      "$APPLOG",   "$APPCONFIG",
        "$APPCONFIG/**", "$APPDATA", "$APPDATA/**",  "$APPLOCALDATA",  "$APPLOCALDATA/**", "$APPCACHE",
        "$APPCACHE/**", "$APPLOG",  "$APPLOG/**"};

    const ResolvedPermissions on_linux = resolve_for(Platform::Linux);
    // Only fs contributes global scope entries, so no other plug-in may appear.
    ASSERT_EQ(on_linux.global_scopes.size(), 1u);
    const auto& linux_fs = on_linux.global_scopes.at("fs");
    EXPECT_EQ(paths(linux_fs.allow), allow);
    EXPECT_EQ(paths(linux_fs.deny),
              (std::vector<std::string>{"$APPLOCALDATA/CacheStorage/**", "$APPLOCALDATA/cookies",
                                        "$APPLOCALDATA/hsts-storage.sqlite", "$APPLOCALDATA/serviceworkers/**",
                                        "$APPLOCALDATA/WebKitCache/**", "$APPLOCALDATA/databases/**",
                                        "$APPLOCALDATA/localstorage/**", "$APPLOCALDATA/mediakeys/**",
                                        "$APPLOCALDATA/storage/**"}));

    const ResolvedPermissions on_windows = resolve_for(Platform::Windows);
    EXPECT_EQ(paths(on_windows.global_scopes.at("fs").allow), allow);
    // The allow list is the same on both platforms. Only the denied web view data differs: nine
    // entries on Linux, one folder on Windows.
    EXPECT_EQ(paths(on_windows.global_scopes.at("fs").deny), std::vector<std::string>{"$APPLOCALDATA/EBWebView/**"});
    // The platform changes the scope but not the set of commands.
    EXPECT_EQ(on_windows.allowed.size(), 110u);
}

TEST(ZantroResolvedPermissions, UnknownPermissionIsAFaultOfTheTables) {
    Capability capability = build_capability();
    // The name has a valid prefix but no matching permission or set. Resolution fails as a whole,
    // so a typing error in the capability cannot silently drop a grant.
    capability.permissions.push_back("fs:allow-everything");
    EXPECT_EQ(resolve_capability(build_manifests(), capability, Platform::Linux).error(),
              "unknown permission: fs:allow-everything");
}

TEST(ZantroResolvedPermissions, CheckOfPluginCalls) {
    const ResolvedPermissions r = resolve_for(Platform::Linux);
    struct Case {
        const char* name;
        const char* window;
        bool local;
        const char* error;  // nullptr: allowed
    };
    // Two messages are told apart. "not allowed by ACL" means the command is known to a manifest
    // but this caller has no grant for it, as with fs|remove, the window other, or content that is
    // not local. "not found" means that the plug-in or command is unknown, or that the name has
    // the wrong form, such as a missing | or the rozi: prefix that belongs to manifest names only.
    const Case cases[] = {
        {"plugin:window|destroy", "main", true, nullptr},
        {"plugin:window|close", "main", true, "Command plugin:window|close not allowed by ACL"},
        {"plugin:window|set_title", "main", true, "Command plugin:window|set_title not allowed by ACL"},
        {"plugin:fs|write_file", "main", true, nullptr},
        {"plugin:fs|read_file", "main", true, nullptr},
        {"plugin:fs|write_text_file", "main", true, "Command plugin:fs|write_text_file not allowed by ACL"},
        {"plugin:fs|remove", "main", true, "Command plugin:fs|remove not allowed by ACL"},
        {"plugin:webview|create_webview_window", "main", true,
         "Command plugin:webview|create_webview_window not allowed by ACL"},
        {"plugin:app|exit", "main", true, "Command plugin:app|exit not allowed by ACL"},
        {"plugin:app|version", "main", true, nullptr},
        {"plugin:log|log", "main", true, "Command plugin:log|log not allowed by ACL"},
        {"plugin:updater|download_and_install", "main", true, nullptr},
        {"plugin:dialog|open", "main", true, nullptr},
        {"plugin:dialog|open", "other", true, "Command plugin:dialog|open not allowed by ACL"},
        {"plugin:dialog|open", "main", false, "Command plugin:dialog|open not allowed by ACL"},
        {"plugin:fs|delete_everything", "main", true, "Command plugin:fs|delete_everything not found"},
        {"plugin:nothing|open", "main", true, "Command plugin:nothing|open not found"},
        {"plugin:fs", "main", true, "Command plugin:fs not found"},
        {"plugin:rozi:window|destroy", "main", true, "Command plugin:rozi:window|destroy not found"},
    };
    for (const auto& c : cases) {
        const Status s = check_plugin_command(r, c.name, c.window, c.local);
        if (c.error) {
            EXPECT_EQ(s.error(), c.error) << c.name;
        } else {
            // The message after << is evaluated only when the expectation fails, so error() is not
            // called on a success.
            EXPECT_TRUE(s) << c.name << ": " << s.error();
        }
    }
}

TEST(ZantroResolvedPermissions, DenyGrantOutweighsAllow) {
    Capability capability = build_capability();
    // The allowing permission stays in the capability, so write_file now has both a grant and a
    // denial, and the denial must win whatever the order in the list.
    capability.permissions.push_back("fs:deny-write-file");
    auto r = resolve_capability(build_manifests(), capability, Platform::Linux);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(check_plugin_command(*r, "plugin:fs|write_file", "main", true).error(),
              "Command plugin:fs|write_file not allowed by ACL");
    // The denial names write_file alone, so write, granted by the same allow permission, still
    // passes.
    EXPECT_TRUE(check_plugin_command(*r, "plugin:fs|write", "main", true));
}

}  // namespace
}  // namespace zantro::config
