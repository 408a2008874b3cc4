// The one HTTP client of the back end (libcurl). Every call is a fresh
// connection with certificate checks on, no proxy, one total deadline and a
// cap on the response body enforced while it arrives. Plain http is accepted
// only for loopback hosts (fakes in tests, local servers). Any thread; send()
// blocks, so callers run it on a blocking pool. libcurl's codes are turned
// into the sentences below here and nowhere else.
#pragma once

#include "common/result.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zantro::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Response;

struct Request {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::string body;
    // From connecting until the last byte of the body.
    std::chrono::milliseconds timeout{30'000};
    std::size_t max_response_bytes = 8 * 1024 * 1024;
    // Redirects are followed only when asked, and only to https.
    bool follow_redirects = false;
    // Called once the status and headers of the final response have arrived,
    // before any byte of its body, with an empty body. Answer false to end the
    // exchange there: send() then answers that response without a body. A
    // failure after a hook answered true happened while reading the body.
    // With a hook, a Content-Length above the cap is not refused up front;
    // the cap holds while the body arrives.
    std::function<bool(const Response& head)> on_head;
};

struct Response {
    long status = 0;
    Headers headers;  // names in lower case, in the order received
    std::string body;

    // The first header of that name (lower case), or empty.
    std::string_view header(std::string_view name) const;
};

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // without brackets for IPv6
    std::string path;
};

// Why an exchange failed, for callers whose answer depends on it.
enum class FailureKind {
    refused,    // never sent: the address or a header broke a rule
    timed_out,  // the deadline passed
    too_large,  // the body passed max_response_bytes
    other,      // resolving, connecting, TLS or the connection itself
};

struct Failure {
    std::string text;  // the sentence send() answers (list below)
    FailureKind kind = FailureKind::other;
    // The status line that arrived before the failure, or 0 when none did: a
    // time-out with status 0 came before the reply, one with a status while
    // its headers or body were being read.
    long status = 0;
};

// send() with the failure told apart; the same rules and sentences.
Result<Response, Failure> exchange(const Request& request);

// Any status is a response; only transport failures are errors:
//   "Only https addresses are allowed (plain http only to this computer)."
//   "The address is not a valid URL."
//   "The request timed out."
//   "The response is larger than <n> bytes."
//   "The host name could not be resolved."
//   "The server could not be reached."
//   "The server's TLS certificate could not be verified."
//   "The TLS connection failed."
//   "The server closed the connection without a reply."
//   "The connection failed while exchanging data."
//   "Too many redirects."
//   "The request failed: a header name or value is not valid." (empty name, CR, LF or NUL)
//   "The request failed: <libcurl's text>."
Result<Response> send(const Request& request);

// The text send() answers when a body outgrows max_response_bytes.
std::string response_too_large_text(std::size_t cap);

// The address rule alone: https to any host, http only to 127.0.0.0/8, ::1 or
// localhost.
Status check_url(std::string_view url);

// Splits an absolute URL; "The address is not a valid URL." otherwise.
Result<UrlParts> parse_url(std::string_view url);

namespace testing {

// For tests of callers that only ever fetch from one fixed public https host:
// connections to `host`:443 go to 127.0.0.1:`port` instead, and that host's
// certificate is checked against `ca_file` alone. The host name, its
// certificate check and every other rule stay as they are. Only test
// programs call these; nothing in the program does.
void route_https_host(std::string host, unsigned short port, std::string ca_file);
void clear_https_routes();

}  // namespace testing

}  // namespace zantro::http
