// The generated application configuration: product identity, the single
// window, the build settings, the updater's settings, the package identity,
// the permission manifests and the tables resolved from them for Linux. Built
// once at start-up, on a thread of its own, from compiled-in values; nothing
// is read from a file. Read-only afterwards, from any thread.
#pragma once

#include "app/asset_table.h"
#include "config/permission_manifests.h"
#include "config/resolved_permissions.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zantro::config {

// The window `main`. Every flag keeps the shell's default except dropping
// files onto the view, which is off.
struct WindowConfig {
    std::string label = "main";
    bool create = true;
    std::string url = "index.html";
    std::string title;
    int width = 1440;
    int height = 900;
    int min_width = 1000;
    int min_height = 650;
    std::optional<int> max_width;
    std::optional<int> max_height;
    std::optional<int> x;
    std::optional<int> y;
    bool file_drop_enabled = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool focus = true;
    bool focusable = true;
    bool visible = true;
    bool decorations = true;
    bool shadow = true;
    bool center = false;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool hidden_title = false;
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    bool javascript_disabled = false;
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;  // the release feed
    std::string pubkey;                  // minisign public key, base64 of the key file
    bool signed_versions_required = true;
};

struct SemanticVersion {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    std::string pre_release;  // empty: none
    std::string build;        // empty: none
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    WindowConfig window;
    std::optional<std::string> content_security_policy;  // none is configured
    std::string dev_url;        // the page's development server; the released program never uses it
    std::string frontend_dist;  // the page's build output, embedded at build time
    std::vector<std::string> bundle_icons;
    UpdaterConfig updater;
    // Plug-in name -> settings; one entry, "updater", members in their order.
    nlohmann::ordered_json plugins;
};

struct AppContext {
    AppConfig config;
    const assets::EmbeddedAssetTable* assets = nullptr;
    PackageInfo package;
    Manifests manifests;
    ResolvedPermissions permissions;  // for the window `main`, resolved for Linux
};

// The path of the update feed on its host.
inline constexpr std::string_view kUpdateFeedPath = "/api/zantro-pardune-updates";

// Builds the context; runs on the configuration thread. Throws only on a
// fault of the program itself (the caller turns that into exit status 101).
AppContext build_app_context(const assets::EmbeddedAssetTable& assets);

// Parses "major.minor.patch[-pre][+build]" (no leading zeros). Shared with the
// updater, which compares the feed's version with the running one.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence of two versions (build metadata ignored): <0, 0, >0.
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace zantro::config
