// Unicode rules that the record stores share when they check text typed by the
// user: white space by the Unicode White_Space property, lengths in UTF-16 code
// units, and the full (language-independent) lower-case mapping. Any thread;
// the inputs are valid UTF-8, as every decoded JSON string is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zantro::stores {

// White space removed at both ends.
std::string trim_white_space(std::string_view text);

// Runs of white space become one U+0020; leading and trailing runs go.
std::string collapse_white_space(std::string_view text);

// Code units of the text in UTF-16 (a character beyond U+FFFF counts two).
std::size_t utf16_length(std::string_view text);

// The full Unicode lower-case form (İ becomes i + U+0307, a final Σ becomes ς).
std::string full_lower_case(std::string_view text);

}  // namespace zantro::stores
