// The record of one agent wallet, whatever runtime serves it: its text form in
// wallet.json (compact, eleven keys in a fixed order, absent values as null)
// and the strict reader of that text. Shared by the Xverse, MetaMask and
// Phantom wallets; the storage rules on top (id equals folder, provider and
// network pairs) live in agent_wallet_storage. Any thread; no state.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zantro::agent_wallets {

struct AgentWallet {
    std::string id;
    std::string name;
    std::string provider;
    std::string network;
    std::uint64_t created_at = 0;
    std::string status;
    std::optional<std::string> payment_address;
    std::optional<std::string> ordinals_address;
    // The last balance read, in the provider's own shape; object members are
    // kept (and written) in ascending key order. Never a JSON null.
    std::optional<nlohmann::json> balance;
    std::optional<std::uint64_t> balance_updated_at;
    std::string notice;

    bool operator==(const AgentWallet&) const = default;
};

// The text of wallet.json and of a command reply.
std::string serialize_agent_wallet(const AgentWallet& wallet);

// The record as a reply value (the same members as the text).
nlohmann::ordered_json agent_wallet_to_json(const AgentWallet& wallet);

// Reads one record: an object (keys in any order, unknown keys skipped, no key
// twice) or an array of exactly eleven values in the record's order. The
// failure's text is the decoder's reason, for logs and tests only.
Result<AgentWallet> parse_agent_wallet(std::string_view text);

}  // namespace zantro::agent_wallets
