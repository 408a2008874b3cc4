// Writing JSON text fast for replies to the page. The text is exactly what
// nlohmann's dump() gives (compact, invalid UTF-8 replaced by U+FFFD), but
// well-formed strings (base64 media, whole project documents) are escaped in
// runs instead of byte by byte, which made large replies slow; only text that
// is not valid UTF-8 goes through the library's writer. Any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace zantro::json_write {

// Appends the compact JSON text of `value` to `out`, object members in the
// order the value holds them.
void append(std::string& out, const nlohmann::json& value);
void append(std::string& out, const nlohmann::ordered_json& value);

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The text with U+FFFD in place of every byte that starts no well-formed
// UTF-8 sequence.
std::string valid_utf8(std::string text);

}  // namespace zantro::json_write
