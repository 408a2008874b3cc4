// zantro_inscribe_wallet: one command for the inscription wallet actions.
// "connect" and "sign" run a Wallet Bridge session in the user's Chrome (one
// at a time in the process, guarded by an atomic session flag; the cancel
// flag of zantro_inscribe_cancel_wallet ends it within one poll);
// "agent-connect" and "agent-sign" go to the AI Wallet job records;
// "file-box-files" loads File Box files as inscription sources. Also the
// explorer command. Runs on a blocking-pool thread; a bridge session blocks
// it for up to 900 seconds while other commands go on.
#pragma once

#include "common/command_message.h"
#include "common/result.h"
#include "wallet_import/loopback_bridge.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace zantro::inscribe {

inline constexpr std::string_view kSessionAlreadyOpen = "An inscription Wallet Bridge session is already open.";
inline constexpr std::string_view kInscribeSessionExpired =
    "Wallet Bridge session expired. Retry from the Inscribe Tool.";

// What tests replace: how the bridge address is opened and the clock.
struct InscribeWalletOptions {
    std::function<Status(const std::string& url)> open_browser;  // launch_chrome when empty
    wallet_import::SteadyClock clock = [] { return std::chrono::steady_clock::now(); };
};

Result<nlohmann::json> inscribe_wallet(const AppHandle& app, const nlohmann::json& request,
                                       const InscribeWalletOptions& options = {});

// Whether an inscription Wallet Bridge session is open now.
bool inscribe_bridge_session_open();

// zantro_inscribe_explorer: opens the explorer's page of a 64-hex transaction
// id in Chrome. "Invalid Bitcoin transaction ID." or launch_chrome's text.
Status open_inscribe_explorer(std::string_view txid,
                              const std::function<Status(const std::string& url)>& open_browser = {});

}  // namespace zantro::inscribe
