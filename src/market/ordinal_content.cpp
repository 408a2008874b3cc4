/*
 * Fetches the raw content of an inscription from a short list of base addresses, trying them in
 * turn until one delivers. The id is checked first, then the list is built: an accepted override
 * from the environment, followed by the two built-in services. A base that fails adds its reason
 * to a list, and the joined reasons become the error when none delivers. A refused override stops
 * the fetch before any request. Nothing is kept between calls.
 */
#include "market/ordinal_content.h"

#include "common/endpoints.h"
#include "common/http_client.h"
#include "common/json_write.h"

#include <chrono>
#include <cstdlib>
#include <vector>

namespace zantro::market {
namespace {

constexpr std::size_t kInscriptionHexDigits = 64;
constexpr std::size_t kMaxInscriptionIndexDigits = 12;
// The override, after trimming, in bytes.
constexpr std::size_t kMinOverrideBytes = 8;
constexpr std::size_t kMaxOverrideBytes = 249;

// Used twice: it is appended to the first built-in origin, and content_url recognises a base by
// it.
constexpr std::string_view kServicePath = "/api/inscription";
constexpr std::string_view kContentPath = "/content";
constexpr std::string_view kTooLarge = "content exceeds 16 MB";
constexpr std::string_view kEmpty = "empty content";

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// `present` and `accepted` are separate because an unset override leaves the built-in bases in
// use, while a refused one ends the fetch with an error.
struct Override {
    bool present = false;
    bool accepted = false;
    std::string base;
};

// Read at every call: a changed environment takes effect at the next fetch.
Override content_override() {
    const char* raw = std::getenv(std::string(kContentOverrideVariable).c_str());
    // A value that is not valid UTF-8 counts as unset, not as refused.
    if (!raw || !json_write::is_valid_utf8(raw)) return {};
    // Only a view of the environment's own text; the trimmed part is copied into the result on
    // return. A value of blanks alone shrinks to nothing and is then present but refused, as it is
    // under the minimum length.
    std::string_view value(raw);
    while (!value.empty() && is_space(value.front())) value.remove_prefix(1);
    while (!value.empty() && is_space(value.back())) value.remove_suffix(1);
    while (value.ends_with('/')) value.remove_suffix(1);
    // Plain http only to this computer, and then with an explicit port; no
    // query, fragment or credentials that would change what the appended id
    // means.
    const bool scheme_ok = value.starts_with("https://") || value.starts_with("http://127.0.0.1:") ||
                           value.starts_with("http://localhost:");
    const bool accepted = value.size() >= kMinOverrideBytes && value.size() <= kMaxOverrideBytes && scheme_ok &&
                          value.find_first_of("?#@") == std::string_view::npos;
    return {true, accepted, std::string(value)};
}

// Expects a base without a trailing slash. One ending in /api/inscription gives
// /api/inscription/<id>?raw=1, whether it is built in or an override; any other base gets just
// /<id>.
std::string content_url(const std::string& base, std::string_view id) {
    std::string url = base + "/" + std::string(id);
    if (base.ends_with(kServicePath)) url += "?raw=1";
    return url;
}

// One base: the body, or the reason it was not usable.
Result<std::string> fetch_from(const std::string& base, std::string_view id, std::chrono::milliseconds timeout) {
    // Remembers why the head callback stopped the exchange. Without it, a 2xx reply cut off for
    // its declared length would look like one with an empty body.
    bool declared_too_large = false;
    http::Request request{
        .url = content_url(base, id),
        .timeout = timeout,
        .max_response_bytes = kMaxOrdinalContentBytes,
        .follow_redirects = false,
        // The status and the declared length settle most answers before any
        // byte of the body is read.
        .on_head =
            [&](const http::Response& head) {
                // The exchange stops here, and the status is turned into an error after send
                // returns.
                if (head.status < 200 || head.status > 299) return false;
                const std::string length(head.header("content-length"));
                if (!length.empty()) {
                    char* end = nullptr;
                    const unsigned long long declared = std::strtoull(length.c_str(), &end, 10);
                    // The declared length counts only if the whole header is a number; otherwise
                    // the cap on received bytes still applies. A number too large for the type
                    // becomes its maximum and so still exceeds the limit. Exactly the limit is
                    // allowed.
                    if (end && *end == '\0' && declared > kMaxOrdinalContentBytes) {
                        declared_too_large = true;
                        return false;
                    }
                }
                return true;
            },
    };
    auto response = http::send(request);
    if (!response) {
        // Reached when the body outgrows the cap while arriving, for example when no length was
        // declared.
        if (response.error() == http::response_too_large_text(kMaxOrdinalContentBytes)) {
            return make_error(std::string(kTooLarge));
        }
        return std::move(response).take_error();
    }
    // The order matters: an exchange stopped at its head has no body to show, so the status and
    // the declared length must be reported before the test for empty content.
    if (response->status < 200 || response->status > 299) {
        return make_error("HTTP " + std::to_string(response->status) + " " +
                          std::string(http_reason_phrase(response->status)));
    }
    if (declared_too_large) return make_error(std::string(kTooLarge));
    if (response->body.empty()) return make_error(std::string(kEmpty));
    return std::move(response->body);
}

}  // namespace

// Accepts 64 hexadecimal digits, a lower-case "i" and a decimal index of 1 to 12 digits. These
// characters need no encoding, which lets content_url append the id as it is.
bool is_inscription_id(std::string_view id) {
    // The shortest id has 64 + 2 = 66 characters and the longest 64 + 1 + 12 = 77. Checking this
    // first keeps the indexing below in range and guarantees at least one index digit.
    if (id.size() < kInscriptionHexDigits + 2 || id.size() > kInscriptionHexDigits + 1 + kMaxInscriptionIndexDigits) {
        return false;
    }
    for (std::size_t i = 0; i < kInscriptionHexDigits; ++i) {
        if (!is_hex(id[i])) return false;
    }
    if (id[kInscriptionHexDigits] != 'i') return false;
    for (char c : id.substr(kInscriptionHexDigits + 1)) {
        if (!is_digit(c)) return false;
    }
    return true;
}

// The phrase is chosen from the number alone, not from what the server sent, so a status reads the
// same for every base: 404 gives "HTTP 404 Not Found". A number not listed, such as 599, gets the
// placeholder.
std::string_view http_reason_phrase(long status) {
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "<unknown status code>";
    }
}

Result<std::string> fetch_ordinal_content(std::string_view inscription_id, const ContentFetchOptions& options) {
    if (!is_inscription_id(inscription_id)) return make_error(std::string(kInvalidInscriptionId));

    // Each base with the reason it cannot be asked (empty when it can).
    std::vector<std::pair<std::string, std::string>> listed;
    // An accepted override goes to the front of the list but does not replace the built-in bases,
    // which remain as fallbacks.
    const Override override_base = content_override();
    if (override_base.present) {
        if (!override_base.accepted) return make_error(std::string(kContentOverrideRefused));
        listed.emplace_back(override_base.base, std::string());
    }
    // The built-in bases come from the endpoint entries; an entry that cannot
    // be read still takes its turn, with its own error as the reason.
    const std::pair<std::string_view, std::string_view> built_in[] = {
        {endpoints::kInscriptions, kServicePath},
        {endpoints::kOrdinalsContent, kContentPath},
    };
    for (const auto& [name, path] : built_in) {
        auto origin = endpoints::base_url(name);
        if (origin) {
            listed.emplace_back(*origin + std::string(path), std::string());
        } else {
            // No origin is known here, so the entry's name stands in for it in the error text.
            listed.emplace_back(std::string(name) + std::string(path), origin.error());
        }
    }
    std::vector<std::string> attempts;
    for (const auto& [base, unusable] : listed) {
        if (!unusable.empty()) {
            attempts.push_back(base + ": " + unusable);
            continue;
        }
        // The timeout is given to each request separately, so with an override three slow bases
        // can take about three times as long in total.
        auto body = fetch_from(base, inscription_id, options.timeout);
        // The first usable body wins, and the reasons collected from earlier bases are dropped.
        if (body) return body;
        attempts.push_back(base + ": " + body.error());
    }
    // Two failures read "<base>: HTTP 404 Not Found | <base>: empty content", in the order the
    // bases were tried.
    std::string joined;
    for (const auto& attempt : attempts) {
        if (!joined.empty()) joined += " | ";
        joined += attempt;
    }
    return make_error(std::move(joined));
}

}  // namespace zantro::market
