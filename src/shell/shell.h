// The desktop shell: the one window `main` with its web view, the `app`
// scheme that serves the embedded page, the IPC bridge with the per-run invoke
// key, events to the page, the navigation lock, and automation for tests.
// Everything GTK and WebKit lives in src/shell; the rest of the program talks
// to it through the plain interfaces below.
#pragma once

#include "common/command_message.h"
#include "common/result.h"
#include "config/app_config.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zantro::shell {

// A shell plug-in call ("plugin:<plugin>|<command>") after the invoke key
// check. Handlers run on the IPC thread; work for the window goes through
// post_to_main.
struct PluginCall {
    std::string name;
    nlohmann::json args;
    ReplyChannel reply;
};

struct ShellOptions {
    const config::AppContext* context = nullptr;
    // Application commands (every name that does not start with "plugin:").
    InvokeHandler invoke_handler;
    // Accept a WebDriver session (WebKitWebDriver starts the program with
    // --automation). Also enables the test-only event trigger.
    bool automation = false;
    std::shared_ptr<const AppHandle> app;
    // The folder of the running program; the updater stages releases beside it.
    std::filesystem::path program_folder;
};

// Main thread. Builds the window and runs the event loop until the window is
// destroyed; answers the loop's exit status, or the reason the shell could not
// start (no display, no window).
Result<int> run_shell(const ShellOptions& options);

// Any thread. Sends an event to every listener of the page; dropped when the
// window is gone.
void emit_event(std::string_view event, const nlohmann::json& payload);
// The same for a payload that is already one JSON text in valid UTF-8; it
// reaches the page as it stands.
void emit_event_json(std::string_view event, std::string json_text);

}  // namespace zantro::shell
