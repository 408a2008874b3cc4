/*
 * Turns a short id into a fixed web page and opens that page, either through the desktop opener or
 * in Chrome. The table is a compile-time constant, so callers pass an id and never a URL, and
 * lookups need no lock. open_api_dashboard looks the id up first and then takes the launch path
 * that the entry names.
 */
#include "wallet_import/provider_dashboards.h"

#include "platform/browser_launch.h"

#include <array>
#include <string>

namespace zantro::wallet_import {
namespace {

// Pages meant for the user's default browser go through the desktop opener;
// the ElevenLabs pages and the plug-in catalogue open in Chrome, where the
// user's wallet and accounts live.
constexpr std::array<ProviderDashboard, 10> kDashboards = {{
    {"tron", DashboardOpener::desktop, "https://tronscan.org/#/myaccount/apiKeys"},
    {"solana", DashboardOpener::desktop, "https://dashboard.helius.dev/"},
    {"openai", DashboardOpener::desktop, "https://platform.openai.com/api-keys"},
    {"claude", DashboardOpener::desktop, "https://console.anthropic.com/settings/keys"},
    {"moralis", DashboardOpener::desktop, "https://admin.moralis.com/"},
    {"phantom", DashboardOpener::desktop, "https://phantom.com/portal"},
    {"ethereum", DashboardOpener::desktop, "https://dashboard.alchemy.com/"},
    {"elevenlabs", DashboardOpener::chrome, "https://elevenlabs.io/app/developers/api-keys"},
    {"elevenlabs-pricing", DashboardOpener::chrome, "https://elevenlabs.io/pricing/api"},
    {"zantro-plugins", DashboardOpener::chrome, "https://vorlix.com/zantro/plugins"},
}};

}  // namespace

// Walks the table in order, so the first of two equal ids would win. The pointer refers to static
// storage and stays valid after the call.
const ProviderDashboard* find_provider_dashboard(std::string_view id) {
    for (const ProviderDashboard& dashboard : kDashboards) {
        if (dashboard.id == id) return &dashboard;
    }
    return nullptr;
}

Status open_api_dashboard(std::string_view id) {
    const ProviderDashboard* dashboard = find_provider_dashboard(id);
    if (!dashboard) return make_error("Unsupported API provider");
    // The launcher's own status goes back unchanged here, while the desktop path below puts a
    // prefix before the reason.
    if (dashboard->opener == DashboardOpener::chrome) return platform::launch_chrome(dashboard->url);
    Status opened = platform::open_with_desktop_opener(dashboard->url);
    if (!opened) return make_error("Unable to open API dashboard: " + opened.error());
    return {};
}

}  // namespace zantro::wallet_import
