// Native file and message dialogs of the dialog plug-in, shown with the decoded
// options of plugin:dialog|open, |save and |message; the answer is the picked
// path (or list of paths), null when cancelled, or for a message the label of
// the button the user pressed (the Cancel label when the dialog was closed).
//
// End-to-end tests cannot click a native dialog: when the program runs with
// --automation, ZANTRO_TEST_DIALOG_ANSWERS may hold a JSON array of answers
// that the dialogs hand back in order instead of showing themselves.
#pragma once

#include "shell/plugin_args.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GtkWindow GtkWindow;

namespace zantro::shell {

using DialogDone = std::function<void(nlohmann::json answer)>;

inline constexpr const char* kDefaultOkLabel = "OK";
inline constexpr const char* kDefaultCancelLabel = "Cancel";

// The buttons of a message dialog: `okLabel` (default "OK") and, when the
// page passes `cancelLabel`, a Cancel button with that label. Any thread.
struct MessageButtons {
    std::string ok;
    std::optional<std::string> cancel;
};
MessageButtons message_buttons(const DialogOptions& options);

// Main thread. `kind` is "open", "save" or "message". `done` runs once, on
// the main thread, when the user has answered.
void show_dialog(GtkWindow* parent, std::string_view kind, const DialogOptions& options, bool automation,
                 DialogDone done);

}  // namespace zantro::shell
