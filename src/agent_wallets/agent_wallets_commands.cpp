/*
 * Connects wallet command names to the tasks that carry them out, and builds the wallet list from
 * the storage folder. A handler reads its arguments and calls one task inside guarded, then turns
 * the outcome into either an error or a JSON reply. Errors reported by a task pass through with
 * their own text; only exceptions are replaced by the fixed sentence. Registration also installs
 * the balance refreshers for two providers.
 */
#include "agent_wallets/agent_wallets_commands.h"

#include "agent_wallets/agent_wallet_storage.h"
#include "agent_wallets/metamask_wallet_tasks.h"
#include "agent_wallets/phantom_wallet.h"
#include "agent_wallets/xverse_wallet_operations.h"
#include "platform/data_folders.h"

#include <algorithm>
#include <filesystem>

namespace zantro::agent_wallets {
namespace {

namespace fs = std::filesystem;
// Replies keep the member order in which they are built (the wallet record's
// order); see agent_wallet_to_json.
using json = nlohmann::ordered_json;

// Runs a task body; an exception becomes the fixed sentence (the lock guard,
// destroyed while it unwinds, has poisoned the lock by then).
template <typename Body>
Result<json> guarded(Body&& body) {
    try {
        return body();
    } catch (...) {
        return make_error(std::string(kWalletServiceUnavailable));
    }
}

Result<json> list_reply(const AppHandle& app) {
    auto wallets = list_agent_wallets_task(app);
    if (!wallets) return std::move(wallets).take_error();
    // Starts as an explicit array so that having no wallets answers [] and not null, which is what
    // a default json value would give.
    json reply = json::array();
    for (const AgentWallet& wallet : *wallets) reply.push_back(agent_wallet_to_json(wallet));
    return reply;
}

template <typename T>
Result<json> status_reply(Result<T> status) {
    if (!status) return std::move(status).take_error();
    // The status arrives as plain nlohmann::json, which sorts its keys, so this reply is in
    // alphabetical order even though json here keeps insertion order.
    return json(metamask_status_to_json(*status));
}

void register_metamask_and_phantom_commands(app::CommandRegistry& registry) {
    registry.add_body("zantro_metamask_status", [](const app::CommandArgs&, const AppHandle& app) {
        return guarded([&] { return status_reply(metamask_status_task(app)); });
    });
    registry.add_body("zantro_metamask_login_url", [](const app::CommandArgs&, const AppHandle& app) {
        // The return type is spelled out because one branch returns an error and the other a json
        // value, so it could not be deduced.
        return guarded([&]() -> Result<json> {
            if (Status opened = metamask_login_url_task(app); !opened) return std::move(opened).take_error();
            // There is nothing to report on success, so the reply is JSON null.
            return json(nullptr);
        });
    });
    registry.add_body("zantro_metamask_login", [](const app::CommandArgs& args, const AppHandle& app) {
        // The argument is read inside the guarded body, so an exception from reading it also
        // becomes the fixed sentence.
        return guarded([&] { return status_reply(metamask_login_task(app, args.text("token"))); });
    });
    registry.add_body("zantro_metamask_initialize", [](const app::CommandArgs&, const AppHandle& app) {
        return guarded([&] { return status_reply(metamask_initialize_task(app)); });
    });
    registry.add_body("zantro_metamask_attach", [](const app::CommandArgs& args, const AppHandle& app) {
        return guarded([&]() -> Result<json> {
            auto wallet = metamask_attach_task(app, args.text("address"));
            if (!wallet) return std::move(wallet).take_error();
            return agent_wallet_to_json(*wallet);
        });
    });
    registry.add_body("zantro_phantom_connect", [](const app::CommandArgs& args, const AppHandle& app) {
        return guarded([&]() -> Result<json> {
            auto wallet = connect_phantom_wallet(app, args.text("appId"));
            if (!wallet) return std::move(wallet).take_error();
            return agent_wallet_to_json(*wallet);
        });
    });
    // The first path, the storage folder, goes unused: the Phantom reader takes only the wallet's
    // own folder.
    set_provider_balance_refresh("phantom", [](const fs::path&, const fs::path& dir, AgentWallet wallet) {
        return read_phantom_balance(dir, std::move(wallet));
    });
    // MetaMask needs the storage folder as well, because its adapter script is written there and
    // run from there.
    set_provider_balance_refresh("metamask", [](const fs::path& storage, const fs::path& dir, AgentWallet wallet) {
        return read_metamask_balances(storage, dir, std::move(wallet));
    });
}

}  // namespace

Result<std::vector<AgentWallet>> list_agent_wallets_task(const AppHandle& app) {
    // Held until the function returns, so the records are read under the same lock as the
    // directory walk.
    auto lock = wallet_service_lock();
    if (!lock) return std::move(lock).take_error();
    auto storage = resolve_agent_wallet_storage(app);
    if (!storage) return std::move(storage).take_error();

    std::error_code walk;
    std::vector<AgentWallet> wallets;
    // Both the constructor and increment report through walk instead of throwing. A failure ends
    // the loop, and the check after it tells that apart from a normal end.
    for (fs::directory_iterator it(*storage, walk); !walk && it != fs::directory_iterator(); it.increment(walk)) {
        const fs::path dir = it->path();
        std::error_code ec;
        // A folder (links followed for this test) with something named
        // wallet.json is a wallet folder; the runtime, the adapter scripts and
        // folders of failed creations are not.
        const bool folder = fs::is_directory(fs::status(dir, ec));
        // An entry that has vanished, or a link whose target is gone, is tolerated and then
        // skipped as not a folder. Other errors fail the list.
        if (ec && ec != std::errc::no_such_file_or_directory) return make_error("Cannot list wallets.");
        if (!folder) continue;
        (void)fs::symlink_status(dir / platform::kAgentWalletRecordFile, ec);
        // A failed lookup of the record, a missing one included, skips the folder without failing
        // the list.
        if (ec) continue;
        // Tested only after the record was found, so a link to a folder without a record is
        // skipped above, while a link to a wallet folder fails the list.
        if (fs::is_symlink(fs::symlink_status(dir, ec))) return make_error("Invalid wallet directory.");
        auto wallet = read_agent_wallet_record(dir);
        if (!wallet) return std::move(wallet).take_error();
        wallets.push_back(std::move(*wallet));
    }
    if (walk) return make_error("Cannot list wallets.");
    // Directory iteration has no specified order, so the reply's order comes from this sort.
    std::ranges::stable_sort(wallets, {}, &AgentWallet::created_at);
    return wallets;
}

void register_agent_wallets_commands(app::CommandRegistry& registry) {
    register_metamask_and_phantom_commands(registry);
    registry.add_body("zantro_agent_wallets_list", [](const app::CommandArgs&, const AppHandle& app) {
        return guarded([&] { return list_reply(app); });
    });
    registry.add_body("zantro_agent_wallet_create", [](const app::CommandArgs& args, const AppHandle& app) {
        return guarded([&]() -> Result<json> {
            auto wallet = create_agent_wallet(app, args.text("name"));
            if (!wallet) return std::move(wallet).take_error();
            return agent_wallet_to_json(*wallet);
        });
    });
    registry.add_body("zantro_agent_wallet_refresh", [](const app::CommandArgs& args, const AppHandle& app) {
        return guarded([&]() -> Result<json> {
            auto wallet = refresh_agent_wallet(app, args.text("id"));
            if (!wallet) return std::move(wallet).take_error();
            return agent_wallet_to_json(*wallet);
        });
    });
    registry.add_body("zantro_agent_wallet_backup", [](const app::CommandArgs& args, const AppHandle& app) {
        return guarded([&]() -> Result<json> {
            auto phrase = backup_agent_wallet(app, args.text("id"));
            if (!phrase) return std::move(phrase).take_error();
            // The phrase becomes the whole reply, with no object around it.
            json reply = std::move(*phrase);
            return reply;
        });
    });
}

}  // namespace zantro::agent_wallets
