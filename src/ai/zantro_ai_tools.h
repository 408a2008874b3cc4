// The tool step (module zantro_ai_tools): one turn of the page's agent loop
// over the OpenAI Responses API. It sends the whole conversation, the operator
// instructions and the definitions of the granted tools, and answers the
// model's output items unchanged with their joined text and token usage. It
// executes nothing, stores nothing (store is false) and never retries. Any
// thread; blocks for the request.
#pragma once

#include "ai/zantro_ai.h"
#include "ai/zantro_ai_records.h"
#include "ai/zantro_ai_tool_catalogue.h"
#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zantro::ai {

// From the start of connecting until the reply has been read.
inline constexpr std::chrono::milliseconds kToolStepTimeout{120'000};
// What one step may carry out and bring back.
inline constexpr std::size_t kMaxToolStepItems = 512;
inline constexpr std::size_t kMaxToolStepInputBytes = 10'485'760;
inline constexpr std::size_t kMaxToolNames = 64;
inline constexpr std::uint64_t kToolStepOutputTokens = 4096;

// The instructions of every agent turn (76 sentences joined by one space).
extern const std::string_view kOperatorInstructions;

struct ToolStep {
    Provider provider = Provider::openai;
    std::string_view model;
    std::optional<std::string> api_key;  // none: the saved OpenAI key
    const nlohmann::json* input = nullptr;  // an array of Responses input items
    std::span<const std::string> tool_names;
    std::string_view instructions = kOperatorInstructions;
    std::size_t input_limit = kMaxToolStepInputBytes;
    // Tests shorten this; the commands always use the default.
    std::chrono::milliseconds timeout = kToolStepTimeout;
    std::span<const ToolEntry> catalogue = tool_catalogue();
};

// The step's result, or its first failure: "Zantro tool execution currently
// requires an OpenAI connection.", "Enter a valid model ID.", "This
// conversation is too large. ...", "Invalid model input.", "Invalid Zantro
// tool list.", "Unknown Zantro tool.", the saved-connection texts, "Connect
// OpenAI in Settings > AI API.", "Could not initialize the model connection.",
// "The model connection timed out. Review the activity log before retrying.",
// "Could not reach the model API.", "The model API returned HTTP <status>.",
// "Could not read the model response.", "The model response exceeded the size
// limit.", "The model API returned invalid JSON.", "The model response did not
// complete. No tools from this response were executed.", "The API returned no
// output items.". Nothing is sent before every check has passed.
Result<ToolStepResult> run_tool_step(const AppHandle& app, const ToolStep& step);

}  // namespace zantro::ai
