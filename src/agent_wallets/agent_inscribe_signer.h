// Pays an inscription from an AI Wallet (a ready Xverse agent wallet on
// Bitcoin mainnet): "connect" answers the wallet's payment address, payment
// public key and ordinals address; "sign" signs a prepared commit PSBT after
// the signer script has checked it against the build, the spending limit and
// the real previous outputs. The script (embedded; written beside the wallets
// on every call) runs under Node.js, unlocks the wallet through the wallet
// CLI, derives the keys itself and keeps every reason to itself: a refusal is
// only the one fixed sentence. Holds wallet_service_lock for the whole call;
// callers that hold their own inscription job lock take it first. Blocks up to
// the runtime preparation plus 180 seconds.
#pragma once

#include "common/command_message.h"
#include "common/result.h"
#include "platform/child_process.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace zantro::agent_wallets {

inline constexpr std::string_view kAgentInscribeRunnerScript = "agent-inscribe-runner.cjs";
inline constexpr std::string_view kAgentInscriptionFailed =
    "AI Wallet inscription operation failed. Verify the wallet, payment inputs and prepared costs.";

// The embedded script with `explorer_base` (the block explorer's origin)
// written into it.
std::string agent_inscribe_runner_script(std::string_view explorer_base);

// `request` (sign only): an object with "build" and "maxTotalSats", copied
// into the script's request as they are (null where missing). Answers the
// script's JSON answer unchanged.
Result<nlohmann::json> sign_with_agent_wallet(const AppHandle& app, std::string_view wallet_id,
                                              std::string_view operation,
                                              const std::optional<nlohmann::json>& request = std::nullopt,
                                              const platform::ChildClock& clock = {});

}  // namespace zantro::agent_wallets
