// The agent wallet commands' bodies. Each runs on the blocking pool holding
// wallet_service_lock from its first step to its last; a body that fails by an
// exception answers "Wallet service unavailable." and leaves the lock poisoned.
#pragma once

#include "agent_wallets/agent_wallet_record.h"
#include "app/command_registry.h"
#include "common/command_message.h"

#include <vector>

namespace zantro::agent_wallets {

void register_agent_wallets_commands(app::CommandRegistry& registry);

// Every wallet folder's record, oldest createdAt first (folders with equal
// times in listing order). Errors: the storage texts, "Cannot list wallets.",
// "Invalid wallet directory." (a wallet folder that is a symbolic link), and
// the first record that cannot be read fails the whole list with its text.
Result<std::vector<AgentWallet>> list_agent_wallets_task(const AppHandle& app);

}  // namespace zantro::agent_wallets
