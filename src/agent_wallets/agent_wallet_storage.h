// The agent wallet storage folder (AgentWallets under the application data
// folder), the folder of each wallet in it, and wallet.json: the services every
// agent wallet operation stands on, plus the one process-wide lock that orders
// all agent wallet work. Callers hold wallet_service_lock; these functions take
// no lock themselves. Error texts are fixed sentences without paths or system
// texts: "Zantro storage is unavailable.", "Cannot create wallet storage.",
// "Invalid wallet storage directory.", "Cannot resolve wallet storage.",
// "Invalid wallet ID.", "Wallet not found.", "Wallet record is unavailable;
// stored vaults are unchanged.", "Invalid wallet record.", "Cannot read wallet
// record.", "Cannot decode wallet record; stored vaults are unchanged.",
// "Cannot save wallet record.", "Cannot install wallet record.".
#pragma once

#include "agent_wallets/agent_wallet_record.h"
#include "common/command_message.h"
#include "common/poisonable_mutex.h"
#include "common/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace zantro::agent_wallets {

inline constexpr std::string_view kWalletServiceUnavailable = "Wallet service unavailable.";

// Largest wallet.json accepted; a larger file is refused before it is read.
inline constexpr std::size_t kMaxWalletRecordBytes = 32'768;

using WalletServiceGuard = PoisonableMutex::Guard;

// Waits for the lock. Fails with "Wallet service unavailable." once a holder
// has failed while holding it. Any thread (a blocking-pool thread).
Result<WalletServiceGuard> wallet_service_lock();

// Creates AgentWallets when missing and answers its canonical path. The folder
// entry itself must not be a symbolic link.
Result<std::filesystem::path> resolve_agent_wallet_storage(const AppHandle& app);

// The folder of the wallet `id` (exactly the canonical UUID text). Creates
// nothing; the entry must exist and must not be a symbolic link.
Result<std::filesystem::path> agent_wallet_dir(const std::filesystem::path& storage, std::string_view id);

// Reads wallet.json of a wallet folder and checks it against the folder: its id
// is the folder's name and its provider and network are one of the three
// pairs. Anything but a regular file answers like a missing record.
Result<AgentWallet> read_agent_wallet_record(const std::filesystem::path& wallet_dir);

// Replaces wallet.json whole (a fresh "wallet-<uuid>.tmp" beside it, flushed,
// then renamed over it). The folder must exist; the record is not checked.
Status write_agent_wallet_record(const std::filesystem::path& wallet_dir, const AgentWallet& wallet);

// Whole seconds since the Unix epoch; 0 while the clock reads earlier.
std::uint64_t current_time_seconds();

}  // namespace zantro::agent_wallets

namespace zantro::agent_wallets {

// The first stored record, in listing order, for which `match` is true, or
// none. Folders without a regular wallet.json (links followed) are skipped;
// a wallet folder that is itself a symbolic link fails with "Invalid wallet
// directory.", a record that cannot be read with the reader's text, and a
// listing that fails with `unreadable`. Callers hold wallet_service_lock.
Result<std::optional<AgentWallet>> find_agent_wallet_record(const std::filesystem::path& storage,
                                                            const std::function<bool(const AgentWallet&)>& match,
                                                            std::string_view unreadable);

}  // namespace zantro::agent_wallets
