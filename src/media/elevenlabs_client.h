// Every exchange with ElevenLabs: a fresh client per request with one total
// deadline of 180 seconds and no redirects, the key in the xi-api-key header,
// and one response check that turns a failed status into a fixed sentence
// without reading the body and reads a good body under a 32 MiB cap. No error
// carries the body, a header or the key. Any thread; no shared state.
#pragma once

#include "common/http_client.h"
#include "common/result.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace zantro::media {

inline constexpr std::size_t kMaxMediaResponseBytes = 32 * 1024 * 1024;
inline constexpr std::chrono::seconds kMediaDeadline{180};

inline constexpr std::string_view kCannotCreateConnection = "Cannot create media connection.";
inline constexpr std::string_view kCannotReach = "Cannot reach ElevenLabs.";
inline constexpr std::string_view kRejectedKey = "ElevenLabs rejected the API key.";
inline constexpr std::string_view kDenied = "ElevenLabs denied access. Check this key's permissions and account access.";
inline constexpr std::string_view kRateLimited =
    "ElevenLabs quota or rate limit reached. Check your account before retrying.";
inline constexpr std::string_view kInterrupted =
    "Media response interrupted. Check provider history before retrying.";
inline constexpr std::string_view kTooLarge = "Media response exceeds 32 MiB. Check provider history before retrying.";
inline constexpr std::string_view kInvalidAccount = "Invalid ElevenLabs account response.";
inline constexpr std::string_view kNoAccount =
    "ElevenLabs did not return an authenticated account. Enable User read access for the connection test.";

// "ElevenLabs returned HTTP <status>. A failed generation may ..." and the
// fixed sentences of 401, 403 and 429.
std::string status_sentence(long status);

// The media type of a Content-Type value: up to the first ';', as it is;
// empty when absent or holding a byte other than tab or 0x20..0x7E.
std::string content_type_of(std::string_view header);

// A checked reply: the whole body and its content type.
struct MediaReply {
    std::string body;
    std::string content_type;
};

// How an exchange failed: before any reply arrived (the caller words that
// itself), or with one of the response check's sentences.
struct MediaFailure {
    bool no_response = false;
    std::string text;
};

// The base address of the ElevenLabs entry in the endpoints module.
Result<std::string> elevenlabs_base_url();

// Sends `request` (url, method, headers, body set by the caller) with the
// key (none when empty), the deadline, no redirects and the response check.
Result<MediaReply, MediaFailure> elevenlabs_exchange(http::Request request, std::string_view key);

// GET /v1/user and check that it names an account.
Status test_elevenlabs_account(std::string_view key);

}  // namespace zantro::media
