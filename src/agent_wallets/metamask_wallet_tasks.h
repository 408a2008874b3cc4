// The MetaMask agent wallet commands' tasks: sign-in state, the sign-in page,
// the CLI token hand-over, the account's set-up in guard mode and connecting
// one of the account's server wallets as an agent wallet. Each task holds
// wallet_service_lock from its first step to its last.
#pragma once

#include "agent_wallets/agent_wallet_record.h"
#include "agent_wallets/metamask_runtime.h"
#include "common/command_message.h"
#include "common/result.h"

#include <string_view>

namespace zantro::agent_wallets {

// At most 24,000 bytes, a colon, no Unicode white space.
bool metamask_token_accepted(std::string_view token);

Result<MetaMaskStatus> metamask_status_task(const AppHandle& app);
Status metamask_login_url_task(const AppHandle& app);
Result<MetaMaskStatus> metamask_login_task(const AppHandle& app, std::string_view token);
Result<MetaMaskStatus> metamask_initialize_task(const AppHandle& app);
Result<AgentWallet> metamask_attach_task(const AppHandle& app, std::string_view address);

}  // namespace zantro::agent_wallets
