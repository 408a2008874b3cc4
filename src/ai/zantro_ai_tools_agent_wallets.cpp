// The agent wallet tools: list the wallets and refresh one wallet's balances.

#include "ai/zantro_ai_tool_catalogue.h"

namespace zantro::ai {
namespace {

// A required string that may not be null. The schema sets no form for the ID; only the description
// tells the model to take it from agent_wallet_list.
constexpr ParamSpec kAgentWalletBalanceParams[] = {
    {.name = "walletId", .kind = ParamKind::string},
};

}  // namespace

// The span points at a static table, so it stays valid after the return. agent_wallet_list sets no
// params, so its schema has empty properties and an empty required list, and the model can only
// send {}.
std::span<const ToolEntry> agent_wallet_tool_entries() {
    static constexpr ToolEntry kEntries[] = {
        {
            .name = "agent_wallet_list",
            .description =
                "List Zantro Agent Wallets with names, exact wallet IDs, public Bitcoin/EVM addresses and setup "
                "status. Wallet creation and recovery backups are user-only in AI Settings > Wallets. There is "
                "no signing, spending, seed export or mnemonic import tool. A created agent wallet does not "
                "imply spending authorization.",
        },
        {
            .name = "agent_wallet_balance",
            .description =
                "Refresh one existing Zantro Agent Wallet's balances (Bitcoin sats or MetaMask per-network EVM "
                "token amounts). Use an exact walletId returned by agent_wallet_list. refreshed false means the "
                "provider failed and any balance is cached. BTC on the Ordinals address is not automatically "
                "spendable. This does not sign, spend or send anything.",
            .params = kAgentWalletBalanceParams,
        },
    };
    return kEntries;
}

}  // namespace zantro::ai
