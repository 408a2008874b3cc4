// The strict JSON reader against JSONTestSuite's parsing table (data/
// json_parsing): every "y_" file must be accepted, every "n_" file refused,
// and an "i_" file may go either way but must answer, never crash or throw.
#include "common/json_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Case {
    std::string name;
    std::string text;
};

std::vector<Case> cases_starting_with(char kind) {
    std::vector<Case> cases;
    for (const auto& entry : fs::directory_iterator(ZANTRO_JSON_TEST_DATA)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 2 || name[0] != kind || name[1] != '_') continue;
        std::ifstream in(entry.path(), std::ios::binary);
        cases.push_back({name, std::string(std::istreambuf_iterator<char>(in), {})});
    }
    std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.name < b.name; });
    return cases;
}

TEST(JsonParsingCases, AcceptsEveryValidText) {
    const auto cases = cases_starting_with('y');
    EXPECT_EQ(cases.size(), 95u);
    for (const Case& c : cases) {
        const auto parsed = zantro::decode::parse(c.text);
        EXPECT_TRUE(parsed.ok()) << c.name << ": " << parsed.error();
    }
}

TEST(JsonParsingCases, RefusesEveryInvalidText) {
    const auto cases = cases_starting_with('n');
    EXPECT_EQ(cases.size(), 188u);
    for (const Case& c : cases) EXPECT_FALSE(zantro::decode::parse(c.text).ok()) << c.name << " was accepted";
}

TEST(JsonParsingCases, AnswersEveryOpenCase) {
    const auto cases = cases_starting_with('i');
    EXPECT_EQ(cases.size(), 35u);
    for (const Case& c : cases) {
        EXPECT_NO_THROW((void)zantro::decode::parse(c.text)) << c.name;
    }
}

}  // namespace
