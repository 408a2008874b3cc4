// URL parsing as browsers and Node.js do it (the WHATWG URL Standard), for the
// places where a user's address must mean to us what it means to the browser
// or Node.js worker that later opens it: service addresses and website origins.
// libcurl's parser differs on exactly the cases that matter there ("host:8080"
// is a URL with the scheme "host"; spaces around an address are dropped;
// internationalized hosts become their ASCII form), so it is not used for this.
//
// A URL is parsed on its own or against a base URL. Hosts go through
// libidn2 (UTS #46 mapping, non-transitional) when they are not plain ASCII;
// as libidn2 applies IDNA2008, a host with a symbol that browsers still accept
// ("\u2603.net") is refused here.
// Pure functions; safe on any thread.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zantro::url {

struct Url {
    std::string scheme;  // lower-case, without the ':'
    std::string username;  // percent-encoded as serialized
    std::string password;
    // The serialized host: a lower-case ASCII domain, a dotted IPv4 address,
    // an IPv6 address in brackets, an opaque host, or empty. None: no host.
    std::optional<std::string> host;
    // None when absent or equal to the scheme's default port.
    std::optional<std::uint16_t> port;
    // A URL such as "mailto:x" has one opaque path text instead of segments.
    bool opaque_path = false;
    std::string opaque_path_text;
    std::vector<std::string> path;
    std::optional<std::string> query;     // without the '?'; empty when "?" ends the URL
    std::optional<std::string> fragment;  // without the '#'

    bool is_special() const;
    // The whole URL as `URL.href` gives it.
    std::string href() const;
    // `URL.pathname`.
    std::string pathname() const;
    // `URL.origin`: "scheme://host[:port]" for http, https, ws, wss and ftp,
    // the origin of the http or https URL inside a blob URL, and "null" for
    // everything else.
    std::string origin() const;
};

// The scheme's default port (80 for http, 443 for https, ...), if it has one.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Fails (with the text "Invalid URL") wherever `new URL(input)` throws.
// Leading and trailing C0 controls and spaces are dropped, and tabs and line
// breaks anywhere are removed, as the standard says. Input that is not valid
// UTF-8 is refused.
Result<Url> parse(std::string_view input);
// `new URL(input, base)`: a relative reference is resolved against `base`.
Result<Url> parse(std::string_view input, const Url& base);

}  // namespace zantro::url
