/*
 * Runs one model request as a straight chain of checks, each of which ends the step with its own
 * error. Input, tool names and key come first, then the body is built and posted once, then the
 * reply is tested from the outside in: transport, status, body, JSON, completion. Only a reply
 * that passes them all becomes a result, and no state is kept here between calls.
 */
#include "ai/zantro_ai_tools.h"

#include "ai/zantro_ai_connections.h"
#include "ai/zantro_ai_http.h"
#include "ai/zantro_ai_text.h"
#include "common/json_decode.h"
#include "common/json_write.h"

namespace zantro::ai {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kNeedsOpenAi = "Zantro tool execution currently requires an OpenAI connection.";
constexpr std::string_view kTooLarge =
    "This conversation is too large. Start a new conversation; completed file changes are kept.";
constexpr std::string_view kInvalidInput = "Invalid model input.";
constexpr std::string_view kInvalidToolList = "Invalid Zantro tool list.";
constexpr std::string_view kConnectOpenAi = "Connect OpenAI in Settings > AI API.";
constexpr std::string_view kTimedOut = "The model connection timed out. Review the activity log before retrying.";
constexpr std::string_view kIncomplete =
    "The model response did not complete. No tools from this response were executed.";
constexpr std::string_view kNoOutput = "The API returned no output items.";

Error fail(std::string_view text) { return make_error(std::string(text)); }

// The strict handler makes dump throw on a string that is not valid UTF-8 instead of altering it;
// -1 gives the compact form.
std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::strict); }

}  // namespace

Result<ToolStepResult> run_tool_step(const AppHandle& app, const ToolStep& step) {
    if (step.provider != Provider::openai) return fail(kNeedsOpenAi);
    const auto model = checked_model_id(step.model);
    if (!model) return fail(kInvalidModelId);

    // The pointer is null by default, so the caller must set it and keep the value alive during
    // the call.
    const Json& input = *step.input;
    // A turn without any input item has nothing to answer.
    if (!input.is_array() || input.empty()) return fail(kInvalidInput);
    if (input.size() > kMaxToolStepItems) return fail(kTooLarge);
    // The same text dump() gives, written in runs (10 MiB of conversation is
    // common); strings that are not UTF-8 cannot be sent.
    std::string input_text;
    json_write::append(input_text, input);
    if (!json_write::is_valid_utf8(input_text)) return fail(kInvalidInput);
    // The limit counts the serialised bytes of the input alone, without instructions or tool
    // definitions.
    if (input_text.size() > step.input_limit) return fail(kTooLarge);

    if (step.tool_names.size() > kMaxToolNames) return fail(kInvalidToolList);
    Json tools = Json::array();
    // The first unknown name ends the step, so the model is never offered a part of the list. An
    // empty list is allowed and is sent as "tools":[].
    for (const std::string& name : step.tool_names) {
        auto definition = build_tool_definition(name, step.catalogue);
        if (!definition) return std::move(definition).take_error();
        tools.push_back(std::move(*definition));
    }

    auto key = resolve_api_key(app, Provider::openai, step.api_key);
    if (!key) return std::move(key).take_error();
    // A view into the string held by `key`, which must live until the header is built. A missing
    // key and one of only white space both end up empty and give the same error.
    const std::string_view trimmed_key = *key ? trim_white_space(**key) : std::string_view();
    if (trimmed_key.empty()) return fail(kConnectOpenAi);

    auto url = model_url(Provider::openai, 0, "/v1/responses");
    if (!url) return std::move(url).take_error();

    // Written by hand so the (up to 10 MiB) input text is not built twice.
    std::string body;
    body.reserve(input_text.size() + step.instructions.size() + 1024);
    // json_text adds the quotes and escapes; pasted in raw, a quote in a value would break the
    // body.
    body += "{\"model\":" + json_text(*model);
    body += ",\"input\":";
    body += input_text;
    // The text is in `body` now. clear() alone may keep the capacity, so shrink_to_fit asks for
    // the memory back before the request blocks.
    input_text.clear();
    input_text.shrink_to_fit();
    body += ",\"instructions\":" + json_text(std::string(step.instructions));
    body += ",\"tools\":" + json_text(tools);
    body += ",\"parallel_tool_calls\":false,\"max_output_tokens\":" + std::to_string(kToolStepOutputTokens);
    // Since the reply is not stored at the API, the reasoning items are requested in encrypted
    // form so that a later turn can send them back.
    body += ",\"store\":false,\"include\":[\"reasoning.encrypted_content\"]}";

    const ModelExchange reply = post_model_request({
        .url = std::move(*url),
        .headers = {{"Authorization", "Bearer " + std::string(trimmed_key)}},
        .body = std::move(body),
        .timeout = step.timeout,
        // An error's body is never shown, so it is not read either.
        .read_error_bodies = false,
    });
    if (reply.outcome == ModelExchange::Outcome::timed_out) return fail(kTimedOut);
    if (reply.outcome == ModelExchange::Outcome::unreachable) return fail(kCouldNotReach);
    // Has to precede the body tests: an error's body is not read, so the status would otherwise be
    // lost behind kCouldNotRead.
    if (reply.status < 200 || reply.status > 299) return make_error(status_sentence(reply.status));
    if (reply.body_state == ModelExchange::Body::too_large) return fail(kReplyTooLarge);
    if (reply.body_state != ModelExchange::Body::read) return fail(kCouldNotRead);

    auto parsed = decode::parse(reply.body);
    if (!parsed) return fail(kInvalidJson);
    Json& json = *parsed;
    if (!json.is_object()) return fail(kIncomplete);
    const auto status = json.find("status");
    const auto error = json.find("error");
    const bool completed = status != json.end() && *status == "completed";
    // A missing status, any status but "completed" and a non-null error all fail; "error": null
    // counts as no error.
    if (!completed || (error != json.end() && !error->is_null())) return fail(kIncomplete);
    const auto output = json.find("output");
    if (output == json.end() || !output->is_array()) return fail(kNoOutput);

    ToolStepResult result;
    result.usage = read_token_usage(json);
    const auto texts = ai_reply_text_items(*output);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) result.text += '\n';
        result.text += texts[i];
    }
    // Moved last, because usage and texts are read from the same parsed reply and the move empties
    // its output.
    result.output = std::move(*output);
    return result;
}

}  // namespace zantro::ai
