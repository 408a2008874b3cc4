// The address rule of an HTTP MCP server: an absolute http(s) URL by the
// WHATWG URL standard with a host and no credentials, query or fragment
// (white space around it is tolerated by the parser and kept by the store).
// Also answers whether the address may carry a bearer token: HTTPS, or plain
// HTTP to this machine (127.0.0.0/8, localhost, ::1). Any thread.
#pragma once

#include "common/result.h"

#include <string_view>

namespace zantro::ai_package {

struct McpUrl {
    bool may_carry_token = false;
};

// Errors: "Enter a complete MCP URL." (not an absolute URL) or "Use an HTTP(S)
// MCP URL without credentials, query or fragment.".
Result<McpUrl> check_mcp_url(std::string_view text);

}  // namespace zantro::ai_package
