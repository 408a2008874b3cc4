// The fast reply writer gives exactly nlohmann's compact text, invalid UTF-8
// replaced, for every kind of value, plain strings or not.
#include "common/json_write.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using nlohmann::json;

// An indent of -1 gives the one-line form, false leaves non-ASCII characters unescaped, and the
// replace handler writes U+FFFD where the default one would throw on invalid UTF-8.
std::string reference(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string written(const json& value) {
    // The leading "o" stands for text already in the buffer. If append overwrote it instead of
    // adding behind it, substr would cut off a character of the value and the comparison would
    // fail.
    std::string out = "o";
    zantro::json_write::append(out, value);
    return out.substr(1);
}

TEST(ZantroJsonWrite, MatchesTheLibrarysTextForEveryKindOfValue) {
    const json values[] = {
        nullptr, true, false, 0, -17, 18446744073709551615ull, 1.5, -0.0, 1e300,
        "", "plain base64+/=", "quote\" back\\slash", "tab\tnew\nline\x01\x1f", "del\x7f", "é😀\u2028",
        std::string("bad \xff\xfe utf-8 \xc3"), std::string("nul\0inside", 10),
        json::array(), json::object(),
        json{{"key", "k"}, {"mime", "image/png"}, {"version", "v1"}, {"updatedAt", 1700000000000}, {"base64", "iVBORw0KGgo="}},
        json{{"nested", json::array({1, "two", json{{"é", nullptr}}, json::array()})}, {"q\"k", "v"}},
    };
    for (const json& value : values) EXPECT_EQ(written(value), reference(value)) << reference(value);
}

// The lead byte tells the length and each later byte carries six bits: 0xe9 becomes 0xc3 0xa9.
// Surrogates and values above 0x10ffff are not checked, so the caller must not pass them.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
        // For 0x1f600 the four bytes are 0xf0 0x9f 0x98 0x80.
        out.push_back(static_cast<char>(0xf0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
}

TEST(ZantroJsonWrite, RandomWellFormedTextMatchesTheLibrary) {
    // The fixed seed makes each run produce the same texts, so a failing round can be repeated.
    std::mt19937 random(11);
    // These include both sides of each change in UTF-8 length, such as 0x7ff and 0x800, and the
    // neighbours of the surrogate range, 0xd7ff and 0xe000.
    const char32_t samples[] = {0, 1, 0x1f, '"', '\\', '/', 0x7f, 0x80, 0xe9, 0x7ff, 0x800, 0x2028,
                                0xd7ff, 0xe000, 0xfffd, 0xffff, 0x10000, 0x1f600, 0x10ffff};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) {
            append_utf8(text, random() % 3 == 0 ? samples[random() % std::size(samples)]
                                                : static_cast<char32_t>('a' + random() % 26));
        }
        ASSERT_EQ(written(json(text)), reference(json(text)));
    }
}

TEST(ZantroJsonWrite, RandomBytesMatchTheLibrary) {
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        std::string text(random() % 64, '\0');
        // About a quarter of the bytes may take any value and the rest are letters, so faults fall
        // between plain stretches.
        for (char& c : text) c = static_cast<char>(random() % 4 == 0 ? random() % 256 : 'a' + random() % 26);
        const json value = json{{"t", text}, {"list", json::array({text, round})}};
        ASSERT_EQ(written(value), reference(value));
    }
}

TEST(ZantroJsonWrite, InvalidUtf8IsReplacedAsTheWriterReplacesIt) {
    EXPECT_TRUE(zantro::json_write::is_valid_utf8("é😀 plain"));
    // In order: a byte that never occurs in UTF-8, a lead byte with nothing after it, the
    // surrogate 0xd800, the value 0x110000 above the Unicode range, and "/" spelled in two bytes
    // instead of one.
    for (const char* bad : {"\xff", "\xc3", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc0\xaf"}) {
        EXPECT_FALSE(zantro::json_write::is_valid_utf8(bad)) << bad;
        // Long ASCII runs are passed eight bytes a step: a fault or a whole
        // sequence is found at any place in such a step, and at the end.
        for (std::size_t before = 0; before < 17; ++before) {
            const std::string run(before, 'a');
            EXPECT_FALSE(zantro::json_write::is_valid_utf8(run + bad + run)) << before << bad;
            EXPECT_FALSE(zantro::json_write::is_valid_utf8(run + bad)) << before << bad;
            EXPECT_TRUE(zantro::json_write::is_valid_utf8(run + "\xf0\x9f\x98\x80" + run)) << before;
        }
    }
    EXPECT_EQ(zantro::json_write::valid_utf8("ok"), "ok");
    // The literal is split because a hex escape would take the following "b" as another digit. The
    // single bad byte grows to the three bytes of U+FFFD.
    EXPECT_EQ(zantro::json_write::valid_utf8("a\xff" "b"), "a\xef\xbf\xbd" "b");
}

}  // namespace
