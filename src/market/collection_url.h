// The collection address rule for public ordinals marketplace pages: only the
// collection pages of the two supported marketplaces pass. The public page
// fetch and the researched floors save call it first and hand its text back
// unchanged: "Invalid collection URL.", "Unsupported public marketplace." or
// "Use a public HTTPS collection URL without parameters.".
#pragma once

#include "common/endpoints.h"
#include "common/result.h"

#include <string>
#include <string_view>

namespace zantro::market {

inline constexpr std::string_view kInvalidCollectionUrl = "Invalid collection URL.";
inline constexpr std::string_view kUnsupportedMarketplace = "Unsupported public marketplace.";
inline constexpr std::string_view kNotPublicCollectionUrl = "Use a public HTTPS collection URL without parameters.";

// One marketplace: its accepted host names and where its collection pages lie.
using Marketplace = endpoints::OrdinalsMarketplace;

// The first marketplace (one host, "/collections/") and the second (three
// hosts, "/ordinals/collections/").
const Marketplace& first_marketplace();
const Marketplace& second_marketplace();

// Any thread. Answers the parsed, normalised address on success.
Result<std::string> check_collection_url(std::string_view text);

}  // namespace zantro::market
