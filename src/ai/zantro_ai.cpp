/*
 * Turns one provider-neutral call into an HTTP request for one of three model APIs, and the reply
 * into text or an error sentence. call_model checks the model id, key and port before it builds
 * anything, then chooses path, headers and body by provider. The reply is tested from the outside
 * in: transport, HTTP status, body, JSON, and then the members that show whether a response is
 * there. A new provider needs a case in the request switch, in reply_list_member and in
 * reply_text.
 */
#include "ai/zantro_ai.h"

#include "ai/zantro_ai_http.h"
#include "ai/zantro_ai_records.h"
#include "ai/zantro_ai_text.h"
#include "common/json_decode.h"

#include <nlohmann/json.hpp>

namespace zantro::ai {

const std::string_view kGuidanceSystemPrompt =
    "You help users work in Vorlix Zantro Desktop. Reply in the user's language and retain English UI labels. You "
    "provide guidance and cannot see or operate the workspace. For Bitcoin Ordinals, open File > Import from Wallet, "
    "choose Bitcoin, then Import from Xverse. In the browser page Zantro opens, select Read Xverse Wallet and approve "
    "the connection in Xverse. Return to Zantro, check Import Preview and confirm the import. For inventory "
    "providers, use Settings > Wallet Bridge / APIs. For model connections, use Settings > AI API (External Model). "
    "Ask which version the user has if a menu does not match.";

namespace {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

constexpr std::string_view kEnterLocalPort = "Enter a valid local port.";
constexpr std::string_view kTimedOut = "The model connection timed out.";
constexpr std::string_view kNoModelResponse = "The API did not return a model response.";
constexpr std::string_view kNoText = "The model returned no text.";
constexpr std::size_t kMaxErrorCodeLength = 64;

Error fail(std::string_view text) { return make_error(std::string(text)); }

// A provider's error code is shown only when it looks like one ("model_not_found"):
// anything else could carry arbitrary provider text onto the page.
bool is_error_code(const std::string& code) {
    if (code.empty() || code.size() > kMaxErrorCodeLength) return false;
    for (const char c : code) {
        // Digits, capitals, hyphens and spaces are all refused: "invalid_api_key" passes, "E404"
        // and "rate-limit" do not.
        if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
    }
    return true;
}

// Each step that finds nothing usable falls back to the plain status sentence, so an unreadable or
// odd body still reports its status. A 404 whose code is "model_not_found" gives "The model API
// returned HTTP 404 (model_not_found)."
std::string error_status_sentence(const ModelExchange& reply) {
    if (reply.body_state != ModelExchange::Body::read) return status_sentence(reply.status);
    auto parsed = decode::parse(reply.body);
    if (!parsed) return status_sentence(reply.status);
    const Json* code = nullptr;
    static const Json::json_pointer kCode("/error/code");
    static const Json::json_pointer kType("/error/type");
    // The code wins over the type, and a null code falls through to it. A code that is a string
    // but fails is_error_code does not: the type is not tried then.
    if (parsed->contains(kCode) && (*parsed)[kCode].is_string()) {
        code = &(*parsed)[kCode];
    } else if (parsed->contains(kType) && (*parsed)[kType].is_string()) {
        code = &(*parsed)[kType];
    }
    if (code == nullptr || !is_error_code(code->get_ref<const std::string&>())) return status_sentence(reply.status);
    return "The model API returned HTTP " + std::to_string(reply.status) + " (" + code->get_ref<const std::string&>() +
           ").";
}

// Names the member that must be a non-empty array for a reply to count as a response. call_model
// tests it before reply_text, so the at() calls there find their member.
std::string_view reply_list_member(Provider provider) {
    switch (provider) {
    case Provider::openai: return "output";
    case Provider::claude: return "content";
    case Provider::local: return "choices";
    }
    return "output";
}

std::string reply_text(Provider provider, const Json& reply) {
    switch (provider) {
    case Provider::openai: {
        std::string joined;
        bool first = true;
        // Items without text are skipped. The flag, rather than joined.empty(), decides on the
        // separator, so an empty first text still gets its line break: "" and "a" give "\na".
        for (const Json& item : reply.at("output")) {
            auto text = ai_reply_output_text(item);
            if (!text) continue;
            if (!first) joined += '\n';
            joined += *text;
            first = false;
        }
        return joined;
    }
    case Provider::claude: return model_response_text(reply.at("content"));
    case Provider::local: {
        static const Json::json_pointer kContent("/choices/0/message/content");
        // Only the first choice is read. A null or missing content gives an empty text, which
        // call_model reports as no text.
        if (reply.contains(kContent) && reply[kContent].is_string()) return reply[kContent].get<std::string>();
        return {};
    }
    }
    return {};
}

}  // namespace

Provider provider_from_text(std::string_view text) {
    if (text == "claude") return Provider::claude;
    if (text == "local") return Provider::local;
    // Any other text, including an empty one, also selects OpenAI.
    return Provider::openai;
}

Result<std::string> call_model(const ModelCall& call) {
    const auto model = checked_model_id(call.model);
    if (!model) return fail(kInvalidModelId);

    const bool guidance = call.form == CallForm::guidance;
    const std::uint64_t limit = guidance ? kGuidanceOutputTokens : kTestOutputTokens;
    std::string key;
    if (call.provider != Provider::local) {
        // A missing key and a blank one end in the same error. The trimmed view points into a
        // temporary, so it is copied into a string within this statement.
        key = std::string(trim_white_space(call.api_key.value_or("")));
        if (key.empty()) return fail(kEnterApiKey);
    }
    const std::uint16_t port = call.local_port.value_or(kDefaultLocalPort);
    // Only an explicit 0 gets here, since a missing port has already become the default. The other
    // providers ignore the port.
    if (call.provider == Provider::local && port == 0) return fail(kEnterLocalPort);

    ModelPost post{.timeout = call.timeout};
    // ordered_json keeps insertion order, so the members are sent in the order they are assigned
    // below.
    Ordered body;
    std::string_view path;
    switch (call.provider) {
    case Provider::claude:
        path = "/v1/messages";
        post.headers = {{"x-api-key", key}, {"anthropic-version", "2023-06-01"}};
        body["model"] = *model;
        body["max_tokens"] = limit;
        body["messages"] = Ordered::array({Ordered{{"role", "user"}, {"content", call.prompt}}});
        // The Messages API takes the system prompt as a top-level member, not as a message with a
        // system role.
        if (guidance) body["system"] = kGuidanceSystemPrompt;
        break;
    case Provider::openai:
        path = "/v1/responses";
        post.headers = {{"Authorization", "Bearer " + key}};
        body["model"] = *model;
        body["input"] = call.prompt;
        body["max_output_tokens"] = limit;
        // Asks the API not to keep the response for later retrieval.
        body["store"] = false;
        if (guidance) body["instructions"] = kGuidanceSystemPrompt;
        break;
    case Provider::local: {
        path = "/v1/chat/completions";
        body["model"] = *model;
        body["max_tokens"] = limit;
        auto messages = Ordered::array();
        // Must come before the user message, since the array order is the order of the
        // conversation.
        if (guidance) messages.push_back(Ordered{{"role", "system"}, {"content", kGuidanceSystemPrompt}});
        messages.push_back(Ordered{{"role", "user"}, {"content", call.prompt}});
        body["messages"] = std::move(messages);
        break;
    }
    }
    auto url = model_url(call.provider, port, path);
    if (!url) return std::move(url).take_error();
    post.url = std::move(*url);
    // With the replace handler, invalid UTF-8 in the prompt is sent as U+FFFD; the default handler
    // would throw instead.
    post.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);

    const ModelExchange reply = post_model_request(post);
    if (reply.outcome == ModelExchange::Outcome::timed_out) return fail(kTimedOut);
    if (reply.outcome == ModelExchange::Outcome::unreachable) return fail(kCouldNotReach);
    // The status is judged before the body state, so an error reply with an oversized body is
    // still reported by its status.
    if (reply.status < 200 || reply.status > 299) return make_error(error_status_sentence(reply));
    if (reply.body_state == ModelExchange::Body::too_large) return fail(kReplyTooLarge);
    if (reply.body_state != ModelExchange::Body::read) return fail(kCouldNotRead);

    auto parsed = decode::parse(reply.body);
    if (!parsed) return fail(kInvalidJson);
    const Json& json = *parsed;
    // A reply that is not an object gets end() here and stops at the next test, so the lookups
    // after it work on an object.
    const auto list = json.is_object() ? json.find(reply_list_member(call.provider)) : json.end();
    if (list == json.end() || !list->is_array() || list->empty()) return fail(kNoModelResponse);
    // A null "error" is normal in a successful Responses API reply, so only a non-null one counts
    // as a failure.
    if (const auto error = json.find("error"); error != json.end() && !error->is_null()) return fail(kNoModelResponse);
    // Only "failed" is refused. A reply marked "incomplete", as when it reaches the token limit,
    // goes on and its partial text is returned.
    if (const auto status = json.find("status"); status != json.end() && *status == "failed") {
        return fail(kNoModelResponse);
    }

    // A connection test ends here without looking for text, because a reply cut at 64 tokens may
    // hold none and still prove that the connection works.
    if (!guidance) return std::string();
    std::string text = reply_text(call.provider, json);
    // Trimming serves this test only; the text is returned with its white space intact.
    if (trim_white_space(text).empty()) return fail(kNoText);
    return text;
}

}  // namespace zantro::ai
