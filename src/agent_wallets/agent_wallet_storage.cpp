/*
 * Finds, reads and replaces the wallet records kept in one folder per wallet under the storage
 * folder. A caller takes the service lock, resolves the storage path, derives a wallet's folder
 * from its ID and then reads or writes the record there; the search walks the storage folder and
 * uses the same reader. Reading ties a record to its folder and to a known provider and network,
 * while writing applies neither check. A record written with a wrong ID or pair is thus refused at
 * the next read.
 */
#include "agent_wallets/agent_wallet_storage.h"

#include "common/atomic_file.h"
#include "platform/clock.h"
#include "platform/data_folders.h"
#include "platform/uuid.h"
#include "platform/whole_file.h"

#include <unistd.h>

namespace zantro::agent_wallets {
namespace {

namespace fs = std::filesystem;

// The comparison is exact, including case. A new provider needs a line here, or reading its
// records fails even though writing them works.
bool is_valid_pair(std::string_view provider, std::string_view network) {
    return (provider == "xverse" && network == "bitcoin-mainnet") ||
           (provider == "phantom" && network == "solana-mainnet") ||
           (provider == "metamask" && network == "ethereum-mainnet");
}

// The entry itself, not what a link points at.
bool exists_unlinked(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return !ec && fs::exists(status) && !fs::is_symlink(status);
}

}  // namespace

Result<WalletServiceGuard> wallet_service_lock() {
    // Orders whole operations on the wallet folders and runtimes; guards no
    // data of its own.
    static PoisonableMutex mutex{std::string(kWalletServiceUnavailable)};
    return mutex.lock();
}

Result<fs::path> resolve_agent_wallet_storage(const AppHandle& app) {
    if (!app.app_data_folder) return make_error("Zantro storage is unavailable.");
    auto data = app.app_data_folder();
    if (!data) return make_error("Zantro storage is unavailable.");
    const fs::path storage = *data / platform::kAgentWalletsFolder;
    std::error_code ec;
    fs::create_directories(storage, ec);
    if (ec) return make_error("Cannot create wallet storage.");
    // Checked after creation because create_directories accepts an existing link to a folder.
    // Links higher up in the path are allowed and are resolved by canonical() below.
    if (!exists_unlinked(storage)) return make_error("Invalid wallet storage directory.");
    fs::path canonical = fs::canonical(storage, ec);
    if (ec) return make_error("Cannot resolve wallet storage.");
    return canonical;
}

Result<fs::path> agent_wallet_dir(const fs::path& storage, std::string_view id) {
    // The ID becomes a path component, so its form is checked before the join; a canonical UUID
    // has no separators or dots and cannot lead out of the storage folder.
    if (!platform::is_canonical_uuid(id)) return make_error("Invalid wallet ID.");
    fs::path dir = storage / std::string(id);
    if (!exists_unlinked(dir)) return make_error("Wallet not found.");
    return dir;
}

Result<AgentWallet> read_agent_wallet_record(const fs::path& wallet_dir) {
    using platform::FileReadFailure;
    auto bytes =
        platform::read_regular_file_classified(wallet_dir / platform::kAgentWalletRecordFile, kMaxWalletRecordBytes);
    if (!bytes) {
        switch (bytes.error().failure) {
            case FileReadFailure::unavailable:
            case FileReadFailure::not_regular:
                return make_error("Wallet record is unavailable; stored vaults are unchanged.");
            case FileReadFailure::too_large:
                return make_error("Invalid wallet record.");
            case FileReadFailure::read_error:
                return make_error("Cannot read wallet record.");
        }
    }
    auto wallet = parse_agent_wallet(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!wallet) return make_error("Cannot decode wallet record; stored vaults are unchanged.");
    // filename() is empty for a path ending in a slash, so such a path would have its record
    // refused.
    if (wallet_dir.filename().string() != wallet->id || !is_valid_pair(wallet->provider, wallet->network)) {
        return make_error("Invalid wallet record.");
    }
    return wallet;
}

Status write_agent_wallet_record(const fs::path& wallet_dir, const AgentWallet& wallet) {
    // The temporary file sits in the wallet's own folder so that the final rename stays within one
    // file system. Its fresh UUID avoids a clash with a leftover file, which the refuse mode would
    // turn into an error.
    const fs::path temporary = wallet_dir / ("wallet-" + platform::new_uuid_v4() + ".tmp");
    const std::string text = serialize_agent_wallet(wallet);
    Status saved =
        files::write_synced_file(temporary, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                 0600, files::ExistingFile::refuse);
    if (!saved) {
        ::unlink(temporary.c_str());
        return make_error("Cannot save wallet record.");
    }
    if (!files::replace_file(temporary, wallet_dir / platform::kAgentWalletRecordFile)) {
        ::unlink(temporary.c_str());
        return make_error("Cannot install wallet record.");
    }
    return {};
}

std::uint64_t current_time_seconds() {
    // The division drops the fraction: 1999 ms gives 1. A clock that gives no value counts as 0.
    auto millis = platform::current_time_millis();
    return millis ? *millis / 1000 : 0;
}

}  // namespace zantro::agent_wallets

namespace zantro::agent_wallets {

// Stops at the first match, so a damaged record listed after it goes unnoticed, while one listed
// before it ends the search with an error even if a later wallet would match.
Result<std::optional<AgentWallet>> find_agent_wallet_record(const std::filesystem::path& storage,
                                                            const std::function<bool(const AgentWallet&)>& match,
                                                            std::string_view unreadable) {
    namespace fs = std::filesystem;
    std::error_code walk;
    fs::directory_iterator it(storage, walk);
    // Opening and advancing the iterator report through the same error code instead of throwing. A
    // failed step ends the loop just as the end of the listing does; the check after the loop
    // tells them apart.
    for (; !walk && it != fs::directory_iterator(); it.increment(walk)) {
        const fs::path dir = it->path();
        std::error_code ec;
        const fs::file_status record = fs::status(dir / platform::kAgentWalletRecordFile, ec);
        if (ec || !fs::is_regular_file(record)) continue;
        // Reached only for entries that hold a record, so a link without one is skipped, not
        // reported.
        const fs::file_status own = fs::symlink_status(dir, ec);
        if (ec || fs::is_symlink(own)) return make_error("Invalid wallet directory.");
        auto wallet = read_agent_wallet_record(dir);
        if (!wallet) return std::move(wallet).take_error();
        if (match(*wallet)) return std::optional<AgentWallet>(std::move(*wallet));
    }
    if (walk) return make_error(std::string(unreadable));
    return std::optional<AgentWallet>();
}

}  // namespace zantro::agent_wallets
