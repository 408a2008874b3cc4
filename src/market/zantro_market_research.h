// The public collection page fetch behind floor research: one GET of an
// address that passed the collection address rule, sent to the marketplace
// host's endpoint entry, with the User-Agent "Zantro-Market-Floor/1.0", a
// 20-second deadline, no redirects, the content type checked before the body
// and a 2,000,000-byte cap held while reading. Stores nothing. Texts: the
// address rule's three, "Public page unavailable (<code> <reason>). No value
// saved.", "Expected a public HTML collection page.", "Public page exceeds the
// 2 MB limit.", "Page is not UTF-8.", the HTTP client's and the clock's own.
// Blocking; any thread.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace zantro::market {

inline constexpr std::string_view kPublicPageUserAgent = "Zantro-Market-Floor/1.0";
inline constexpr std::chrono::milliseconds kPublicPageDeadline{20'000};
// Bounds the memory one page may take; pages are read for a few numbers.
inline constexpr std::size_t kMaxPublicPageBytes = 2'000'000;

inline constexpr std::string_view kNotHtmlPage = "Expected a public HTML collection page.";
inline constexpr std::string_view kPublicPageTooLarge = "Public page exceeds the 2 MB limit.";
inline constexpr std::string_view kPageNotUtf8 = "Page is not UTF-8.";

struct PublicPage {
    std::string html;
    std::uint64_t observed_at = 0;  // milliseconds, when the body had been read
};

// "Public page unavailable (301 Moved Permanently). No value saved."
std::string public_page_unavailable_text(unsigned status);

Result<PublicPage> fetch_public_page(std::string_view url,
                                     std::chrono::milliseconds deadline = kPublicPageDeadline);

// {"html": ..., "observedAt": ...}
nlohmann::json public_page_json(const PublicPage& page);

}  // namespace zantro::market
