// The native services of a plug-in panel, each checked against the plug-in's
// catalog entry first: requests to its own web service (the inscription
// proxy's rules with the plug-in's sentences and no AI Wallet hand-off), one
// Wallet Bridge session at a time in the user's Chrome served from the
// plug-in's own trusted wallet page and script, its cancel (one panel session
// at a time, closed panels never open a session again) and the explorer link.
// The plug-in bridge keeps its own flags, apart from the inscription bridge,
// so one session of each can run at once. Request and wallet bodies block
// (they run on the blocking pool); a wallet session for up to 900 seconds.
#pragma once

#include "common/result.h"
#include "wallet_import/loopback_bridge.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zantro::plugins {

inline constexpr std::size_t kMaxWalletPageBytes = 64 * 1024;
inline constexpr std::size_t kMaxWalletScriptBytes = 512 * 1024;
inline constexpr std::size_t kMaxClosedPanelSessions = 128;

inline constexpr std::string_view kUntrustedWalletAssets = "The plugin Wallet Bridge assets are not a trusted release.";
inline constexpr std::string_view kInvalidPanelSession = "Invalid plugin panel session.";
inline constexpr std::string_view kPanelClosed = "The plugin panel was closed.";
inline constexpr std::string_view kPluginSessionOpen = "A plugin Wallet Bridge session is already open.";
inline constexpr std::string_view kBridgeBusy = "Wallet Bridge session is busy.";
inline constexpr std::string_view kPluginSessionExpired = "Wallet Bridge session expired. Retry from the plugin.";

struct PluginRequestArgs {
    std::string plugin_id;
    std::string endpoint;
    std::string body;
    std::string content_type;
};

// zantro_plugin_request: {status, data} of the plug-in's service for every
// status with a JSON answer, or one error text.
Result<nlohmann::json> plugin_request(const PluginRequestArgs& args,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(90));

struct PluginWalletArgs {
    std::string plugin_id;
    std::string session_id;
    nlohmann::json request;
    std::string html;
    std::string script;
};

// What tests replace: the opener of the bridge address, the clock and the
// deadline, and a hook that runs once the session is claimed and before the
// server binds.
struct PluginWalletOptions {
    std::function<Status(const std::string& url)> open_browser;  // launch_chrome when empty
    wallet_import::SteadyClock clock = [] { return std::chrono::steady_clock::now(); };
    std::chrono::milliseconds deadline = std::chrono::seconds(900);
    std::function<void()> before_bind;
};

// zantro_plugin_wallet: the posted wallet result, or one error text.
Result<nlohmann::json> plugin_wallet(const PluginWalletArgs& args, const PluginWalletOptions& options = {});

// zantro_plugin_cancel_wallet: records a closing panel session and cancels
// the open session when it is this panel's.
Status plugin_cancel_wallet(std::string_view plugin_id, std::string_view session_id, bool close_session);

// zantro_plugin_explorer: opens the entry's explorer page of a 64-hex id.
Status plugin_explorer(std::string_view plugin_id, std::string_view txid,
                       const std::function<Status(const std::string& url)>& open_browser = {});

// Whether a plug-in Wallet Bridge session is open now.
bool plugin_bridge_session_open();

}  // namespace zantro::plugins
