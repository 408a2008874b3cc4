// Start-up wiring of the command bodies: every back-end area registers its
// bodies and record decoders here, and the shell gets one invoke handler that
// forwards to the dispatcher. Called once, on the main thread, before the
// window opens.
#pragma once

#include "app/command_registry.h"
#include "app/dispatcher.h"
#include "common/command_message.h"

namespace zantro::app {

// Calls each area's register_<area>_commands(registry).
void register_subsystem_commands(CommandRegistry& registry);

// A dispatcher with every area's bodies registered, as the shell's invoke
// handler (call it on the thread that delivers the page's messages).
InvokeHandler make_invoke_handler(DispatcherOptions options = {});

}  // namespace zantro::app
