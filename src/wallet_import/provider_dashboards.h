// The provider pages the settings link to (API keys, pricing, the plug-in
// catalogue), opened in the user's browser by id. Error texts: "Unsupported
// API provider", "Unable to open API dashboard: <reason>" and the two Chrome
// texts of launch_chrome. Any thread.
#pragma once

#include "common/result.h"

#include <string_view>

namespace zantro::wallet_import {

enum class DashboardOpener { desktop, chrome };

struct ProviderDashboard {
    std::string_view id;
    DashboardOpener opener;
    std::string_view url;
};

// The dashboard of an id (compared byte for byte), or nullptr.
const ProviderDashboard* find_provider_dashboard(std::string_view id);

// Opens the page of `id` with its opener; returns once the opener's process
// exists.
Status open_api_dashboard(std::string_view id);

}  // namespace zantro::wallet_import
