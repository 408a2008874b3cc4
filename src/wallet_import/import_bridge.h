// The wallet import bridge: one loopback session per start command that
// serves the wallet's bridge page and script, waits up to 300 seconds for one
// valid import record and hands it to the page as `vorlix-wallet-import`.
// Start routines run on the command's thread and return the status text at
// once; the session runs on its own thread. Error texts: "Cannot open local
// bridge: <reason>" and the two Chrome texts of launch_chrome.
#pragma once

#include "common/result.h"
#include "wallet_import/loopback_bridge.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zantro::wallet_import {

enum class EvmProvider { trust, coinbase, ronin };
enum class SolanaProvider { trust, coinbase };

std::string_view provider_name(EvmProvider provider);

// The bridge's variant and its parameters.
struct WalletBridgeKind {
    enum class Tag { xverse, metamask, bsc, evm_provider, solana_provider, phantom };
    Tag tag = Tag::xverse;
    bool stacks = false;            // xverse: the Stacks import
    std::uint64_t chain_id = 0;     // metamask, evm_provider (bsc: always 56)
    bool trust = false;             // bsc: Trust Wallet instead of MetaMask
    EvmProvider evm_provider = EvmProvider::trust;
    SolanaProvider solana_provider = SolanaProvider::trust;
};

// What follows the token in the bridge URL's fragment (":56:trust", ...).
std::string bridge_url_suffix(const WalletBridgeKind& kind);
std::string_view bridge_status_text(const WalletBridgeKind& kind);
bool serves_wallet_logo(const WalletBridgeKind& kind);
// The page served at "/": the kind's template, filled.
std::string bridge_page(const WalletBridgeKind& kind);
// Whether a parsed record is the one this kind expects.
bool check_import_record(const WalletBridgeKind& kind, const nlohmann::json& record);

// The largest body a post may announce (20 MiB); judged before any of it is
// read.
inline constexpr std::uint64_t kMaxImportBody = 20u * 1024 * 1024;
// Records nested deeper than this are refused: parsing and writing them out
// recurse once per level.
inline constexpr int kMaxImportDepth = 64;

// Told the failure text when Chrome ends with a failure status before the
// bridge received its import (it could not start, say as root without its
// sandbox); the session has then ended and its port is closed.
using LaunchFailed = std::function<void(const std::string& text)>;

struct BridgeStartOptions {
    SteadyClock clock = [] { return std::chrono::steady_clock::now(); };
    LaunchFailed on_launch_failed = {};
};

// The event that tells the page a bridge's Chrome failed: {"message": text}.
inline constexpr std::string_view kWalletImportFailedEvent = "vorlix-wallet-import-failed";

// Binds, opens Chrome on the bridge URL and starts the session thread; the
// kind's status text or the error text.
Result<std::string> start_wallet_bridge(EmitImport emit, const WalletBridgeKind& kind,
                                        BridgeStartOptions options = {});

// The session's request handling, for the session thread (and tests).
std::unique_ptr<BridgeHandler> make_import_bridge_handler(BridgeIdentity identity, WalletBridgeKind kind,
                                                          EmitImport emit);
SessionRules import_bridge_rules(SteadyClock clock);

}  // namespace zantro::wallet_import
