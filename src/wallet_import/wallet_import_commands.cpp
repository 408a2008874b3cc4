/*
 * Turns command arguments into bridge starts and registers the command bodies by name. A start
 * body settles which bridge to run, then hands it an emitter built from the application handle,
 * through which the imported record later reaches the page. Argument rules are applied before the
 * start call, so a refused command starts nothing. The status text of a started bridge comes back
 * to the caller through reply.
 */
#include "wallet_import/wallet_import_commands.h"

#include "wallet_import/address_bridges.h"
#include "wallet_import/chain_inventory_commands.h"
#include "wallet_import/import_bridge.h"
#include "wallet_import/provider_dashboards.h"
#include "wallet_import/wallet_import_records.h"

#include <algorithm>
#include <array>

namespace zantro::wallet_import {
namespace {

using app::CommandArgs;
using Tag = WalletBridgeKind::Tag;
using json = nlohmann::json;

// Chain 56 is absent because start_metamask_import sends it to the bsc bridge before it consults
// this list.
constexpr std::array<std::uint64_t, 7> kMetaMaskChains = {1, 10, 25, 137, 2020, 4663, 8453};
// Used for the evm requests of start_dravenko_wallet_import, which has no separate bsc branch and
// so needs 56 in the list.
constexpr std::array<std::uint64_t, 8> kProviderChains = {1, 10, 25, 56, 137, 2020, 4663, 8453};
constexpr std::uint64_t kBscChain = 56;
constexpr std::uint64_t kRoninChain = 2020;

template <std::size_t N>
bool contains(const std::array<std::uint64_t, N>& chains, std::uint64_t chain) {
    return std::find(chains.begin(), chains.end(), chain) != chains.end();
}

// Wraps the status text as a JSON string; an error passes through unchanged.
Result<json> reply(Result<std::string> status) {
    if (!status) return std::move(status).take_error();
    return json(std::move(status).value());
}

// Tells the page that a bridge's Chrome failed, so its dialog stops waiting.
BridgeStartOptions failures_through(const AppHandle& app) {
    // Captures a copy of emit instead of a reference to app, so the callback can run after the
    // command has returned. If emit is empty, the failure text is dropped.
    return BridgeStartOptions{.on_launch_failed = [emit = app.emit](const std::string& text) {
        if (emit) emit(kWalletImportFailedEvent, json{{"message", text}});
    }};
}

Result<json> start_metamask_import(const CommandArgs& args, const AppHandle& app) {
    // A missing chainId means chain 1. As examples, 56 takes the bsc branch, 137 the metamask
    // branch with chain_id 137, and 5 is refused.
    const std::uint64_t chain = args.optional_count("chainId").value_or(1);
    WalletBridgeKind kind;
    if (chain == kBscChain) {
        kind.tag = Tag::bsc;
    } else if (contains(kMetaMaskChains, chain)) {
        kind.tag = Tag::metamask;
        kind.chain_id = chain;
    } else {
        return make_error("Unsupported MetaMask network");
    }
    return reply(start_wallet_bridge(emit_through(app), kind, failures_through(app)));
}

Result<json> start_dravenko_wallet_import(const CommandArgs& args, const AppHandle& app) {
    const std::string& provider = args.text("provider");
    const std::string& blockchain = args.text("blockchain");
    const std::optional<std::uint64_t> chain = args.optional_count("chainId");
    // Bitcoin is settled first because it runs an address bridge and needs no WalletBridgeKind. A
    // chainId is refused even when the provider is trust.
    if (blockchain == "bitcoin") {
        if (provider != "trust" || chain) return make_error("Unsupported Bitcoin wallet connection");
        const std::optional<std::string>& request_id = args.optional_text("requestId");
        if (!request_id) return make_error("Missing Bitcoin bridge request ID");
        return reply(start_bitcoin_address_bridge(emit_through(app), *request_id));
    }
    WalletBridgeKind kind;
    // Both provider fields are filled because the blockchain is examined only afterwards; the tag
    // set further down tells the two cases apart.
    if (provider == "trust") {
        kind.evm_provider = EvmProvider::trust;
        kind.solana_provider = SolanaProvider::trust;
    } else if (provider == "coinbase") {
        kind.evm_provider = EvmProvider::coinbase;
        kind.solana_provider = SolanaProvider::coinbase;
    } else if (provider == "ronin") {
        // chain is an optional, so a missing chainId also compares unequal to 2020 and is refused
        // here, before the "Missing network ID" test is reached.
        if (blockchain != "evm" || chain != kRoninChain) return make_error("Unsupported wallet provider");
        kind.evm_provider = EvmProvider::ronin;
    } else {
        return make_error("Unsupported wallet provider");
    }
    if (blockchain != "evm") {
        // A Solana request must come without a chainId, so solana with chainId 1 gets the same
        // error as an unknown blockchain.
        if (blockchain != "solana" || chain) return make_error("Unsupported wallet blockchain");
        kind.tag = Tag::solana_provider;
        return reply(start_wallet_bridge(emit_through(app), kind, failures_through(app)));
    }
    if (!chain) return make_error("Missing network ID");
    // A ronin request passes this test, since its chain was already pinned to 2020, which the list
    // holds.
    if (!contains(kProviderChains, *chain)) return make_error("Unsupported wallet network");
    kind.tag = Tag::evm_provider;
    kind.chain_id = *chain;
    return reply(start_wallet_bridge(emit_through(app), kind, failures_through(app)));
}

}  // namespace

// The returned callback owns copies of both emit functions and does not depend on the lifetime of
// app. It answers false only when the raw-text route was not taken and emit is empty.
EmitImport emit_through(const AppHandle& app) {
    return [emit = app.emit, emit_json = app.emit_json](const json& payload, std::string json_text) {
        // Handing the text on as it is saves a parse here. An empty text means that payload is the
        // whole record, so that case goes to emit.
        if (!json_text.empty() && emit_json) {
            emit_json(kWalletImportEvent, std::move(json_text));
            return true;
        }
        // Reached with an empty text or without emit_json. A non-empty text must be valid JSON by
        // now, because the parse below throws on malformed input.
        if (!emit) return false;
        // With a text, `payload` is only the record's top level.
        emit(kWalletImportEvent, json_text.empty() ? payload : json::parse(json_text));
        return true;
    };
}

void register_wallet_import_commands(app::CommandRegistry& registry) {
    registry.add_body("start_wallet_import", [](const CommandArgs& args, const AppHandle& app) {
        // An absent stacks argument counts as false.
        const WalletBridgeKind kind{.tag = Tag::xverse, .stacks = args.optional_flag("stacks").value_or(false)};
        return reply(start_wallet_bridge(emit_through(app), kind, failures_through(app)));
    });
    registry.add_body("start_metamask_import", start_metamask_import);
    registry.add_body("start_bsc_wallet_import", [](const CommandArgs& args, const AppHandle& app) {
        const WalletBridgeKind kind{.tag = Tag::bsc, .chain_id = kBscChain, .trust = args.flag("trust")};
        return reply(start_wallet_bridge(emit_through(app), kind, failures_through(app)));
    });
    registry.add_body("start_dravenko_wallet_import", start_dravenko_wallet_import);
    registry.add_body("start_phantom_import", [](const CommandArgs&, const AppHandle& app) {
        return reply(start_wallet_bridge(emit_through(app), WalletBridgeKind{.tag = Tag::phantom}, failures_through(app)));
    });
    registry.add_body("start_tron_wallet_import", [](const CommandArgs&, const AppHandle& app) {
        // This bridge takes only the emitter; the launch failure callback travels in the options
        // of start_wallet_bridge.
        return reply(start_tronlink_bridge(emit_through(app)));
    });
    registry.add_body("open_api_dashboard", [](const CommandArgs& args, const AppHandle&) -> Result<json> {
        Status opened = open_api_dashboard(args.text("provider"));
        if (!opened) return std::move(opened).take_error();
        // Success carries no value, so the page receives JSON null.
        return json(nullptr);
    });
    // Adds the chain inventory commands to the same registry, so one call to this function
    // registers both groups.
    register_chain_inventory_commands(registry);
}

}  // namespace zantro::wallet_import
