#include "ai_package/mcp_url.h"

#include "ai_package/zantro_mcp.h"
#include "common/whatwg_url.h"

#include <algorithm>

namespace zantro::ai_package {
namespace {

// The parser serializes every IPv4 host as four decimal parts, so a host in
// 127.0.0.0/8 always reads "127.a.b.c" with digits only; "127.example.com"
// is a domain and does not pass.
bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    if (!host.starts_with("127.")) return false;
    if (std::count(host.begin(), host.end(), '.') != 3) return false;
    return std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

}  // namespace

Result<McpUrl> check_mcp_url(std::string_view text) {
    auto parsed = url::parse(text);
    if (!parsed) return make_error(std::string(kEnterUrl));
    const url::Url& url = *parsed;
    const bool https = url.scheme == "https";
    if ((!https && url.scheme != "http") || !url.host || url.host->empty() || !url.username.empty() ||
        !url.password.empty() || url.query || url.fragment) {
        return make_error(std::string(kPlainUrlOnly));
    }
    return McpUrl{.may_carry_token = https || is_loopback_host(*url.host)};
}

}  // namespace zantro::ai_package
