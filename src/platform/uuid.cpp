/*
 * Draws 16 random bytes and writes them as UUID text, and separately checks text for that same
 * shape without looking at the version or variant digits.
 */
#include "platform/uuid.h"

#include <sodium.h>

namespace zantro::platform {

std::string new_uuid_v4() {
    [[maybe_unused]] static const int sodium_ready = sodium_init();
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    // The high half becomes the version: 0xA7 turns into 0x47, printed as "47".
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    // The top two bits become the variant 10: 0xFF turns into 0xBF, so this group starts with 8,
    // 9, a or b.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

bool is_canonical_uuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace zantro::platform
