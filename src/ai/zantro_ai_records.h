// The records that model replies and saved connections travel in: token usage
// read from a Responses reply, the tool step's result, the reply-text helpers
// and the saved connection record. Pure functions over values the caller
// owns; nothing here fails except decoding a saved connection. Any thread.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zantro::ai {

struct TokenUsage {
    std::uint64_t input_tokens = 0;
    std::uint64_t output_tokens = 0;
    std::uint64_t cached_tokens = 0;
    std::uint64_t reasoning_tokens = 0;
    std::uint64_t total_tokens = 0;
};

struct ToolStepResult {
    nlohmann::json output = nlohmann::json::array();  // the reply's items as received
    std::string text;
    std::optional<TokenUsage> usage;
};

struct SavedConnection {
    std::string model;
    std::string api_key;
};

// The `usage` of a Responses reply. Counts are taken only when they are
// non-negative whole numbers written without fraction or exponent; a reply
// without usable input and output counts has no usage at all. A missing total
// is input plus output, held at 2^64-1 rather than wrapping.
std::optional<TokenUsage> read_token_usage(const nlohmann::json& reply);

// The `text` strings of the parts whose `type` equals `wanted`, in order; a
// value that is not an array gives none.
std::vector<std::string_view> collect_ai_reply_texts(const nlohmann::json& parts, std::string_view wanted);

// The "output_text" texts of one message item joined with line feeds; none
// for other items or when the joined text is empty.
std::optional<std::string> ai_reply_output_text(const nlohmann::json& item);

// Every "output_text" text of every message item of a Responses `output`
// array, in order, empty ones included.
std::vector<std::string_view> ai_reply_text_items(const nlohmann::json& output);

// The joined texts of an Anthropic reply's "text" blocks; empty when the
// content is not an array.
std::string model_response_text(const nlohmann::json& content);

// Compact JSON with the members in record order: TokenUsage as inputTokens,
// outputTokens, cachedTokens, reasoningTokens, totalTokens; ToolStepResult as
// output, text, usage (null when absent); SavedConnection as model, api_key.
// Output items keep their own members, in ascending key order.
nlohmann::ordered_json token_usage_json(const TokenUsage& usage);
nlohmann::ordered_json tool_step_result_json(const ToolStepResult& result);
std::string tool_step_result_text(const ToolStepResult& result);
std::string saved_connection_text(const SavedConnection& connection);

// A saved connection from its plain bytes: an object with the string members
// `model` and `api_key` in any order (others ignored, none given twice), or an
// array of exactly two strings, model first. Fails with the decoder's reason.
Result<SavedConnection> read_saved_connection_record(std::string_view bytes);

}  // namespace zantro::ai
