// The Bitcoin address bridge (Trust Wallet) and the TronLink bridge: loopback
// sessions like the wallet import bridge, with a stricter routing (the whole
// target is compared, every refusal is an empty 403), an 8192-byte body cap
// and payloads the server builds itself. Error texts: "Invalid Bitcoin bridge
// request ID", "Cannot start Bitcoin wallet bridge", "Cannot start TRON
// bridge" and the two Chrome texts of launch_chrome.
#pragma once

#include "common/result.h"
#include "wallet_import/import_bridge.h"
#include "wallet_import/loopback_bridge.h"

#include <memory>
#include <string>
#include <string_view>

namespace zantro::wallet_import {

// The most body bytes an address bridge reads.
inline constexpr std::uint64_t kMaxAddressImportBody = 8192;

// Whether `text` is a UUID in one of its four usual forms: 32 hex digits,
// hyphenated (8-4-4-4-12), hyphenated in braces, or "urn:uuid:" and the
// hyphenated form.
bool is_uuid_text(std::string_view text);

Result<std::string> start_bitcoin_address_bridge(EmitImport emit, std::string request_id,
                                                 BridgeStartOptions options = {});
Result<std::string> start_tronlink_bridge(EmitImport emit, BridgeStartOptions options = {});

// The sessions' request handling, for the session thread (and tests).
enum class AddressBridge { bitcoin, tronlink };
std::unique_ptr<BridgeHandler> make_address_bridge_handler(AddressBridge bridge, BridgeIdentity identity,
                                                           std::string request_id, EmitImport emit);
SessionRules address_bridge_rules(SteadyClock clock);

}  // namespace zantro::wallet_import
