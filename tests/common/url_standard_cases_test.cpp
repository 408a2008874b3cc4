// The URL parser against the URL Standard's own table of cases (the
// web-platform-tests' urltestdata.json, beside this file as data/). One test
// per group of the table, as its comment lines divide it; every case must
// give the href and every part the table expects, or fail where it expects
// failure. The only exceptions are listed below, by input, with the reason.
#include "common/whatwg_url.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Cases where the parser differs on purpose. Hosts go through libidn2, which
// applies IDNA2008 and refuses symbols and other code points that browsers
// (UTS #46 with IDNA2003 compatibility) still map into Punycode.
const std::map<std::string, std::string> kDeliberateDifferences = {
    {"https://%e2%98%83", "U+2603 (a snowman) is disallowed by IDNA2008; browsers give xn--n3h"},
    {"ftp://%e2%98%83", "U+2603 (a snowman) is disallowed by IDNA2008; browsers give xn--n3h"},
};

struct Group {
    std::string name;  // a test name: the group's index and its comment
    std::string comment;
    std::vector<json> cases;
};

std::string test_name(std::size_t index, std::string_view comment) {
    std::string name = "g" + std::to_string(1000 + index).substr(1) + "_";
    for (const char c : comment) {
        if (name.size() >= 60) break;
        if (std::isalnum(static_cast<unsigned char>(c))) name.push_back(c);
        else if (name.back() != '_') name.push_back('_');
    }
    while (name.back() == '_') name.pop_back();
    return name;
}

std::vector<Group> load_groups() {
    std::ifstream in(ZANTRO_URL_TEST_DATA);
    const json table = json::parse(in, nullptr, /*allow_exceptions=*/false);
    std::vector<Group> groups;
    if (!table.is_array()) return groups;
    groups.push_back({.name = "", .comment = "(before the first comment)", .cases = {}});
    for (const json& entry : table) {
        if (entry.is_string()) {
            if (!groups.back().cases.empty()) groups.push_back({});
            groups.back().comment = entry.get<std::string>();
        } else {
            groups.back().cases.push_back(entry);
        }
    }
    for (std::size_t i = 0; i < groups.size(); ++i) groups[i].name = test_name(i, groups[i].comment);
    return groups;
}

const std::vector<Group>& groups() {
    static const std::vector<Group> kGroups = load_groups();
    return kGroups;
}

// The parts as the URL class shows them.
json parts_of(const zantro::url::Url& url) {
    const std::string hostname = url.host.value_or("");
    const std::string port = url.port ? std::to_string(*url.port) : "";
    return {
        {"href", url.href()},
        {"protocol", url.scheme + ":"},
        {"username", url.username},
        {"password", url.password},
        {"host", port.empty() ? hostname : hostname + ":" + port},
        {"hostname", hostname},
        {"port", port},
        {"pathname", url.pathname()},
        {"search", url.query && !url.query->empty() ? "?" + *url.query : ""},
        {"hash", url.fragment && !url.fragment->empty() ? "#" + *url.fragment : ""},
        {"origin", url.origin()},
    };
}

// Parses one case as `new URL(input, base)` does.
zantro::Result<zantro::url::Url> parse_case(const json& entry) {
    const std::string input = entry["input"].get<std::string>();
    if (entry["base"].is_null()) return zantro::url::parse(input);
    auto base = zantro::url::parse(entry["base"].get<std::string>());
    if (!base) return zantro::make_error("the base does not parse");
    return zantro::url::parse(input, *base);
}

class UrlStandardCases : public testing::TestWithParam<Group> {};

TEST_P(UrlStandardCases, GiveTheExpectedUrlOrFailure) {
    for (const json& entry : GetParam().cases) {
        const std::string input = entry["input"].get<std::string>();
        const std::string label = "input " + entry["input"].dump() + " base " + entry["base"].dump();
        if (kDeliberateDifferences.contains(input)) {
            EXPECT_FALSE(parse_case(entry).ok()) << label << ": listed as refused on purpose, but parses";
            continue;
        }
        const auto parsed = parse_case(entry);
        if (entry.value("failure", false)) {
            EXPECT_FALSE(parsed.ok()) << label << ": must fail, parsed as " << parsed->href();
            continue;
        }
        if (!parsed.ok()) {
            ADD_FAILURE() << label << ": fails, expected " << entry["href"];
            continue;
        }
        const json got = parts_of(*parsed);
        for (const auto& [part, value] : got.items()) {
            if (!entry.contains(part)) continue;  // older cases give no origin
            EXPECT_EQ(value, entry[part]) << label << ": " << part;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UrlStandardCases, testing::ValuesIn(groups()),
                         [](const testing::TestParamInfo<Group>& info) { return info.param.name; });

// The table itself: read whole, and every listed difference is one of its inputs.
TEST(UrlStandardTable, IsReadAndListsOnlyItsOwnInputs) {
    std::size_t cases = 0;
    std::map<std::string, bool> inputs;
    for (const auto& group : groups()) {
        cases += group.cases.size();
        for (const auto& entry : group.cases) inputs[entry["input"].get<std::string>()] = true;
    }
    EXPECT_EQ(cases, 869u);
    for (const auto& [input, reason] : kDeliberateDifferences) EXPECT_TRUE(inputs.contains(input)) << input;
}

}  // namespace
