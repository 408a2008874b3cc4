// Writing JSON text fast for replies to the page. The text is exactly what
// nlohmann's dump() gives (compact, invalid UTF-8 replaced by U+FFFD), but
// long plain strings (base64 media, documents) are copied as they stand
// instead of being escaped byte by byte, which is what makes large replies
// slow. Any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zantro::json_write {

// Appends the compact JSON text of `value` to `out`.
void append(std::string& out, const nlohmann::json& value);

}  // namespace zantro::json_write
