// The parser against Node.js's own `URL` over one table: every input is
// parsed by both, and href, origin and pathname (or the failure) must agree.
#include "common/whatwg_url.h"
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kInputs = {
    // Schemes, ports and the host:port trap.
    "http://example.com", "HTTPS://Example.COM:443/a", "http://example.com:80/", "http://h:0080",
    "http://h:65535", "http://h:65536", "https://h:8443/", "host:8080", "localhost:3000/path",
    "1.2.3.4:80", "ws://h:80", "wss://h:443/x", "ftp://h:21/f", "ftp://h:22", "http://h:",
    "http://h:8a", "http://:80", "http://", "http:", "http:example.com", "http:/example.com",
    "http:\\\\example.com\\a\\b", "https:////h//x", "foo://", "foo://h:99/p", "foo:/a/../b",
    "mailto:someone@example.com", "javascript:alert(1)", "data:text/plain,a b",
    "1http://h", "h+t-t.p://x", "", "   ", "/relative", "//h/x", "?q",
    // Whitespace and controls.
    "  http://example.com/  ", "\t\nhttp://exa\tmple.com/a\nb\r", "http://ex ample.com",
    "http://a\x01" "b.com", "\x01http://h/\x1f",
    // Credentials.
    "http://user:pass@h/", "http://user@h", "http://:pass@h", "http://@h", "http://a@b@c/",
    "http://us er:p@ss:w@h", "http://u:@h", "http://@", "https://u:p@[::1]:8443/", "http://u^v:p^w@h/",
    // IPv4 forms.
    "http://127.0.0.1/", "http://127.1/", "http://0x7f.1/", "http://017700000001/",
    "http://4294967295/", "http://4294967296/", "http://1.2.3.256/", "http://256.1.1.1/",
    "http://1.2.3.4.5/", "http://1.2.3.4./", "http://0x/", "http://09/", "http://1.2.3.09/",
    "http://example.1/", "http://1.example/", "http://0xffffffff/", "http://1.0x100.3.4/",
    "http://999999999999999999999/",
    // IPv6 forms.
    "http://[::1]/", "http://[0:0:0:0:0:0:0:1]:8080/", "http://[2001:DB8::]/",
    "http://[1:0:0:2:0:0:0:3]/", "http://[::ffff:192.168.0.1]/", "http://[1::2::3]/",
    "http://[::1/", "http://[1:2:3:4:5:6:7:8:9]/", "http://[fe80::1%25eth0]/",
    "http://[::1.2.3.256]/", "http://[0:0::0:1]", "http://[1:2:3:4:5:6:7::]/",
    // Names.
    "http://EXAMPLE.com./", "http://exämple.com/", "http://BÜCHER.de/", "http://xn--bcher-kva.de/",
    "http://xn--a.com/", "http://ex%41mple.com/", "http://ex%2Fmple.com/", "http://a%zz.com/",
    "http://münchen.de:8080/x", "http://a_b.com/", "http://a*b.com/",
    "http://a<b.com/", "http://a^b/", "http://a|b/", "http://h%00/", "foo://a b/",
    "foo://a%20b/", "http://例え.テスト/", "http://faß.de/",
    // A NUL from "%00" ends a C string: the host must fail whole, not be cut there.
    "https://a%00.évil.example/", "http://127.0.0.1%00.évil.example/mcp", "https://bank.example%00.xn--vil-bma.example/",
    // Paths.
    "http://h/a/./b/../c", "http://h/a/%2e/b/%2E%2e/c", "http://h/..", "http://h/a/..",
    "http://h/a/b/.", "http://h/ä/ b/\"<>`{}^|", "http://h//", "http://h/a%2fb",
    "foo:/.//x", "foo://h/a/../..//b",
    // Queries and fragments.
    "http://h/?", "http://h/#", "http://h?a=b c&'x'#f g", "foo://h?'x'", "http://h/#a#b`<>\"",
    "http://h/?ä#ö", "http://h/a?b?c",
    // file URLs.
    "file:///etc/passwd", "file://localhost/x", "file://server/share", "file:c:/x",
    "file:///C|/x/../..", "file://C:/x", "file:/a",
};

// Inputs where Node.js 22 still follows an older edition of the standard,
// with the href the standard gives today: "^" in a path is percent-encoded.
const std::map<std::string, std::string> kNodeBehindTheStandard = {
    {"http://h/ä/ b/\"<>`{}^|", "http://h/%C3%A4/%20b/%22%3C%3E%60%7B%7D%5E|"},
};

nlohmann::json node_results() {
    const std::string script = R"(
const inputs = JSON.parse(require('fs').readFileSync(0, 'utf8'));
const out = inputs.map((s) => {
  try {
    const u = new URL(s);
    return { href: u.href, origin: u.origin, pathname: u.pathname };
  } catch { return null; }
});
process.stdout.write(JSON.stringify(out));
)";
    zantro::platform::SpawnOptions options{
        .program = std::string(ZANTRO_TEST_NODE_HOME) + "/bin/node",
        .arguments = {"-e", script},
        .input = nlohmann::json(kInputs).dump(),
    };
    auto run = zantro::platform::run_child(options);
    if (!run.ok()) ADD_FAILURE() << run.error();
    if (!run.ok() || run->exit_code != 0) return {};
    return nlohmann::json::parse(run->output);
}

TEST(WhatwgUrl, AgreesWithNodeOverTheTable) {
    const auto expected = node_results();
    ASSERT_EQ(expected.size(), kInputs.size());
    for (std::size_t i = 0; i < kInputs.size(); ++i) {
        SCOPED_TRACE("input: " + nlohmann::json(kInputs[i]).dump());
        const auto parsed = zantro::url::parse(kInputs[i]);
        if (auto standard = kNodeBehindTheStandard.find(kInputs[i]); standard != kNodeBehindTheStandard.end()) {
            ASSERT_TRUE(parsed.ok());
            EXPECT_EQ(parsed->href(), standard->second);
            continue;
        }
        if (expected[i].is_null()) {
            EXPECT_FALSE(parsed.ok()) << parsed->href();
            continue;
        }
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(parsed->href(), expected[i]["href"]);
        EXPECT_EQ(parsed->origin(), expected[i]["origin"]);
        EXPECT_EQ(parsed->pathname(), expected[i]["pathname"]);
    }
}

TEST(WhatwgUrl, ExposesTheParts) {
    auto url = zantro::url::parse(" https://u:p@Sub.EXAMPLE.com:8443/a/b?x=1#top ");
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->username, "u");
    EXPECT_EQ(url->password, "p");
    EXPECT_EQ(url->host, "sub.example.com");
    EXPECT_EQ(url->port, 8443);
    EXPECT_EQ(url->query, "x=1");
    EXPECT_EQ(url->fragment, "top");

    auto bare = zantro::url::parse("http://h/?#");
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare->query, "");  // an empty query is still a query
    EXPECT_EQ(bare->fragment, "");
    EXPECT_EQ(bare->port, std::nullopt);

    EXPECT_FALSE(zantro::url::parse("http://h/\xff").ok());  // not UTF-8
    // Hosts go through IDNA2008 (libidn2), which disallows symbols that
    // browsers still map (Node gives "xn--n3h.net"): such a host is refused.
    EXPECT_FALSE(zantro::url::parse("http://\u2603.net/").ok());
}

}  // namespace
