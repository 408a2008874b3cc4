/*
 * Hands heap-held work to GLib's default main context, which runs it once, then deletes it.
 */
#include "shell/main_thread.h"

#include <glib.h>

namespace zantro::shell {

void post_to_main(std::function<void()> work) {
    auto* heap = new std::function<void()>(std::move(work));
    // When the calling thread already owns that context, the work runs inline, before this call
    // returns.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace zantro::shell
