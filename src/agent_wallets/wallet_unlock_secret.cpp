/*
 * Makes the vault password and moves it to and from its sealed file. Storing and reading both pass
 * through app::protect_secret, in opposite directions, so plain text is never what gets written to
 * disk. Reading also clears its temporary plain-text buffer.
 */
#include "agent_wallets/wallet_unlock_secret.h"

#include "app/protect_secret.h"
#include "common/atomic_file.h"
#include "common/json_write.h"
#include "platform/data_folders.h"
#include "platform/uuid.h"
#include "platform/whole_file.h"

#include <sodium.h>

namespace zantro::agent_wallets {

std::string make_unlock_password() { return platform::new_uuid_v4() + platform::new_uuid_v4(); }

Status store_wallet_unlock_secret(const std::filesystem::path& wallet_dir, const std::string& password) {
    auto sealed =
        app::protect_secret(std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()),
                            app::SecretDirection::protect);
    if (!sealed) return std::move(sealed).take_error();
    // Owner-only, like every secret file, although its content is sealed.
    if (!files::write_synced_file(wallet_dir / platform::kAgentWalletSecretFile, *sealed, 0600)) {
        return make_error("Cannot protect wallet unlock data.");
    }
    return {};
}

Result<std::string> read_wallet_unlock_secret(const std::filesystem::path& wallet_dir) {
    auto sealed = platform::read_regular_file_classified(wallet_dir / platform::kAgentWalletSecretFile,
                                                         kMaxUnlockSecretFileBytes);
    if (!sealed) {
        // Only the size limit has a text of its own; other read failures share the one below.
        if (sealed.error().failure == platform::FileReadFailure::too_large) {
            return make_error("Invalid wallet unlock data.");
        }
        return make_error("Wallet unlock data is unavailable.");
    }
    auto opened = app::protect_secret(*sealed, app::SecretDirection::unprotect);
    if (!opened) return std::move(opened).take_error();
    std::string password(opened->begin(), opened->end());
    // The password now lives in the string, so this second plain copy is wiped before its memory
    // is released. The returned string is the caller's to clear.
    sodium_memzero(opened->data(), opened->size());
    if (!json_write::is_valid_utf8(password)) {
        // On this path no caller receives the string, so it has to be wiped here.
        sodium_memzero(password.data(), password.size());
        return make_error("Cannot unlock wallet.");
    }
    return password;
}

}  // namespace zantro::agent_wallets
