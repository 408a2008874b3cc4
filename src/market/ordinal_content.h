// Raw content of one Bitcoin inscription, asked of a short list of content
// servers in a fixed order: the VORLIX_CONTENT_BASE_URL override when set,
// the maker's inscription service ("inscriptions" endpoint + /api/inscription,
// asked with ?raw=1) and the public ordinals content server
// ("ordinals-content" endpoint + /content). The first usable answer wins;
// otherwise every failed attempt is reported, joined by " | ". Nothing is
// kept between calls. Any thread; blocks for up to 30 seconds per base.
#pragma once

#include "common/result.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace zantro::market {

inline constexpr std::string_view kInvalidInscriptionId = "Invalid inscription ID";
inline constexpr std::string_view kContentOverrideVariable = "VORLIX_CONTENT_BASE_URL";
inline constexpr std::string_view kContentOverrideRefused =
    "VORLIX_CONTENT_BASE_URL must be an HTTPS /content base (localhost HTTP allowed for development)";

// A content body holds at least 1 and at most this many bytes; more is
// refused while it arrives, so one call never holds more than this.
inline constexpr std::size_t kMaxOrdinalContentBytes = 16 * 1024 * 1024;

// 64 hexadecimal digits (either case), "i", 1 to 12 decimal digits; nothing
// else, not even surrounding white space.
bool is_inscription_id(std::string_view id);

// HTTP's standard reason phrase for a status code, or "<unknown status code>".
std::string_view http_reason_phrase(long status);

struct ContentFetchOptions {
    // One deadline over the whole exchange with each base, body included.
    std::chrono::milliseconds timeout = std::chrono::seconds(30);
};

// The content bytes, or "Invalid inscription ID", the override refusal, or
// the attempt records "<base>: <reason>" joined by " | ".
Result<std::string> fetch_ordinal_content(std::string_view inscription_id, const ContentFetchOptions& options = {});

}  // namespace zantro::market
