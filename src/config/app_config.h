// The generated application configuration: product identity, the single
// window, the updater's settings. Built once at start-up, on a thread of its
// own, from compiled-in values; nothing is read from a file.
#pragma once

#include "app/asset_table.h"

#include <string>
#include <vector>

namespace zantro::config {

struct WindowConfig {
    std::string label = "main";
    std::string url = "index.html";
    std::string title;
    int width = 1440;
    int height = 900;
    int min_width = 1000;
    int min_height = 650;
    bool resizable = true;
    bool file_drop_enabled = false;
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;  // the release feed
    std::string pubkey;                  // minisign public key, base64 of the key file
    bool signed_versions_required = true;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    WindowConfig window;
    UpdaterConfig updater;
    std::vector<std::string> bundle_icons;
};

struct AppContext {
    AppConfig config;
    const assets::EmbeddedAssetTable* assets = nullptr;
};

// Builds the context; runs on the configuration thread. Throws only on a
// fault of the program itself (the caller turns that into exit status 101).
AppContext build_app_context(const assets::EmbeddedAssetTable& assets);

}  // namespace zantro::config
