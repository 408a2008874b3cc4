/*
 * Checks Base64 encoding and decoding of byte vectors: known pairs in both directions, random data
 * through a round trip, and malformed text with the exact error expected. The decoder is strict,
 * so padding is required and text that a lenient decoder might accept is refused.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

#include <random>

namespace zantro {
namespace {

// Bytes above 0x7f come out right even where char is signed, because converting to an unsigned
// byte wraps: \xfb becomes 251.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(ZantroBase64, EncodesStandardPaddedText) {
    struct Case {
        std::string_view plain, encoded;
    };
    // RFC 4648 section 10 vectors, plus the two symbols beyond letters and digits.
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"},
                          Case{"\xfb\xff\xbf", "+/+/"}}) {
        EXPECT_EQ(base64::encode(bytes_of(c.plain)), c.encoded);
        // Appended after what the text already holds, which stays as it was.
        std::string appended = "\x1es";
        base64::encode_append(appended, bytes_of(c.plain));
        EXPECT_EQ(appended, "\x1es" + std::string(c.encoded));
        auto decoded = base64::decode(c.encoded);
        ASSERT_TRUE(decoded) << c.encoded << ": " << decoded.error();
        EXPECT_EQ(*decoded, bytes_of(c.plain));
    }
}

TEST(ZantroBase64, RoundTripsEveryLengthOfRandomBytes) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Lengths 0 to 299 cover the three remainders modulo 3, and with them no padding, one sign and
    // two.
    for (std::size_t length = 0; length < 300; ++length) {
        std::vector<std::uint8_t> bytes(length);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        auto decoded = base64::decode(base64::encode(bytes));
        ASSERT_TRUE(decoded) << length;
        EXPECT_EQ(*decoded, bytes);
    }
}

// Messages give a symbol as its byte value and count offsets from zero: the h in Zh== is 104 at
// offset 1. A bad symbol is reported ahead of a bad length, as the five-character text ending in a
// newline shows.
TEST(ZantroBase64, RefusesNonCanonicalTextWithTheDecodersMessage) {
    struct Case {
        std::string_view text, message;
    };
    // A final symbol may carry bits that belong to no byte, and these must be zero. In Zh== the h
    // stands for 33, binary 100001, whose low four bits are unused and not all clear; g, 32, is
    // the accepted form. Likewise 9 is 61 where 8, which is 60, would pass.
    for (const Case& c : {
             Case{"Zg", "Invalid padding"},           // one byte without its padding
             Case{"Zm8", "Invalid padding"},
             Case{"Zg=", "Invalid padding"},
             Case{"Z", "Invalid input length: 1"},
             Case{"Zm9vY", "Invalid input length: 5"},
             Case{"Zh==", "Invalid last symbol 104, offset 1."},  // unused bits set
             Case{"Zm9=", "Invalid last symbol 57, offset 2."},
             Case{"Zm9v\n", "Invalid symbol 10, offset 4."},
             Case{"Zm 9v", "Invalid symbol 32, offset 2."},
             Case{"Z===", "Invalid symbol 61, offset 1."},
             Case{"====", "Invalid symbol 61, offset 0."},
             Case{"Zg==Zm9v", "Invalid symbol 61, offset 2."},   // padding in the middle
             Case{"Zm=v", "Invalid symbol 61, offset 2."},       // symbol after padding
             Case{"Zm9v-_==", "Invalid symbol 45, offset 4."},   // URL-safe alphabet
             Case{"Zm9v\xc3\xa9", "Invalid symbol 195, offset 4."},
             Case{"Zm9vYmFy=", "Invalid symbol 61, offset 8."},
             Case{"Zm9vYmFy====", "Invalid symbol 61, offset 8."},
         }) {
        auto decoded = base64::decode(c.text);
        ASSERT_FALSE(decoded) << c.text;
        EXPECT_EQ(decoded.error(), c.message) << c.text;
    }
}

}  // namespace
}  // namespace zantro
