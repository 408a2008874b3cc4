#include "shell/page_assets.h"

namespace zantro::shell {

std::optional<assets::Asset> page_asset(std::string_view request_path, AutomationAssets hooks) {
    if (hooks == AutomationAssets::Served) {
        // The hooks' table holds no index.html, so only its own files match.
        if (auto asset = assets::lookup_asset(assets::web_automation_asset_table(), request_path)) return asset;
    }
    return assets::lookup_asset(assets::web_asset_table(), request_path);
}

}  // namespace zantro::shell
