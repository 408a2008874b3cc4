// The one way onto the GTK main thread. Replies and events computed on other
// threads are handed over here; nothing else in the program calls
// g_main_context_invoke_full.
#pragma once

#include <functional>

namespace zantro::shell {

// Any thread. Runs the function on the main thread's event loop, in order.
void post_to_main(std::function<void()> work);

}  // namespace zantro::shell
