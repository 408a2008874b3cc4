// The unlock password of an Xverse agent wallet's vault: made once at wallet
// creation from the system's random source, kept only sealed by
// protect_secret in secret.dpapi (owner-only) beside the wallet record, and
// opened only inside an operation that is about to hand it to the runner on
// its standard input. Never returned, logged, put on a command line or into
// our own environment. Callers hold wallet_service_lock.
#pragma once

#include "common/result.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace zantro::agent_wallets {

// Largest secret.dpapi read; protect_secret itself takes at most 4096 bytes.
inline constexpr std::size_t kMaxUnlockSecretFileBytes = 16'384;

// Two fresh version-4 UUIDs in canonical text, joined: 72 characters.
std::string make_unlock_password();

// Seals the password and writes secret.dpapi in the (new) wallet folder.
// Errors: protect_secret's text unchanged, "Cannot protect wallet unlock
// data." when the file cannot be written.
Status store_wallet_unlock_secret(const std::filesystem::path& wallet_dir, const std::string& password);

// Opens secret.dpapi of a wallet folder. Errors: "Wallet unlock data is
// unavailable." (missing, not a regular file, unreadable), "Invalid wallet
// unlock data." (over 16,384 bytes), protect_secret's texts unchanged, "Cannot
// unlock wallet." (not UTF-8).
Result<std::string> read_wallet_unlock_secret(const std::filesystem::path& wallet_dir);

}  // namespace zantro::agent_wallets
