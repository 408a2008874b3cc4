// Small text rules of the AI commands: white space by the Unicode White_Space
// property (what "trimmed" means for model IDs, keys and prompts) and lengths
// in Unicode scalar values. Inputs are valid UTF-8, as every decoded JSON
// string is. Any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace zantro::ai {

// The text without White_Space characters at either end (a view into `text`).
std::string_view trim_white_space(std::string_view text);

// Unicode scalar values in the text (a character beyond U+FFFF counts once).
std::size_t scalar_count(std::string_view text);

}  // namespace zantro::ai
