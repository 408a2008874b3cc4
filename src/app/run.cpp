/*
 * Turns the command line into process-wide switches, builds the configuration context on a helper
 * thread, and fills an AppHandle with the folders and event callbacks that command bodies use. The
 * shell receives both along with the invoke handler, and blocks until it has an exit status. The
 * switches are set first, so the configuration and the shell already run under them.
 */
#include "app/run.h"

#include "agent_wallets/npm_install.h"
#include "app/asset_table.h"
#include "app/subsystem_commands.h"
#include "common/endpoints.h"
#include "config/app_config.h"
#include "config/updater.h"
#include "market/ordinal_preview.h"
#include "platform/data_folders.h"
#include "platform/memory_policy.h"
#include "platform/thread.h"
#include "shell/paint_mode.h"
#include "shell/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

namespace zantro::app {
namespace {

// The failure text in run spells this size out as 8MiB, so the two change together.
constexpr std::size_t kConfigThreadStack = 8u * 1024 * 1024;
constexpr const char* kConfigThreadName = "zantro-config";
constexpr int kStartupFailureStatus = 101;

// _Exit skips static destructors and exit handlers and need not flush streams, hence the explicit
// fflush.
[[noreturn]] void fail_startup(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::_Exit(kStartupFailureStatus);
}

// Compares whole arguments and skips argv[0], so "--automation=1" does not count as
// "--automation".
bool has_flag(int argc, char** argv, std::string_view flag) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == flag) return true;
    }
    return false;
}

std::filesystem::path program_folder() {
    char buffer[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return std::filesystem::current_path();
    return std::filesystem::path(std::string(buffer, static_cast<std::size_t>(length))).parent_path();
}

}  // namespace

void run(int argc, char** argv) {
    platform::set_memory_policy();
    shell::choose_paint_mode();
    const bool automation = has_flag(argc, argv, "--automation");
    // Outside services move to test fakes only in runs driven by tests.
    endpoints::allow_override_file(automation);
    market::allow_preview_deadline_override(automation);
    // An empty variable counts as unset, the same test that endpoints::base_url applies.
    if (const char* file = std::getenv(endpoints::kOverrideVariable); !automation && file && file[0] != '\0') {
        std::fprintf(stderr, "%s is ignored without --automation.\n", endpoints::kOverrideVariable);
    }
    // A configuration failure can only be provoked on purpose by tests: it
    // needs both the automation flag and this variable.
    const bool fail_configuration = automation && std::getenv("ZANTRO_TEST_FAIL_CONFIGURATION") != nullptr;

    // Lives in this frame because the thread fills it by reference and the shell later gets a
    // plain pointer to it.
    std::optional<config::AppContext> context;
    auto outcome = platform::run_on_thread(kConfigThreadName, kConfigThreadStack, [&] {
        if (fail_configuration) throw std::runtime_error("configuration failure requested by a test");
        context = config::build_app_context(assets::web_asset_table());
    });
    if (!outcome) fail_startup("unable to create thread with 8MiB stack: " + outcome.error());
    // Here the thread did start, but its body did not finish or left no context.
    if (*outcome != platform::ThreadOutcome::Completed || !context) {
        fail_startup("The generated configuration failed during creation.");
    }

    auto app = std::make_shared<AppHandle>();
    app->app_data_folder = [] { return platform::app_data_folder(); };
    const std::filesystem::path folder = program_folder();
    app->resource_folder = folder / "resources";
    agent_wallets::set_runtime_lockfiles_folder(app->resource_folder / agent_wallets::kRuntimeLockfilesFolder);
    app->emit = [](std::string_view event, const nlohmann::json& payload) { shell::emit_event(event, payload); };
    app->emit_json = [](std::string_view event, std::string json_text) {
        shell::emit_event_json(event, std::move(json_text));
    };

    shell::ShellOptions options;
    options.context = &*context;
    options.automation = automation;
    options.app = app;
    options.program_folder = folder;
    options.invoke_handler = make_invoke_handler();

    auto status = shell::run_shell(options);
    if (!status) fail_startup("Failed to run the application: " + status.error());
    // A release installed during this run replaces the program now that its
    // window is gone. A failed swap leaves the running version in place and
    // is tried again at the next close.
    (void)config::apply_staged_update(folder);
    // std::exit does not unwind this frame, so the destructors of context, app and options do not
    // run; those of static objects do.
    std::exit(*status);
}

}  // namespace zantro::app
