#include "app/subsystem_commands.h"

#include "files_box/files_box_commands.h"
#include "stores/stores_commands.h"

#include <memory>

// Each area adds its header and one call below, and its library to
// zantro_commands in src/app/CMakeLists.txt. Commands of an area not listed
// answer that their feature is not available yet.

namespace zantro::app {

void register_subsystem_commands(CommandRegistry& registry) {
    stores::register_stores_commands(registry);
    files_box::register_files_box_commands(registry);
}

InvokeHandler make_invoke_handler(DispatcherOptions options) {
    auto dispatcher = std::make_shared<Dispatcher>(options);
    register_subsystem_commands(*dispatcher);
    return Dispatcher::make_handler(std::move(dispatcher));
}

}  // namespace zantro::app
