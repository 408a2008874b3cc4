// The command bodies of the wallet import bridges: the six start commands and
// open_api_dashboard, all synchronous. Argument errors answer the texts of
// each command's rules ("Unsupported MetaMask network", "Unsupported wallet
// provider", "Missing network ID", ...); starts answer the bridge's status
// text.
#pragma once

#include "app/command_registry.h"
#include "wallet_import/loopback_bridge.h"

namespace zantro::wallet_import {

void register_wallet_import_commands(app::CommandRegistry& registry);

// The import event through the application's event channel; fails when the
// handle has none.
EmitImport emit_through(const AppHandle& app);

}  // namespace zantro::wallet_import
