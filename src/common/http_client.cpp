/*
 * Turns a Request into one libcurl transfer on a fresh handle and the outcome into a Response or a
 * worded Failure. exchange() passes the address through check_url() and the headers through a
 * line-break check, then sets the options and performs. Meanwhile libcurl calls on_header() and
 * on_body(), which fill a Transfer on exchange()'s stack and can end the transfer by returning 0.
 * The flags they leave there are read before libcurl's code, because a deliberate stop also comes
 * back as an error code. The route table is the one piece of changing state that calls share, and
 * a mutex guards it.
 */
#include "common/http_client.h"

#include "common/handle.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>
#include <vector>

namespace zantro::http {
namespace {

using Easy = Handle<CURL, curl_easy_cleanup>;
using Url = Handle<CURLU, curl_url_cleanup>;
using Slist = Handle<curl_slist, curl_slist_free_all>;

// Shared by check_url() and describe(), so an address refused before sending and a redirect hop
// refused by libcurl give the same sentence.
constexpr std::string_view kSchemeRefused = "Only https addresses are allowed (plain http only to this computer).";
constexpr std::string_view kNotAUrl = "The address is not a valid URL.";
constexpr long kMaxRedirects = 5;

struct HttpsRoute {
    std::string host;  // lower case
    unsigned short port = 0;
    std::string ca_file;
};

std::mutex g_routes_mutex;
std::vector<HttpsRoute> g_routes;  // guarded by g_routes_mutex; empty outside tests

// Returns a copy, so the caller can go on using the route after the lock is dropped, even if the
// table is cleared meanwhile. The comparison is exact and the table holds lower-case names, so the
// host must be passed in lower case. If a host was added twice, the first entry wins.
std::optional<HttpsRoute> route_for(std::string_view host) {
    std::lock_guard lock(g_routes_mutex);
    for (const auto& route : g_routes) {
        if (route.host == host) return route;
    }
    return std::nullopt;
}

// call_once makes concurrent first callers wait until the set-up is done. parse_url() calls this
// too, because an address can be checked without any transfer.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7f can be.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// libcurl allocates the string it hands out, so it is copied and then released with curl_free(). A
// part the URL lacks comes back empty, which parse_url() relies on to notice a missing scheme or
// host.
std::string url_part(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return {};
    std::string out(value);
    curl_free(value);
    return out;
}

// 127.0.0.0/8 written as a dotted quad, ::1, or the name localhost (which
// libcurl answers itself, without asking a resolver).
bool is_loopback_host(std::string_view host) {
    if (lower(host) == "localhost" || host == "::1" || host == "[::1]") return true;
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = host.find('.', start);
        const auto part = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // At most three digits get past this line, so std::stoi below can neither throw nor
        // overflow.
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit)) return false;
        const int value = std::stoi(std::string(part));
        if (value > 255 || (parts == 0 && value != 127)) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

// What the callbacks and exchange() share during one transfer. libcurl holds raw pointers to it,
// so it must stay where it is until curl_easy_perform() returns. over_cap and stopped_at_head
// record why a callback ended the transfer, which libcurl's code alone does not tell.
struct Transfer {
    CURL* easy = nullptr;
    const Request* request = nullptr;
    std::size_t cap = 0;
    bool over_cap = false;
    bool stopped_at_head = false;
    // The last final (non-1xx) status line seen, 0 before one arrives.
    long status = 0;
    Response response;
};

// "HTTP/1.1 200 OK" or "HTTP/2 200" -> 200; 0 when the line says no number.
long status_of(std::string_view line) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return 0;
    long status = 0;
    // Reads at most three characters after the first space: "HTTP/1.1 404 Not Found" builds up 4,
    // 40, 404.
    for (std::size_t i = space + 1; i < line.size() && i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

// The blank line that ends a response's headers: hand the head to the
// caller's hook unless it is an interim (1xx) answer or a redirect that
// libcurl is about to follow.
bool head_accepted(Transfer& t) {
    if (!t.request->on_head) return true;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return true;
    // A 3xx answer without a Location cannot be followed, so it counts as final and goes to the
    // hook even when redirects are on.
    if (t.request->follow_redirects && status >= 300 && status < 400 && !t.response.header("location").empty()) {
        return true;
    }
    // The hook needs the status now, and it is also the one returned if the hook stops here,
    // because exchange() then leaves before its own assignment.
    t.response.status = status;
    if (t.request->on_head(t.response)) return true;
    t.stopped_at_head = true;
    return false;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Checked before appending, so the stored body never exceeds the cap; a body of exactly cap
    // bytes is accepted.
    if (t->response.body.size() + n > t->cap) {
        t->over_cap = true;
        return 0;  // aborts the transfer with CURLE_WRITE_ERROR
    }
    t->response.body.append(data, n);
    return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.empty()) return head_accepted(*t) ? n : 0;  // 0 aborts the transfer
    if (line.starts_with("HTTP/")) {
        t->response.headers.clear();  // a new response (after a redirect or 100 Continue)
        if (const long status = status_of(line); status >= 200) t->status = status;
        return n;
    }
    const auto colon = line.find(':');
    // A line without a colon is skipped but reported as consumed, since any other count would
    // abort the transfer.
    if (colon == std::string_view::npos) return n;
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    // Names are lower-cased here because Response::header() compares them exactly.
    t->response.headers.emplace_back(lower(line.substr(0, colon)), std::string(value));
    return n;
}

// over_cap comes first: when on_body() refuses data, libcurl only reports a write error, which
// says nothing about size. CURLE_FILESIZE_EXCEEDED leads to the same sentence from a length the
// server declared.
std::string describe(CURLcode code, const Transfer& t) {
    if (t.over_cap) return response_too_large_text(t.cap);
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return "The request timed out.";
    case CURLE_FILESIZE_EXCEEDED: return response_too_large_text(t.cap);
    case CURLE_COULDNT_RESOLVE_HOST: return "The host name could not be resolved.";
    case CURLE_COULDNT_CONNECT: return "The server could not be reached.";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: return "The server's TLS certificate could not be verified.";
    case CURLE_SSL_CONNECT_ERROR: return "The TLS connection failed.";
    case CURLE_GOT_NOTHING: return "The server closed the connection without a reply.";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return "The connection failed while exchanging data.";
    case CURLE_TOO_MANY_REDIRECTS: return "Too many redirects.";
    case CURLE_UNSUPPORTED_PROTOCOL: return std::string(kSchemeRefused);
    case CURLE_URL_MALFORMAT: return std::string(kNotAUrl);
    default: return std::string("The request failed: ") + curl_easy_strerror(code) + ".";
    }
}

}  // namespace

std::string response_too_large_text(std::size_t cap) {
    return "The response is larger than " + std::to_string(cap) + " bytes.";
}

// The view points into this Response, so it must not outlive it. The name is not lower-cased here:
// asking for "Location" finds nothing.
std::string_view Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) return value;
    }
    return {};
}

Result<UrlParts> parse_url(std::string_view text) {
    global_init();
    Url url(curl_url());
    // c_str() below would end at a NUL, so only the front of such a text would be checked; it is
    // refused instead.
    if (!url || text.find('\0') != std::string_view::npos) return make_error(std::string(kNotAUrl));
    // With flags 0 libcurl does not guess a missing scheme, so "example.com/x" is an error.
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) {
        return make_error(std::string(kNotAUrl));
    }
    UrlParts parts{lower(url_part(url.get(), CURLUPART_SCHEME)), url_part(url.get(), CURLUPART_HOST),
                   url_part(url.get(), CURLUPART_PATH)};
    // libcurl leaves an IPv6 host in brackets: the five characters "[::1]" become "::1".
    if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']') {
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    }
    if (parts.scheme.empty() || parts.host.empty()) return make_error(std::string(kNotAUrl));
    return parts;
}

Status check_url(std::string_view url) {
    auto parts = parse_url(url);
    if (!parts) return std::move(parts).take_error();
    if (parts->scheme == "https") return {};
    if (parts->scheme == "http" && is_loopback_host(parts->host)) return {};
    return make_error(std::string(kSchemeRefused));
}

Result<Response> send(const Request& request) {
    auto result = exchange(request);
    if (!result) return make_error(std::move(result).take_error().text);
    return std::move(result).value();
}

// Puts size first for the same reason as describe(). A code given its own sentence there still
// counts as other until it is added here.
static FailureKind kind_of(CURLcode code, const Transfer& t) {
    if (t.over_cap || code == CURLE_FILESIZE_EXCEEDED) return FailureKind::too_large;
    if (code == CURLE_OPERATION_TIMEDOUT) return FailureKind::timed_out;
    if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT) return FailureKind::refused;
    return FailureKind::other;
}

Result<Response, Failure> exchange(const Request& request) {
    const auto refuse = [](std::string text) { return Failure{std::move(text), FailureKind::refused, 0}; };
    if (Status allowed = check_url(request.url); !allowed) return refuse(std::move(allowed).take_error().text);
    // Dereferenced without a test because check_url() has just parsed the same text.
    const UrlParts parts = *parse_url(request.url);
    const bool plain_loopback = parts.scheme == "http";
    const std::optional<HttpsRoute> route = plain_loopback ? std::nullopt : route_for(lower(parts.host));

    global_init();
    Easy easy(curl_easy_init());
    if (!easy) return refuse("The request failed: the HTTP client could not be created.");
    CURL* c = easy.get();

    Transfer transfer;
    transfer.easy = c;
    transfer.request = &request;
    transfer.cap = request.max_response_bytes;

    Slist headers;
    for (const auto& [name, value] : request.headers) {
        // A line break in a header would start a header (or a request) of its own.
        if ((name + value).find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos || name.empty()) {
            return refuse("The request failed: a header name or value is not valid.");
        }
        // libcurl takes "Name:" with nothing after it as an order to leave that header out;
        // "Name;" sends it with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        // The new list contains the old nodes, so the handle must let go of them before it takes
        // the result, or reset() would free the list just extended. If appending fails, the handle
        // still owns the old list.
        curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
        if (!appended) return refuse("The request failed: out of memory.");
        (void)headers.release();
        headers.reset(appended);
    }

    // libcurl holds back a body over 1 MiB until the server answers "100
    // Continue" or a second passes; servers that never send one cost every
    // large upload that second. The body goes at once instead.
    if (!request.body.empty()) {
        curl_slist* appended = curl_slist_append(headers.get(), "Expect:");
        if (!appended) return refuse("The request failed: out of memory.");
        (void)headers.release();
        headers.reset(appended);
    }

    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    // The scheme rule holds for every hop: plain http stays on the loopback
    // host it was asked for, and a redirect may only go to https.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, plain_loopback ? "http" : "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty string, unlike an unset option, also makes libcurl ignore the proxy environment
    // variables.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    // libcurl keeps a pointer to this list and to headers rather than a copy, so both must live
    // until the transfer is over.
    Slist connect_to;
    if (route) {
        const std::string target = route->host + ":443:127.0.0.1:" + std::to_string(route->port);
        connect_to.reset(curl_slist_append(nullptr, target.c_str()));
        if (!connect_to) return refuse("The request failed: out of memory.");
        curl_easy_setopt(c, CURLOPT_CONNECT_TO, connect_to.get());
        curl_easy_setopt(c, CURLOPT_CAINFO, route->ca_file.c_str());
        // Without this, a CA directory built into libcurl would be consulted besides ca_file.
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    // Keeps libcurl from using signals for time-outs, which would be unsuitable with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // libcurl reads 0 as "wait for ever"; every request here has a deadline.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, std::max<long>(1, static_cast<long>(request.timeout.count())));
    // A declared length refused up front would fail before the hook saw the
    // status; with a hook the cap is left to the body's arrival.
    if (!request.on_head) {
        // Works on a declared length only; a body sent without one is stopped by on_body().
        // libcurl reads 0 as no limit, so a cap of 0 is held by on_body() alone.
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_response_bytes));
    }
    // An empty string offers every encoding this libcurl can decode. Bodies reach on_body()
    // decoded, so the cap counts unpacked bytes.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);

    if (request.method == "HEAD") {
        // Naming HEAD as a custom method would leave libcurl waiting for a body that never comes.
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || !request.body.empty()) {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // The size is given explicitly because a body may contain NUL bytes. The data is not
        // copied, so request.body must stay unchanged during the transfer.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    }

    const CURLcode code = curl_easy_perform(c);
    // Must come before the test of code: the hook's refusal makes libcurl report an error, yet the
    // caller gets the head as a normal response.
    if (transfer.stopped_at_head) return std::move(transfer.response);
    if (code != CURLE_OK) return Failure{describe(code, transfer), kind_of(code, transfer), transfer.status};
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    return std::move(transfer.response);
}

namespace testing {

// Adds without replacing, so to change a host's port or CA file the routes must be cleared first.
void route_https_host(std::string host, unsigned short port, std::string ca_file) {
    std::lock_guard lock(g_routes_mutex);
    g_routes.push_back(HttpsRoute{lower(host), port, std::move(ca_file)});
}

void clear_https_routes() {
    std::lock_guard lock(g_routes_mutex);
    g_routes.clear();
}

}  // namespace testing

}  // namespace zantro::http
