// Replies in the shapes of the three model APIs the assistant speaks: the
// OpenAI Responses API (message, reasoning and function-call items, status,
// usage), the Anthropic Messages API (content blocks) and an OpenAI-compatible
// chat-completions server, plus their error bodies. Served by HttpServer on
// 127.0.0.1, which records every request's body and headers for the tests.
#pragma once

#include "fakes/http_server.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zantro::fakes::model_api {

inline constexpr const char* kResponsesPath = "/v1/responses";
inline constexpr const char* kMessagesPath = "/v1/messages";
inline constexpr const char* kChatPath = "/v1/chat/completions";

// Responses output items.
inline nlohmann::json message_item(const std::vector<std::string>& texts) {
    nlohmann::json content = nlohmann::json::array();
    for (const auto& text : texts) content.push_back({{"type", "output_text"}, {"text", text}, {"annotations", nlohmann::json::array()}});
    return {{"type", "message"}, {"id", "msg_1"}, {"status", "completed"}, {"role", "assistant"}, {"content", content}};
}
inline nlohmann::json reasoning_item(const std::string& encrypted) {
    return {{"type", "reasoning"}, {"id", "rs_1"}, {"summary", nlohmann::json::array()}, {"encrypted_content", encrypted}};
}
inline nlohmann::json function_call_item(const std::string& name, const std::string& arguments) {
    return {{"type", "function_call"}, {"id", "fc_1"}, {"call_id", "call_1"}, {"name", name},
            {"arguments", arguments}, {"status", "completed"}};
}
inline nlohmann::json usage(std::uint64_t input, std::uint64_t output) {
    return {{"input_tokens", input},
            {"input_tokens_details", {{"cached_tokens", 0}}},
            {"output_tokens", output},
            {"output_tokens_details", {{"reasoning_tokens", 0}}},
            {"total_tokens", input + output}};
}

// A whole Responses reply.
// (Items come as a vector: a braced list of one JSON value would otherwise
// be that value, not an array.)
inline std::string responses_reply(const std::vector<nlohmann::json>& output,
                                   const nlohmann::json& usage_value = usage(10, 5),
                                   const std::string& status = "completed") {
    return nlohmann::json{{"id", "resp_1"}, {"object", "response"}, {"status", status}, {"error", nullptr},
                          {"output", nlohmann::json(output)}, {"usage", usage_value}}
        .dump();
}
// A Messages reply with these content blocks.
inline std::string messages_reply(const std::vector<nlohmann::json>& content) {
    return nlohmann::json{{"id", "msg_1"}, {"type", "message"}, {"role", "assistant"}, {"content", nlohmann::json(content)},
                          {"stop_reason", "end_turn"}}
        .dump();
}
inline nlohmann::json text_block(const std::string& text) { return {{"type", "text"}, {"text", text}}; }
// A chat-completions reply whose first choice says `content`.
inline std::string chat_reply(const nlohmann::json& content) {
    return nlohmann::json{{"id", "chat_1"}, {"object", "chat.completion"},
                          {"choices", nlohmann::json::array({nlohmann::json{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}})}}
        .dump();
}
// An error body with /error/code and /error/type as given (absent when none).
inline std::string error_body(std::optional<nlohmann::json> code, std::optional<nlohmann::json> type,
                              const std::string& message = "Incorrect API key provided: sk-12345.") {
    nlohmann::json error{{"message", message}};
    if (code) error["code"] = *code;
    if (type) error["type"] = *type;
    return nlohmann::json{{"error", error}}.dump();
}

// The first value of a recorded header, by name without regard to case.
inline std::optional<std::string> header(const RecordedRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers) {
        if (key.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size(); ++i) same &= std::tolower(key[i]) == std::tolower(name[i]);
        if (same) return value;
    }
    return std::nullopt;
}

}  // namespace zantro::fakes::model_api
