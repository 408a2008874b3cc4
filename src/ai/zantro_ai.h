// Model calls without tools (module zantro_ai): the guidance question and the
// connection test to OpenAI (Responses API), Anthropic (Messages API) or a
// local OpenAI-compatible chat-completions server on 127.0.0.1. A call makes
// at most one request, never retries, keeps nothing and never resolves a key
// itself. Its failures are fixed sentences; a provider's own message text
// never passes through, and the key appears in no answer. Any thread; blocks
// for the request.
#pragma once

#include "common/result.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zantro::ai {

enum class Provider { openai, claude, local };

// "openai", "claude" or "local"; the dispatcher has checked the text.
Provider provider_from_text(std::string_view text);

enum class CallForm {
    guidance,         // the guidance system prompt, 1024 tokens, the reply text
    connection_test,  // no system prompt, 64 tokens, success is an empty text
};

// From the start of connecting until the reply has been read.
inline constexpr std::chrono::milliseconds kModelCallTimeout{60'000};
inline constexpr std::uint16_t kDefaultLocalPort = 11434;
inline constexpr std::uint64_t kGuidanceOutputTokens = 1024;
inline constexpr std::uint64_t kTestOutputTokens = 64;

inline constexpr std::string_view kEnterApiKey = "Enter an API key.";

// The fixed system prompt of guidance questions (604 characters).
extern const std::string_view kGuidanceSystemPrompt;

struct ModelCall {
    Provider provider = Provider::openai;
    std::string_view model;
    // The key the caller resolved; trimmed here, never sent to the local server.
    std::optional<std::string> api_key;
    std::optional<std::uint16_t> local_port;  // none: 11434
    std::string_view prompt;                  // sent unchanged
    CallForm form = CallForm::guidance;
    // Tests shorten this; the commands always use the default.
    std::chrono::milliseconds timeout = kModelCallTimeout;
};

// The reply text (guidance) or an empty text (connection test), or one of:
// "Enter a valid model ID.", "Could not initialize the model connection.",
// "Enter an API key.", "Enter a valid local port.", "The model connection
// timed out.", "Could not reach the model API.", "The model API returned HTTP
// <status> (<code>)." / "... HTTP <status>.", "Could not read the model
// response.", "The model response exceeded the size limit.", "The model API
// returned invalid JSON.", "The API did not return a model response.", "The
// model returned no text.".
Result<std::string> call_model(const ModelCall& call);

}  // namespace zantro::ai
