/*
 * Runs check_collection_url over two tables, one of accepted addresses with the text it returns
 * and one of refused addresses with the error it gives. Accepted text is normalised: the host is
 * lowered, the default port and stray whitespace are dropped, but trailing slashes stay. Refusals
 * follow an order: an address that does not parse, then a host that is not supported, then
 * everything else about its form. The rows share no state, so they can be added or moved freely.
 */
#include "market/collection_url.h"

#include <gtest/gtest.h>

namespace zantro::market {
namespace {

TEST(CollectionUrl, AcceptsCollectionPagesOfBothMarketplaces) {
    struct Case {
        const char* url;
        const char* normalised;
    };
    // The path depends on the host: /collections/ on magisat.io, /ordinals/collections/ on the
    // gamma.io hosts.
    const Case cases[] = {
        {"https://magisat.io/collections/nodemonkes", "https://magisat.io/collections/nodemonkes"},
        {"https://magisat.io/collections/nodemonkes/", "https://magisat.io/collections/nodemonkes/"},
        {"https://gamma.io/ordinals/collections/a_b-C9", "https://gamma.io/ordinals/collections/a_b-C9"},
        {"https://www.gamma.io/ordinals/collections/x", "https://www.gamma.io/ordinals/collections/x"},
        {"https://ordinals.gamma.io/ordinals/collections/x//", "https://ordinals.gamma.io/ordinals/collections/x//"},
        {"https://GAMMA.IO/ordinals/collections/x", "https://gamma.io/ordinals/collections/x"},
        {" https://gamma.io/ordinals/\tcollections/x\n", "https://gamma.io/ordinals/collections/x"},
        {"https://gamma.io:443/ordinals/collections/x", "https://gamma.io/ordinals/collections/x"},
    };
    for (const Case& c : cases) {
        auto result = check_collection_url(c.url);
        ASSERT_TRUE(result) << c.url << ": " << result.error();
        EXPECT_EQ(*result, c.normalised);
    }
    // 120 characters is the longest name accepted; the refusals below include one of 121.
    EXPECT_TRUE(check_collection_url("https://gamma.io/ordinals/collections/" + std::string(120, 's')));
}

TEST(CollectionUrl, RefusalsInTheirOrder) {
    struct Case {
        // A std::string, not a plain pointer as above, because one row contains a zero byte.
        std::string url;
        std::string_view error;
    };
    // The zero byte row gives its length, 39 + 1 + 13 = 53, or the string would stop at a valid
    // address. The ftp and http rows have a supported host and get the last error, which shows
    // that the host is judged before the scheme. A bare "?" or "#" counts as a query or fragment
    // even when empty.
    const Case cases[] = {
        {"not a url", kInvalidCollectionUrl},
        {"", kInvalidCollectionUrl},
        {"/collections/x", kInvalidCollectionUrl},
        {std::string("https://gamma.io/ordinals/collections/x\0@evil.example", 53), kInvalidCollectionUrl},
        {"https://example.com/collections/x", kUnsupportedMarketplace},
        {"https://127.0.0.1/collections/x", kUnsupportedMarketplace},
        {"https://gamma.io.evil.com/ordinals/collections/x", kUnsupportedMarketplace},
        {"https://stacks.gamma.io/ordinals/collections/x", kUnsupportedMarketplace},
        {"file:///collections/x", kUnsupportedMarketplace},
        {"mailto:someone", kUnsupportedMarketplace},
        {"https://gamma.io./ordinals/collections/x", kUnsupportedMarketplace},
        {"http://magisat.io/collections/x", kNotPublicCollectionUrl},
        {"https://magisat.io:8443/collections/x", kNotPublicCollectionUrl},
        {"https://magisat.io/collections/x?tab=items", kNotPublicCollectionUrl},
        {"https://magisat.io/collections/x?", kNotPublicCollectionUrl},
        {"https://magisat.io/collections/x#", kNotPublicCollectionUrl},
        {"https://magisat.io/collections/x#top", kNotPublicCollectionUrl},
        {"https://user@magisat.io/collections/x", kNotPublicCollectionUrl},
        {"https://user:pw@magisat.io/collections/x", kNotPublicCollectionUrl},
        {"https://magisat.io/collections/x/items", kNotPublicCollectionUrl},
        {"https://magisat.io/collections/", kNotPublicCollectionUrl},
        {"https://magisat.io/COLLECTIONS/x", kNotPublicCollectionUrl},
        {"https://magisat.io/ordinals/collections/x", kNotPublicCollectionUrl},  // the other marketplace's path
        {"https://gamma.io/collections/x", kNotPublicCollectionUrl},
        {"https://gamma.io/ordinals/collections/a.b", kNotPublicCollectionUrl},
        {"https://gamma.io/ordinals/collections/a%20b", kNotPublicCollectionUrl},
        {"https://gamma.io/ordinals/collections/" + std::string(121, 's'), kNotPublicCollectionUrl},
        {"ftp://gamma.io/ordinals/collections/x", kNotPublicCollectionUrl},
    };
    for (const Case& c : cases) {
        auto result = check_collection_url(c.url);
        ASSERT_FALSE(result) << c.url;
        EXPECT_EQ(result.error(), c.error) << c.url;
    }
}

}  // namespace
}  // namespace zantro::market
