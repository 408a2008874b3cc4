// One Wallet Bridge session: a loopback server on 127.0.0.1 that serves a
// bridge page ("/"), its script ("/bridge.js") and one pending wallet request
// ("/request", token only), opens the page in Chrome with the token in the
// address's fragment, and waits for the page to POST the wallet's answer to
// "/result" (token and Origin checked). The session ends at the first JSON
// result, at its deadline, when its cancel check answers true (seen within one
// 200 ms poll) or when the listening socket fails; refused requests (403, 400
// with empty bodies) never end it. The inscription bridge and the plug-in
// bridge both run sessions through here, each with its own page, script,
// cancel flag and expiry sentence. Blocks the calling thread (a blocking-pool
// thread) for the whole session.
#pragma once

#include "common/result.h"
#include "wallet_import/loopback_bridge.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zantro::inscribe {

inline constexpr std::chrono::seconds kWalletBridgeDeadline{900};
// A wallet request as compact JSON, and a posted result's Content-Length.
inline constexpr std::size_t kMaxWalletRequestBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kMaxWalletResultBytes = 2 * 1024 * 1024;

inline constexpr std::string_view kWalletBridgePolicy =
    "default-src 'none'; script-src 'self'; style-src 'unsafe-inline'; connect-src 'self'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";
inline constexpr std::string_view kJsonType = "application/json";

inline constexpr std::string_view kInvalidWalletRequest = "Invalid wallet request.";
inline constexpr std::string_view kMissingSignFields = "Missing inscription transaction or payment address.";
inline constexpr std::string_view kWalletRequestCancelled = "Wallet request cancelled.";
inline constexpr std::string_view kInvalidWalletResponse = "Invalid wallet response.";
inline constexpr std::string_view kWalletRequestDeclined = "Wallet request declined.";

// A "connect" or "sign" request the bridge may carry: `action` one of the two,
// at most 2 MiB as compact JSON ("Invalid wallet request."); "sign" needs a
// non-empty string `psbt`, an object `signInputs` and a non-empty string
// `paymentAddress` ("Missing inscription transaction or payment address.").
Status check_bridge_wallet_request(const nlohmann::json& request);

struct WalletBridgeSession {
    // Served at /request as compact JSON.
    nlohmann::json request;
    // The page template (filled with fill_bridge_page_template) and the script,
    // served as they are.
    std::string page_template;
    std::string script;
    // Polled between requests and after each slot; true ends the session with
    // "Wallet request cancelled.".
    std::function<bool()> cancelled = [] { return false; };
    // The error when the deadline passes.
    std::string expired_text;
    // Opens the bridge address (launch_chrome unless a test says otherwise);
    // its error ends the session before it waits.
    std::function<Status(const std::string& url)> open_browser;
    wallet_import::SteadyClock clock = [] { return std::chrono::steady_clock::now(); };
    std::chrono::milliseconds deadline = kWalletBridgeDeadline;
};

// Runs one session to its end: the posted result (whose `ok` is true) or the
// error text (the bind or listening failure's system text, the browser's
// error, "Invalid wallet response.", the posted `error`, "Wallet request
// declined.", "Wallet request cancelled." or expired_text). The port refuses
// connections once this returns.
Result<nlohmann::json> run_wallet_bridge_session(const WalletBridgeSession& session);

}  // namespace zantro::inscribe
