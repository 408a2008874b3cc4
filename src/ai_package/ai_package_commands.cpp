/*
 * Binds the package's command names to short bodies that hand over to the settings, runtime and
 * browser policy functions. A body takes its arguments by name from CommandArgs, passes the
 * AppHandle on and returns the callee's Result, errors included. The two record types act as
 * validators: they run a decoder, pass on its error and drop the decoded value. Three of the
 * bodies go through guarded, which turns an exception into a fixed sentence.
 */
#include "ai_package/ai_package_commands.h"

#include "ai_package/ai_package_settings.h"
#include "ai_package/ai_runtime.h"
#include "ai_package/browser_policy.h"

namespace zantro::ai_package {

using Json = nlohmann::json;

namespace {

// A body that fails unexpectedly answers its command's own sentence.
template <typename Body>
app::CommandBody guarded(std::string_view failed_text, Body body) {
    // failed_text is captured as a view, so its characters must outlive the registered body; the
    // string literals passed below do.
    return [failed_text, inner = app::CommandBody(std::move(body))](const app::CommandArgs& args,
                                                                     const AppHandle& app) -> Result<ReplyValue> {
        try {
            return inner(args, app);
        } catch (...) {
            return make_error(std::string(failed_text));
        }
    };
}

}  // namespace

void register_ai_package_commands(app::CommandRegistry& registry) {
    // save_package_settings runs the same decoder itself, so a change to the accepted shape
    // belongs in decode_package_settings.
    registry.add_record_type("Settings", [](const Json& value) -> Status {
        auto settings = decode_package_settings(value);
        if (!settings) return std::move(settings).take_error();
        return {};
    });
    registry.add_record_type("BrowserPolicy", [](const Json& value) -> Status {
        auto policy = decode_browser_policy(value);
        if (!policy) return std::move(policy).take_error();
        return {};
    });
    registry.add_body("zantro_ai_package_settings",
                      [](const app::CommandArgs&, const AppHandle& app) { return package_settings_view(app); });
    registry.add_body("zantro_ai_package_save_settings", [](const app::CommandArgs& args, const AppHandle& app) {
        return save_package_settings(app, args.json("value"));
    });
    // Errors that run_package_action returns, such as "Unknown tool operation.", reach the caller
    // unchanged; a thrown exception becomes the sentence given here.
    registry.add_body("zantro_ai_package_call",
                      guarded("AI Browser runtime failed.", [](const app::CommandArgs& args, const AppHandle& app) {
                          return run_package_action(app, args.text("action"), args.json("input"));
                      }));
    registry.add_body("zantro_ai_package_stop",
                      [](const app::CommandArgs&, const AppHandle& app) { return stop_package_runtime(app); });
    registry.add_body("zantro_ai_browser_policy",
                      guarded("Cannot load AI Browser permissions.",
                              [](const app::CommandArgs&, const AppHandle& app) { return browser_policy_command(app); }));
    registry.add_body("zantro_ai_browser_save_policy",
                      guarded("Cannot save AI Browser permissions.", [](const app::CommandArgs& args, const AppHandle& app) {
                          return save_browser_policy_command(app, args.json("policy"));
                      }));
}

}  // namespace zantro::ai_package
