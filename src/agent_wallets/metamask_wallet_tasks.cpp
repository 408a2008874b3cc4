/*
 * Runs each MetaMask command as one closure under the wallet service lock, with the storage folder
 * already resolved. The closures reach the CLI through the runtime's adapter calls. Sign-in and
 * initialization run their operation and then read the status again, so the caller gets the state
 * the CLI reports and not an assumed one. Attaching starts from a freshly read wallet list, reuses
 * a matching record if there is one, and otherwise writes a new record into a folder named after
 * its id.
 */
#include "agent_wallets/metamask_wallet_tasks.h"

#include "agent_wallets/agent_wallet_storage.h"
#include "agent_wallets/xverse_wallet_operations.h"
#include "platform/uuid.h"

#include <algorithm>
#include <cctype>

namespace zantro::agent_wallets {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::size_t kMaxTokenBytes = 24'000;

// Ignores letter case because the checksum spelling of an Ethereum address mixes it: "0xAb" equals
// "0xaB". The casts matter, since tolower is undefined for a negative char.
bool same_address(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The lock and the storage folder that every task starts with.
template <typename Body>
auto with_storage(const AppHandle& app, Body&& body) -> decltype(body(fs::path())) {
    // A local of this function, so the lock is held until the body has returned its result. The
    // body's own return type decides whether an error leaves here as a Status or a Result.
    auto lock = wallet_service_lock();
    if (!lock) return make_error(lock.error());
    auto storage = resolve_agent_wallet_storage(app);
    if (!storage) return make_error(storage.error());
    return body(*storage);
}

}  // namespace

// Tests only the shape: "a:b" passes, "ab" and "a: b" do not. Whether the token is valid is left
// to the login operation.
bool metamask_token_accepted(std::string_view token) {
    return !token.empty() && token.size() <= kMaxTokenBytes && token.find(':') != std::string_view::npos &&
           !has_unicode_space(token);
}

Result<MetaMaskStatus> metamask_status_task(const AppHandle& app) {
    return with_storage(app, [](const fs::path& storage) { return read_metamask_status(storage); });
}

Status metamask_login_url_task(const AppHandle& app) {
    return with_storage(app, [](const fs::path& storage) -> Status {
        auto answer = prepare_metamask_runtime(storage, "loginUrl", json::object());
        if (!answer) return std::move(answer).take_error();
        // A null answer, which is what arrives when the CLI sent no data, must not be
        // dereferenced; it ends in the error below.
        const auto url = answer->is_object() ? answer->find("loginUrl") : answer->end();
        if (!answer->is_object() || url == answer->end() || !url->is_string()) {
            return make_error("MetaMask sign-in URL unavailable.");
        }
        const std::string text = url->get<std::string>();
        // The address comes from the CLI's output, so it has to pass the rule before the desktop
        // opener gets it.
        if (Status allowed = check_metamask_login_url(text); !allowed) return allowed;
        return open_metamask_login(text);
    });
}

Result<MetaMaskStatus> metamask_login_task(const AppHandle& app, std::string_view token) {
    return with_storage(app, [&](const fs::path& storage) -> Result<MetaMaskStatus> {
        // Tested before the runtime is prepared, so a bad paste costs no install and no child run.
        if (!metamask_token_accepted(token)) {
            return make_error("Paste the CLI token issued by MetaMask. Do not enter a recovery phrase.");
        }
        if (auto login = prepare_metamask_runtime(storage, "login", json{{"token", token}}); !login) {
            return std::move(login).take_error();
        }
        return read_metamask_status(storage);
    });
}

Result<MetaMaskStatus> metamask_initialize_task(const AppHandle& app) {
    return with_storage(app, [](const fs::path& storage) -> Result<MetaMaskStatus> {
        auto status = read_metamask_status(storage);
        if (!status) return status;
        if (!status->authenticated) return make_error("Sign in to MetaMask first.");
        // A repeated call ends here and does not run the initialize operation again.
        if (status->initialized) return status;
        if (auto initialized = prepare_metamask_runtime(storage, "initialize", json::object()); !initialized) {
            return std::move(initialized).take_error();
        }
        return read_metamask_status(storage);
    });
}

Result<AgentWallet> metamask_attach_task(const AppHandle& app, std::string_view address) {
    return with_storage(app, [&](const fs::path& storage) -> Result<AgentWallet> {
        auto wallets = list_metamask_wallets(storage);
        if (!wallets) return std::move(wallets).take_error();
        // The caller's address only selects an entry; the address, name and mode saved below are
        // the list's own.
        const auto chosen =
            std::ranges::find_if(*wallets, [&](const MetaMaskWallet& w) { return same_address(w.address, address); });
        if (chosen == wallets->end()) {
            return make_error("Choose a wallet from the current authenticated MetaMask account.");
        }
        // Attaching the same address twice, in whatever letter case, answers the first record and
        // creates no second folder.
        auto existing = find_agent_wallet_record(
            storage,
            [&](const AgentWallet& w) {
                return w.provider == "metamask" && w.payment_address && same_address(*w.payment_address, address);
            },
            "Cannot read wallets.");
        if (!existing) return std::move(existing).take_error();
        if (*existing) return std::move(**existing);

        const std::string id = platform::new_uuid_v4();
        const fs::path dir = storage / id;
        std::error_code ec;
        // create_directory answers false without an error when the folder already exists, so both
        // results are tested.
        if (!fs::create_directory(dir, ec) || ec) return make_error("Cannot save wallet connection.");
        AgentWallet wallet{
            .id = id,
            .name = chosen->name,
            .provider = "metamask",
            .network = "ethereum-mainnet",
            .created_at = current_time_seconds(),
            .status = "ready",
            .payment_address = chosen->address,
            .notice = "Official MetaMask Agent Wallet connected. Provider mode: " +
                      chosen->trading_mode.value_or("unknown") + ". Zantro signing/spending is not connected yet.",
        };
        if (Status saved = write_agent_wallet_record(dir, wallet); !saved) return std::move(saved).take_error();
        return wallet;
    });
}

}  // namespace zantro::agent_wallets
