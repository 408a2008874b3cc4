// The fixed catalog of native services that plug-ins may use, keyed by the
// plug-in's id: its service's base address and endpoint names, its explorer
// prefix and the digests of its trusted Wallet Bridge page and script. The
// catalog is compiled in; base addresses come from the endpoints module (the
// calvane service is the inscription service's origin + "/api/inscribe/"),
// and the wallet digests are those of the inscription bridge's page and
// script as this build embeds them. Any thread.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace zantro::plugins {

inline constexpr std::string_view kNoPluginService = "No native service is registered for this plugin.";
inline constexpr std::string_view kInvalidCatalog = "Invalid plugin service catalog.";

// A copy of the plug-in's entry (an object), or one of the two texts above.
// The catalog is parsed anew on every call.
Result<nlohmann::json> lookup_plugin_service(std::string_view plugin_id);

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// The digests this build bound the catalog to.
std::string_view calvane_wallet_html_sha256();
std::string_view calvane_wallet_script_sha256();

}  // namespace zantro::plugins
