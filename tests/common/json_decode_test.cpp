#include "common/json_decode.h"

#include <gtest/gtest.h>

using nlohmann::json;
using namespace zantro;

TEST(ZantroJsonDecode, Smoke) {
    EXPECT_EQ(decode::u64(json::parse("1.0")).error(), "invalid type: floating point `1.0`, expected u64");
}
