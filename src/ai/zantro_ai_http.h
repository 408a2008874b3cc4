// The one way the AI commands talk to a model API: a POST of a JSON body with
// a fresh HTTP client (no shared connection, no redirects, no proxy), one total
// deadline, and a cap on the reply enforced while it arrives. The answer tells
// apart the three places a call can end: before any status, on a status whose
// body could not be read whole, and on a status with its body. Internal to the
// AI area; any thread, blocking.
#pragma once

#include "ai/zantro_ai.h"
#include "common/http_client.h"
#include "common/result.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zantro::ai {

// No model reply may be larger; bigger ones stop being read at this size.
inline constexpr std::size_t kMaxModelReplyBytes = 4'194'304;

inline constexpr std::string_view kCouldNotInitialize = "Could not initialize the model connection.";
inline constexpr std::string_view kCouldNotReach = "Could not reach the model API.";
inline constexpr std::string_view kCouldNotRead = "Could not read the model response.";
inline constexpr std::string_view kReplyTooLarge = "The model response exceeded the size limit.";
inline constexpr std::string_view kInvalidJson = "The model API returned invalid JSON.";
inline constexpr std::string_view kInvalidModelId = "Enter a valid model ID.";

struct ModelPost {
    std::string url;
    http::Headers headers;  // content-type is added
    std::string body;
    std::chrono::milliseconds timeout;
    // False: an error status ends the exchange at its headers.
    bool read_error_bodies = true;
};

struct ModelExchange {
    enum class Outcome { timed_out, unreachable, status };
    enum class Body { read, unreadable, too_large, skipped };
    Outcome outcome = Outcome::unreachable;
    long status = 0;
    Body body_state = Body::skipped;
    std::string body;  // the reply as text, invalid UTF-8 replaced by U+FFFD
};

ModelExchange post_model_request(const ModelPost& post);

// The base URL of a provider's API plus `path`: the `openai` or `anthropic`
// endpoint, or plain http to 127.0.0.1 at `local_port` for the local server.
Result<std::string> model_url(Provider provider, std::uint16_t local_port, std::string_view path);

// The model ID without surrounding white space, when it is 1 to 256 bytes.
std::optional<std::string> checked_model_id(std::string_view model);

// "The model API returned HTTP <status>." as the tool step and the error-code
// rule use it.
std::string status_sentence(long status);

}  // namespace zantro::ai
