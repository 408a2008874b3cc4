/*
 * Exposes the model functions as named commands: each handler reads its arguments, calls into the
 * AI module and turns the result into reply JSON. The prompt and connection test handlers resolve
 * the key before call_model, which uses the key it is given, while the image and tool-step
 * handlers pass the key argument on with the app handle. The handlers keep no state of their own
 * between calls; the saved connection is read and written through its own functions. Errors are
 * handed back unchanged.
 */
#include "ai/zantro_ai_commands.h"

#include "ai/zantro_ai.h"
#include "ai/zantro_ai_connections.h"
#include "ai/zantro_ai_images.h"
#include "ai/zantro_ai_text.h"
#include "ai/zantro_ai_tools.h"

#include <sodium.h>

namespace zantro::ai {
namespace {

using app::CommandArgs;
using Json = nlohmann::json;

// Compared with the number of Unicode scalar values after trimming, not with bytes. The sentence
// below repeats the number, so the two must change together.
constexpr std::size_t kMaxPromptCharacters = 8000;
constexpr std::string_view kPromptLimit = "Enter a prompt of up to 8,000 characters.";
// What the connection test and the save ask the model.
constexpr std::string_view kTestPrompt = "Reply with OK.";

Provider provider_of(const CommandArgs& args) { return provider_from_text(args.text("provider")); }

// The reply of a tool step: output, text, usage, with `usage` in its own
// fixed order (inputTokens first). The output items are moved, not copied.
ReplyValue result_json(ToolStepResult&& result) {
    ReplyValue out = ReplyValue::object();
    out["output"] = to_reply_value(std::move(result.output));
    out["text"] = std::move(result.text);
    // A step without usage figures still gets the member, with null as its value.
    out["usage"] = result.usage ? token_usage_json(*result.usage) : ReplyValue(nullptr);
    return out;
}

// Has three outcomes: an error when reading fails, null when nothing is saved, and otherwise the
// model id. The saved key is never part of the answer.
Result<Json> saved_model(const CommandArgs& args, const AppHandle& app) {
    auto saved = read_saved_connection(app, provider_of(args));
    if (!saved) return std::move(saved).take_error();
    if (!*saved) return Json(nullptr);
    return Json((*saved)->model);
}

Result<Json> prompt(const CommandArgs& args, const AppHandle& app) {
    // This is a view into the arguments, not a copy, so `args` must outlive the call. The trimmed
    // text is what gets measured and sent.
    const std::string_view text = trim_white_space(args.text("prompt"));
    if (text.empty() || scalar_count(text) > kMaxPromptCharacters) return make_error(std::string(kPromptLimit));
    const Provider provider = provider_of(args);
    auto key = resolve_api_key(app, provider, args.optional_text("apiKey"));
    if (!key) return std::move(key).take_error();
    auto answer = call_model({
        .provider = provider,
        .model = args.text("model"),
        .api_key = std::move(*key),
        .local_port = args.optional_port("localPort"),
        .prompt = text,
        .form = CallForm::guidance,
    });
    if (!answer) return std::move(answer).take_error();
    return Json(std::move(*answer));
}

Result<Json> test_connection(const CommandArgs& args, const AppHandle& app) {
    const Provider provider = provider_of(args);
    auto key = resolve_api_key(app, provider, args.optional_text("apiKey"));
    if (!key) return std::move(key).take_error();
    auto answer = call_model({
        .provider = provider,
        .model = args.text("model"),
        .api_key = std::move(*key),
        .local_port = args.optional_port("localPort"),
        .prompt = kTestPrompt,
        .form = CallForm::connection_test,
    });
    if (!answer) return std::move(answer).take_error();
    // A successful test carries an empty text, which is dropped; the caller sees null for success
    // or the error.
    return Json(nullptr);
}

// Seal first, then test, then write: a key that cannot be stored is never
// sent, and a key the provider refuses is never stored.
Result<Json> save_connection(const CommandArgs& args, const AppHandle& app) {
    const Provider provider = provider_of(args);
    // Resolved first, so a path problem ends the command before a key is read or sent.
    auto path = saved_connection_path(app, provider);
    if (!path) return std::move(path).take_error();

    std::optional<std::string> key = args.optional_text("apiKey");
    // Without a key argument the stored key is used again, which lets the model be changed without
    // entering the key a second time.
    if (!key) {
        auto saved = read_saved_connection(app, provider);
        if (!saved) return std::move(saved).take_error();
        if (*saved) key = std::move((*saved)->api_key);
    }
    if (!key) return make_error(std::string(kEnterApiKey));

    // Trimmed once, so the model that is sealed is the same text as the one tested.
    const std::string model(trim_white_space(args.text("model")));
    auto sealed = seal_saved_connection(model, *key);
    if (!sealed) return std::move(sealed).take_error();
    // The key is copied into the call, not moved, because the local copy is still needed for the
    // wipe below.
    auto tested = call_model({
        .provider = provider,
        .model = model,
        .api_key = key,
        .prompt = kTestPrompt,
        .form = CallForm::connection_test,
    });
    // Comes before the result is examined, so the local key is wiped whether the test passed or
    // failed.
    sodium_memzero(key->data(), key->size());
    if (!tested) return std::move(tested).take_error();
    // Writes the data sealed before the test, so nothing that could fail to seal is left to do at
    // this point.
    if (Status written = write_saved_connection(*path, *sealed); !written) return std::move(written).take_error();
    return Json(nullptr);
}

Result<ReplyValue> read_image_command(const CommandArgs& args, const AppHandle& app) {
    auto result = read_image(app, {
                                      .provider = provider_of(args),
                                      .model = args.text("model"),
                                      .api_key = args.optional_text("apiKey"),
                                      .image_url = args.text("imageUrl"),
                                      .source_path = args.text("sourcePath"),
                                      .question = args.text("question"),
                                  });
    if (!result) return std::move(result).take_error();
    return result_json(std::move(*result));
}

Result<ReplyValue> tool_step(const CommandArgs& args, const AppHandle& app) {
    // A reference into the arguments, passed on below by address, so the input is not copied and
    // `args` must stay alive until the step returns.
    const Json& input = args.json("input");
    // Runs before the step, so input with refused screenshot content never reaches run_tool_step.
    if (Status screenshots = check_screenshot_content(input); !screenshots) return std::move(screenshots).take_error();
    auto result = run_tool_step(app, {
                                         .provider = provider_of(args),
                                         .model = args.text("model"),
                                         .api_key = args.optional_text("apiKey"),
                                         .input = &input,
                                         .tool_names = args.text_list("allowedTools"),
                                     });
    if (!result) return std::move(result).take_error();
    return result_json(std::move(*result));
}

}  // namespace

void register_ai_commands(app::CommandRegistry& registry) {
    // These names are the interface to the callers, so renaming a handler is free but changing a
    // string here breaks whoever invokes it.
    registry.add_body("zantro_ai_saved_model", saved_model);
    registry.add_body("zantro_ai_prompt", prompt);
    registry.add_body("zantro_ai_test_connection", test_connection);
    registry.add_body("zantro_ai_save_connection", save_connection);
    registry.add_body("zantro_ai_read_image", read_image_command);
    registry.add_body("zantro_ai_tool_step", tool_step);
}

}  // namespace zantro::ai
