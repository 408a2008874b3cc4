#include "common/base64.h"

#include <array>

namespace zantro::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) entry = kInvalid;
    for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}
constexpr auto kDecodeTable = make_decode_table();

Error invalid_symbol(std::size_t offset, unsigned char byte) {
    return make_error("Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".");
}

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    encode_append(out, bytes);
    return out;
}

void encode_append(std::string& out, std::span<const std::uint8_t> bytes) {
    const std::size_t start = out.size();
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* o = out.data() + start;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        *o++ = kAlphabet[(n >> 18) & 63];
        *o++ = kAlphabet[(n >> 12) & 63];
        *o++ = kAlphabet[(n >> 6) & 63];
        *o++ = kAlphabet[n & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t n = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) n |= std::uint32_t{bytes[i + 1]} << 8;
        *o++ = kAlphabet[(n >> 18) & 63];
        *o++ = kAlphabet[(n >> 12) & 63];
        *o++ = rest == 2 ? kAlphabet[(n >> 6) & 63] : kPad;
        *o++ = kPad;
    }
}

// Which failure a text reports is fixed: a trailing stray byte after a
// complete text first, then the first bad symbol in the body, then the last
// group (padding placement, length, padding amount, unused bits).
Result<std::vector<std::uint8_t>> decode(std::string_view text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t length = text.size();
    const std::size_t rem = length % 4;

    // A single stray byte (a newline, say) after whole groups is named itself.
    if (rem == 1) {
        const unsigned char last = in[length - 1];
        if (last != kPad && kDecodeTable[last] == kInvalid) return invalid_symbol(length - 1, last);
    }

    // Every group but the last holds four alphabet symbols; the last group
    // (one to four symbols) may carry the padding.
    std::size_t body = length - rem;
    if (rem == 0 && body >= 4) body -= 4;

    std::vector<std::uint8_t> out;
    out.reserve(length / 4 * 3 + 3);
    out.resize(body / 4 * 3);
    std::uint8_t* o = out.data();
    for (std::size_t i = 0; i < body; i += 4) {
        std::uint32_t n = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const std::uint8_t morsel = kDecodeTable[in[i + j]];
            if (morsel == kInvalid) return invalid_symbol(i + j, in[i + j]);
            n = (n << 6) | morsel;
        }
        *o++ = static_cast<std::uint8_t>(n >> 16);
        *o++ = static_cast<std::uint8_t>(n >> 8);
        *o++ = static_cast<std::uint8_t>(n);
    }

    std::uint8_t morsels[4] = {0, 0, 0, 0};
    std::size_t morsel_count = 0;
    std::size_t padding_count = 0;
    std::size_t first_padding = 0;
    unsigned char last_symbol = 0;
    for (std::size_t i = body; i < length; ++i) {
        const unsigned char c = in[i];
        if (c == kPad) {
            // Padding can only follow two or three symbols of a group.
            if (i - body < 2) return invalid_symbol(i, c);
            if (padding_count == 0) first_padding = i;
            ++padding_count;
            continue;
        }
        if (padding_count > 0) return invalid_symbol(first_padding, kPad);
        const std::uint8_t morsel = kDecodeTable[c];
        if (morsel == kInvalid) return invalid_symbol(i, c);
        last_symbol = c;
        morsels[morsel_count++] = morsel;
    }

    if (length > 0 && morsel_count < 2) return make_error("Invalid input length: " + std::to_string(body + morsel_count));
    if ((padding_count + morsel_count) % 4 != 0) return make_error("Invalid padding");

    const std::size_t tail_bytes = morsel_count * 6 / 8;
    const std::uint32_t n = (std::uint32_t{morsels[0]} << 26) | (std::uint32_t{morsels[1]} << 20) |
                            (std::uint32_t{morsels[2]} << 14) | (std::uint32_t{morsels[3]} << 8);
    // Bits that no output byte uses must be zero, or two texts would give
    // the same bytes.
    const std::uint32_t unused = tail_bytes == 0 ? ~0u : (~0u >> (tail_bytes * 8));
    if ((n & unused) != 0) {
        return make_error("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                          std::to_string(body + morsel_count - 1) + ".");
    }
    for (std::size_t b = 0; b < tail_bytes; ++b) out.push_back(static_cast<std::uint8_t>(n >> (24 - 8 * b)));
    return out;
}

}  // namespace zantro::base64
