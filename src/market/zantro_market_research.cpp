#include "market/zantro_market_research.h"

#include "common/endpoints.h"
#include "common/http_client.h"
#include "common/json_write.h"
#include "market/collection_url.h"
#include "platform/clock.h"

#include <boost/beast/http/status.hpp>

namespace zantro::market {
namespace {

namespace beast_http = boost::beast::http;

// A header value with any byte outside visible ASCII and the tab counts as
// no value at all.
std::string_view visible_ascii_or_empty(std::string_view value) {
    for (unsigned char c : value) {
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return {};
    }
    return value;
}

// The registered reason phrase of a status code. Beast's table also names
// three codes that no standard registers (444, 499, 599); those read as
// unknown, and two registered ones it lacks are added.
std::string reason_phrase(unsigned status) {
    if (status == 418) return "I'm a teapot";
    if (status == 425) return "Too Early";
    const auto known = beast_http::int_to_status(status);
    if (known == beast_http::status::unknown || status == 444 || status == 499 || status == 599) {
        return "<unknown status code>";
    }
    return std::string(beast_http::obsolete_reason(known));
}

}  // namespace

std::string public_page_unavailable_text(unsigned status) {
    const std::string reason = reason_phrase(status);
    return "Public page unavailable (" + std::to_string(status) + " " + reason + "). No value saved.";
}

Result<PublicPage> fetch_public_page(std::string_view url, std::chrono::milliseconds deadline) {
    auto checked = check_collection_url(url);
    if (!checked) return std::move(checked).take_error();
    auto parts = http::parse_url(*checked);
    if (!parts) return std::move(parts).take_error();
    // The connection goes to the host's endpoint entry (the real host unless
    // tests point it at a fake); the path is the checked address's own.
    auto base = endpoints::base_url(parts->host);
    if (!base) return std::move(base).take_error();

    std::optional<std::string> refused;
    const http::Request request{
        .url = *base + parts->path,
        .headers = {{"User-Agent", std::string(kPublicPageUserAgent)}},
        .timeout = deadline,
        .max_response_bytes = kMaxPublicPageBytes,
        .follow_redirects = false,
        // Status and content type decide before a byte of the body is read.
        .on_head =
            [&refused](const http::Response& head) {
                if (head.status < 200 || head.status > 299) {
                    refused = public_page_unavailable_text(static_cast<unsigned>(head.status));
                } else if (visible_ascii_or_empty(head.header("content-type")).find("text/html") ==
                           std::string_view::npos) {
                    refused = std::string(kNotHtmlPage);
                }
                return !refused;
            },
    };
    auto response = http::send(request);
    if (refused) return make_error(std::move(*refused));
    if (!response) {
        if (response.error() == http::response_too_large_text(kMaxPublicPageBytes)) {
            return make_error(std::string(kPublicPageTooLarge));
        }
        return std::move(response).take_error();
    }
    if (!json_write::is_valid_utf8(response->body)) return make_error(std::string(kPageNotUtf8));
    auto now = platform::current_time_millis();
    if (!now) return std::move(now).take_error();
    return PublicPage{std::move(response->body), *now};
}

nlohmann::json public_page_json(const PublicPage& page) {
    nlohmann::json out;
    out["html"] = page.html;
    out["observedAt"] = page.observed_at;
    return out;
}

}  // namespace zantro::market
