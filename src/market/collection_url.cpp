#include "market/collection_url.h"

#include "common/handle.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

namespace zantro::market {
namespace {

constexpr const Marketplace& kFirstMarketplace = endpoints::kFirstOrdinalsMarketplace;
constexpr const Marketplace& kSecondMarketplace = endpoints::kSecondOrdinalsMarketplace;

// A slug is one path segment; the cap keeps stored addresses short.
constexpr std::size_t kMaxSlugLength = 120;

using UrlHandle = Handle<CURLU, curl_url_cleanup>;

// One part of a parsed address; empty when the part is absent.
std::string url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK || !value) return {};
    std::string text(value);
    curl_free(value);
    return text;
}

bool has_url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    const auto rc = curl_url_get(url, part, &value, flags);
    if (value) curl_free(value);
    return rc == CURLUE_OK;
}

std::string ascii_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

const Marketplace* marketplace_for_host(std::string_view host) {
    for (const Marketplace* market : {&kFirstMarketplace, &kSecondMarketplace}) {
        for (std::string_view name : market->hosts) {
            if (!name.empty() && name == host) return market;
        }
    }
    return nullptr;
}

// Address text as a browser reads it: leading and trailing spaces and control
// characters dropped, tabs and line breaks removed wherever they stand.
std::string browser_cleaned(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    }
    return out;
}

// "mailto:x" or "data:,x" are absolute addresses without a host to a browser;
// libcurl only parses addresses of the form scheme://. Such an address is a
// URL all the same, just not one of a marketplace.
bool has_non_special_scheme(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    const std::string scheme = ascii_lower(std::string(text.substr(0, colon)));
    const bool scheme_chars = std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
    if (!scheme_chars) return false;
    for (std::string_view special : {"http", "https", "ws", "wss", "ftp", "file"}) {
        if (scheme == special) return false;
    }
    return true;
}

bool slug_is_valid(std::string_view slug) {
    if (slug.empty() || slug.size() > kMaxSlugLength) return false;
    return std::all_of(slug.begin(), slug.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-';
    });
}

}  // namespace

const Marketplace& first_marketplace() { return kFirstMarketplace; }
const Marketplace& second_marketplace() { return kSecondMarketplace; }

Result<std::string> check_collection_url(std::string_view text) {
    UrlHandle url(curl_url());
    if (!url) return make_error(std::string(kInvalidCollectionUrl));
    const std::string input = browser_cleaned(text);
    // libcurl reads the address up to the first NUL only; what follows would
    // escape every check below.
    if (input.find('\0') != std::string::npos) return make_error(std::string(kInvalidCollectionUrl));
    // Any scheme parses (the scheme rule comes later, with its own text); the
    // dot segments of the path are resolved as a browser does.
    if (curl_url_set(url.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        if (has_non_special_scheme(input)) return make_error(std::string(kUnsupportedMarketplace));
        return make_error(std::string(kInvalidCollectionUrl));
    }

    // Host names compare in lower case, as URL parsing leaves them.
    const std::string host = ascii_lower(url_part(url.get(), CURLUPART_HOST));
    const Marketplace* market = marketplace_for_host(host);
    if (!market) return make_error(std::string(kUnsupportedMarketplace));

    const std::string path = url_part(url.get(), CURLUPART_PATH);
    std::string_view slug;
    if (std::string_view(path).starts_with(market->collection_prefix)) {
        slug = std::string_view(path).substr(market->collection_prefix.size());
        while (slug.ends_with('/')) slug.remove_suffix(1);
    }

    // A lone "?" or "#" is a query or fragment too, and the URL parser drops
    // empty ones, so their presence is read from the text itself: outside the
    // query and fragment neither character can stand in an address.
    const bool has_query_or_fragment = input.find_first_of("?#") != std::string::npos;
    const bool valid = ascii_lower(url_part(url.get(), CURLUPART_SCHEME)) == "https" &&
                       !has_url_part(url.get(), CURLUPART_USER) &&
                       !has_url_part(url.get(), CURLUPART_PASSWORD) &&
                       !has_url_part(url.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT) &&
                       !has_query_or_fragment && slug_is_valid(slug);
    if (!valid) return make_error(std::string(kNotPublicCollectionUrl));

    // The normalised form: lower-case host, default port dropped.
    curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0);
    return url_part(url.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
}

}  // namespace zantro::market
