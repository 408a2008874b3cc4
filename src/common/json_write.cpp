/*
 * Turns JSON values into compact text appended to the caller's string, and rebuilds a parsed value
 * as a ReplyValue. Writing recurses through objects and arrays. A string is first checked as
 * UTF-8: a well-formed one is escaped here, while a malformed one goes to the library's
 * serializer, as numbers, booleans and null do. The same sequence check serves the repair of plain
 * text, which puts U+FFFD in place of bad bytes.
 */
#include "common/json_write.h"

#include "common/command_message.h"

#include <cstdint>
#include <cstring>

namespace zantro::json_write {

namespace {

// The length of the well-formed UTF-8 sequence at p (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when the bytes there are not one.
std::size_t sequence_length(const unsigned char* p, const unsigned char* end) {
    // Reads *p at once, so the caller must ensure p < end.
    if (*p < 0x80) return 1;
    std::size_t extra = 0;
    unsigned char low = 0x80, high = 0xbf;  // bounds of the second byte
    if (*p >= 0xc2 && *p <= 0xdf) {
        extra = 1;
    } else if (*p >= 0xe0 && *p <= 0xef) {
        extra = 2;
        // The second byte's bounds shut out what the lead byte alone cannot: after e0, overlong
        // forms below U+0800; after ed, the surrogates from U+D800.
        if (*p == 0xe0) low = 0xa0;
        if (*p == 0xed) high = 0x9f;
    } else if (*p >= 0xf0 && *p <= 0xf4) {
        extra = 3;
        if (*p == 0xf0) low = 0x90;
        if (*p == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    // The length test comes first so that p[1] is never read past the end. For e2 82 at the end of
    // a text, two bytes remain and extra is 2, so the answer is 0.
    if (static_cast<std::size_t>(end - p) <= extra || p[1] < low || p[1] > high) return 0;
    for (std::size_t i = 2; i <= extra; ++i) {
        if ((p[i] & 0xc0) != 0x80) return 0;
    }
    return extra + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Texts are mostly ASCII (a project document of megabytes): pass
        // eight such bytes a step.
        std::uint64_t block;
        // The mask tests the top bit of all eight bytes, so byte order does not matter; memcpy
        // allows p to be unaligned.
        if (end - p >= 8 && (std::memcpy(&block, p, sizeof block), (block & 0x8080808080808080ull) == 0)) {
            p += 8;
            continue;
        }
        const std::size_t length = sequence_length(p, end);
        if (length == 0) return false;
        p += length;
    }
    return true;
}

// Well-formed text comes back unchanged. In e2 82 62 the third byte is no continuation, so e2 and
// then 82 each become U+FFFD and the 62 ("b") is kept.
std::string valid_utf8(std::string text) {
    if (is_valid_utf8(text)) return text;
    std::string out;
    out.reserve(text.size() + 8);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const std::size_t length = sequence_length(p, end);
        if (length == 0) {
            out.append("\xef\xbf\xbd");  // U+FFFD for each byte that starts no sequence
            ++p;
        } else {
            out.append(reinterpret_cast<const char*>(p), length);
            p += length;
        }
    }
    return out;
}

namespace {

// Writes a well-formed UTF-8 string quoted and escaped as the library does:
// runs of ordinary bytes are copied whole.
void append_escaped(std::string& out, const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    // Start of the bytes not yet copied. For a"b the quote at index 1 flushes "a" and sets run to
    // 2; the append after the loop writes "b".
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            out.append("\\u00");
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xf]);
        }
    }
    // If the last byte was escaped, run equals text.size(), a position append accepts, and nothing
    // is added.
    out.append(text, run, text.size() - run);
    out.push_back('"');
}

template <typename Json>
void append_dump(std::string& out, const Json& value) {
    // The serializer writes straight to the end of out, with no temporary string. With the replace
    // handler, malformed UTF-8 yields U+FFFD instead of an exception.
    nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                              Json::error_handler_t::replace);
    writer.dump(value, false, false, 0);
}

template <typename Json>
void append_value(std::string& out, const Json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::string: {
        const auto& text = value.template get_ref<const std::string&>();
        if (!is_valid_utf8(text)) return append_dump(out, value);
        return append_escaped(out, text);
    }
    case nlohmann::json::value_t::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first) out.push_back(',');
            first = false;
            // Wrapping the key as a JSON string gives it the same UTF-8 check and escaping as a
            // string value.
            append_value(out, Json(key));
            out.push_back(':');
            append_value(out, member);
        }
        out.push_back('}');
        return;
    }
    case nlohmann::json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& element : value) {
            if (!first) out.push_back(',');
            first = false;
            append_value(out, element);
        }
        out.push_back(']');
        return;
    }
    default:
        return append_dump(out, value);
    }
}

}  // namespace

void append(std::string& out, const nlohmann::json& value) { append_value(out, value); }
void append(std::string& out, const nlohmann::ordered_json& value) { append_value(out, value); }

}  // namespace zantro::json_write

namespace zantro {

ReplyValue to_reply_value(nlohmann::json value) {
    switch (value.type()) {
    case nlohmann::json::value_t::string: return ReplyValue(std::move(value.get_ref<std::string&>()));
    case nlohmann::json::value_t::object: {
        // Starting from an explicit object keeps an empty one an object rather than null; the
        // array case does likewise.
        ReplyValue out = ReplyValue::object();
        // Going through the underlying object_t gives mutable members that can be moved from; keys
        // are const in the map.
        for (auto& [key, member] : value.get_ref<nlohmann::json::object_t&>()) {
            out.emplace(key, to_reply_value(std::move(member)));
        }
        return out;
    }
    case nlohmann::json::value_t::array: {
        ReplyValue out = ReplyValue::array();
        auto& elements = value.get_ref<nlohmann::json::array_t&>();
        out.get_ref<ReplyValue::array_t&>().reserve(elements.size());
        for (auto& element : elements) out.push_back(to_reply_value(std::move(element)));
        return out;
    }
    default: return ReplyValue(value);
    }
}

}  // namespace zantro
