#include "stores/project_header_scan.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace zantro::stores {
namespace {

constexpr std::string_view kAcceptedSchema = "vorlix-zantro";

// The longest number the pass reads itself, and the most exponent digits. The
// reader refuses a number beyond double's range ("number overflow"); a token
// within both bounds is below 10^298, so the pass never accepts one.
constexpr std::ptrdiff_t kMaxNumberLength = 200;
constexpr std::ptrdiff_t kMaxExponentDigits = 2;

// Whether any of the eight bytes ends a run of plain string text: a quote, a
// backslash, a control character or a byte of a multi-byte sequence.
bool has_special_byte(std::uint64_t v) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const auto has_zero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    const std::uint64_t below_space = (v - kOnes * 0x20) & ~v & kHighs;
    return ((v & kHighs) | below_space | has_zero(v ^ (kOnes * '"')) | has_zero(v ^ (kOnes * '\\'))) != 0;
}

int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

class Scanner {
public:
    explicit Scanner(std::string_view text)
        : m_at(reinterpret_cast<const unsigned char*>(text.data())), m_end(m_at + text.size()) {}

    bool run();

private:
    enum class Want { FirstMember, Member, FirstItem, Value, After };
    enum class Field { Other, Schema, Version };

    std::ptrdiff_t left() const { return m_end - m_at; }
    void skip_space() {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t')) ++m_at;
    }
    bool string(std::string_view& content, bool& escaped);
    bool escape();
    bool utf8_sequence();
    int hex4();
    bool number();
    bool literal(std::string_view word);

    const unsigned char* m_at;
    const unsigned char* m_end;
};

bool Scanner::run() {
    std::vector<char> open;  // '{' or '[' of each container not yet closed
    open.reserve(64);
    bool schema_seen = false;
    bool version_seen = false;
    Field field = Field::Other;  // the header field whose value comes next
    Want want = Want::Value;
    for (;;) {
        skip_space();
        if (want == Want::After && open.empty()) return m_at == m_end && schema_seen && version_seen;
        if (m_at == m_end) return false;
        switch (want) {
            case Want::FirstMember:
                if (*m_at == '}') {
                    ++m_at;
                    open.pop_back();
                    want = Want::After;
                    continue;
                }
                [[fallthrough]];
            case Want::Member: {
                if (*m_at != '"') return false;
                ++m_at;
                std::string_view key;
                bool escaped = false;
                if (!string(key, escaped)) return false;
                field = Field::Other;
                if (open.size() == 1) {
                    // A header key written with escapes is left to the reader.
                    if (escaped) return false;
                    if (key == "schema") {
                        if (schema_seen) return false;
                        schema_seen = true;
                        field = Field::Schema;
                    } else if (key == "version") {
                        if (version_seen) return false;
                        version_seen = true;
                        field = Field::Version;
                    }
                }
                skip_space();
                if (m_at == m_end || *m_at != ':') return false;
                ++m_at;
                want = Want::Value;
                continue;
            }
            case Want::FirstItem:
                if (*m_at == ']') {
                    ++m_at;
                    open.pop_back();
                    want = Want::After;
                    continue;
                }
                [[fallthrough]];
            case Want::Value: {
                const Field here = std::exchange(field, Field::Other);
                const unsigned char c = *m_at;
                want = Want::After;
                if (open.empty() && c != '{') return false;  // the document is an object
                if (here == Field::Schema) {
                    std::string_view schema;
                    bool escaped = false;
                    if (c != '"') return false;
                    ++m_at;
                    if (!string(schema, escaped) || escaped || schema != kAcceptedSchema) return false;
                    continue;
                }
                if (here == Field::Version) {
                    // Exactly "1": whatever follows must end the value.
                    if (c != '1') return false;
                    ++m_at;
                    continue;
                }
                switch (c) {
                    case '{':
                    case '[':
                        if (open.size() >= kPlainScanMaxDepth) return false;
                        open.push_back(static_cast<char>(c));
                        ++m_at;
                        want = c == '{' ? Want::FirstMember : Want::FirstItem;
                        continue;
                    case '"': {
                        ++m_at;
                        std::string_view ignored;
                        bool escaped = false;
                        if (!string(ignored, escaped)) return false;
                        continue;
                    }
                    case 't':
                        if (!literal("true")) return false;
                        continue;
                    case 'f':
                        if (!literal("false")) return false;
                        continue;
                    case 'n':
                        if (!literal("null")) return false;
                        continue;
                    default:
                        if (!number()) return false;
                        continue;
                }
                continue;
            }
            case Want::After: {
                const unsigned char c = *m_at++;
                if (c == ',') {
                    want = open.back() == '{' ? Want::Member : Want::Value;
                } else if ((c == '}' && open.back() == '{') || (c == ']' && open.back() == '[')) {
                    open.pop_back();
                } else {
                    return false;
                }
                continue;
            }
        }
    }
}

// From just after the opening quote to just after the closing one.
bool Scanner::string(std::string_view& content, bool& escaped) {
    const unsigned char* start = m_at;
    for (;;) {
        // Most of a document is plain text inside strings: eight bytes a step.
        while (left() >= 8) {
            std::uint64_t block;
            std::memcpy(&block, m_at, sizeof block);
            if (has_special_byte(block)) break;
            m_at += 8;
        }
        if (m_at == m_end) return false;
        const unsigned char c = *m_at;
        if (c == '"') {
            content = {reinterpret_cast<const char*>(start), static_cast<std::size_t>(m_at - start)};
            ++m_at;
            return true;
        }
        if (c == '\\') {
            escaped = true;
            if (!escape()) return false;
        } else if (c < 0x20) {
            return false;
        } else if (c < 0x80) {
            ++m_at;
        } else if (!utf8_sequence()) {
            return false;
        }
    }
}

bool Scanner::escape() {
    ++m_at;  // the backslash
    if (m_at == m_end) return false;
    switch (*m_at++) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't': return true;
        case 'u': {
            const int unit = hex4();
            if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
            if (unit < 0xD800 || unit > 0xDBFF) return true;
            // A high surrogate stands only before a low one.
            if (left() < 2 || m_at[0] != '\\' || m_at[1] != 'u') return false;
            m_at += 2;
            const int low = hex4();
            return low >= 0xDC00 && low <= 0xDFFF;
        }
        default: return false;
    }
}

int Scanner::hex4() {
    if (left() < 4) return -1;
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_digit(m_at[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    m_at += 4;
    return unit;
}

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF.
bool Scanner::utf8_sequence() {
    const unsigned char lead = *m_at;
    std::ptrdiff_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return false;
    }
    if (left() < length || m_at[1] < low || m_at[1] > high) return false;
    for (std::ptrdiff_t i = 2; i < length; ++i) {
        if (m_at[i] < 0x80 || m_at[i] > 0xBF) return false;
    }
    m_at += length;
    return true;
}

bool Scanner::number() {
    const unsigned char* start = m_at;
    if (*m_at == '-') ++m_at;
    if (m_at == m_end || !is_digit(*m_at)) return false;
    if (*m_at++ != '0') {
        while (m_at != m_end && is_digit(*m_at)) ++m_at;
    }
    if (m_at != m_end && *m_at == '.') {
        ++m_at;
        if (m_at == m_end || !is_digit(*m_at)) return false;
        while (m_at != m_end && is_digit(*m_at)) ++m_at;
    }
    if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
        ++m_at;
        if (m_at != m_end && (*m_at == '+' || *m_at == '-')) ++m_at;
        const unsigned char* digits = m_at;
        while (m_at != m_end && is_digit(*m_at)) ++m_at;
        if (m_at == digits || m_at - digits > kMaxExponentDigits) return false;
    }
    return m_at - start <= kMaxNumberLength;
}

bool Scanner::literal(std::string_view word) {
    if (left() < static_cast<std::ptrdiff_t>(word.size()) || std::memcmp(m_at, word.data(), word.size()) != 0) {
        return false;
    }
    m_at += word.size();
    return true;
}

}  // namespace

bool plainly_accepted_project_text(std::string_view text) { return Scanner(text).run(); }

}  // namespace zantro::stores
