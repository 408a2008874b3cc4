#include "app/subsystem_commands.h"

#include "agent_wallets/agent_wallets_commands.h"
#include "ai/zantro_ai_commands.h"
#include "ai_package/ai_package_commands.h"
#include "ai_package/ai_runtime.h"
#include "ai_package/zantro_mcp.h"
#include "files_box/files_box_commands.h"
#include "inscribe/inscribe_commands.h"
#include "market/market_bridge.h"
#include "media/media_commands.h"
#include "plugins/plugin_commands.h"
#include "stores/record_stores_commands.h"
#include "stores/stores_commands.h"
#include "wallet_import/wallet_import_commands.h"

#include <memory>

// Each area that has command bodies includes its header here and adds one
// call below; its library is linked into zantro_commands when it exists
// (src/app/CMakeLists.txt). The areas, as the command table names them:
// stores, files_box, wallet_import, agent_wallets, market, media, inscribe,
// plugins, ai, ai_package; each exposes register_<area>_commands. Commands of
// an area not called here answer that their feature is not available yet.

namespace zantro::app {

void register_subsystem_commands(CommandRegistry& registry) {
    stores::register_stores_commands(registry);
    stores::register_record_stores_commands(registry);
    files_box::register_files_box_commands(registry);
    ai::register_ai_commands(registry);
    agent_wallets::register_agent_wallets_commands(registry);
    market::register_market_commands(registry);
    media::register_media_commands(registry);
    plugins::register_plugins_commands(registry);
    wallet_import::register_wallet_import_commands(registry);
    inscribe::register_inscribe_commands(registry);
    ai_package::register_ai_package_commands(registry);
    ai_package::register_mcp_commands(registry);
    ai_package::set_mcp_worker_config_source(ai_package::mcp_worker_config_text);
}

InvokeHandler make_invoke_handler(DispatcherOptions options) {
    auto dispatcher = std::make_shared<Dispatcher>(options);
    register_subsystem_commands(*dispatcher);
    return Dispatcher::make_handler(std::move(dispatcher));
}

}  // namespace zantro::app
