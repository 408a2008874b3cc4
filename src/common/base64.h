// The program's one base64 codec: standard alphabet (A-Z a-z 0-9 + /) with
// "=" padding. Decoding accepts canonical text only and fails with one of
// "Invalid symbol <byte>, offset <n>.", "Invalid input length: <n>",
// "Invalid last symbol <byte>, offset <n>." or "Invalid padding".
#pragma once

#include "common/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zantro::base64 {

// Any thread. Always padded.
std::string encode(std::span<const std::uint8_t> bytes);
// The same text appended to `out`, for a caller that reserved room around it
// (a reply of tens of megabytes is then never copied into another buffer).
void encode_append(std::string& out, std::span<const std::uint8_t> bytes);

// Any thread. Refuses white space, missing or surplus padding, padding out of
// place and set bits in the last symbol that the bytes do not use, so each
// content has exactly one accepted text.
Result<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace zantro::base64
