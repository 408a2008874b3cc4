// The fast reply writer gives exactly nlohmann's compact text, invalid UTF-8
// replaced, for every kind of value, plain strings or not.
#include "common/json_write.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using nlohmann::json;

std::string reference(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string written(const json& value) {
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

TEST(ZantroJsonWrite, RandomBytesMatchTheLibrary) {
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        std::string text(random() % 64, '\0');
        for (char& c : text) c = static_cast<char>(random() % 4 == 0 ? random() % 256 : 'a' + random() % 26);
        const json value = json{{"t", text}, {"list", json::array({text, round})}};
        ASSERT_EQ(written(value), reference(value));
    }
}

}  // namespace
