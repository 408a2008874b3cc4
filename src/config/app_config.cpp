#include "config/app_config.h"

#include "config/app_identity.h"

namespace zantro::config {

AppContext build_app_context(const assets::EmbeddedAssetTable& assets) {
    AppContext context;
    AppConfig& c = context.config;
    c.product_name = std::string(kProductName);
    c.version = std::string(kVersion);
    c.identifier = std::string(kIdentifier);
    c.window.title = std::string(kProductName);
    c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                      "icons/icon.ico"};
    context.assets = &assets;
    return context;
}

}  // namespace zantro::config
