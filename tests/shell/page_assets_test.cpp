// The app scheme's files: the end-to-end hooks' chunk is served only to a
// program started with --automation; otherwise its address gets the page.
#include "shell/page_assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace zantro;

std::string text_of(const assets::Asset& asset) { return std::string(asset.bytes.begin(), asset.bytes.end()); }

TEST(PageAssets, ServesTheHooksChunkOnlyUnderAutomation) {
    ASSERT_FALSE(assets::web_automation_asset_table().entries.empty());
    const std::string chunk(assets::web_automation_asset_table().entries[0].key);

    auto served = shell::page_asset(chunk, shell::AutomationAssets::Served);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->mime_type, "text/javascript");
    EXPECT_NE(text_of(*served).find("__ZANTRO_AUTOMATION__"), std::string::npos);

    // Withheld, the address falls back to the page's index.html like any
    // unknown path.
    const auto index = assets::lookup_asset(assets::web_asset_table(), "/index.html");
    ASSERT_TRUE(index.has_value());
    auto withheld = shell::page_asset(chunk, shell::AutomationAssets::Withheld);
    ASSERT_TRUE(withheld.has_value());
    EXPECT_EQ(withheld->bytes, index->bytes);
    EXPECT_EQ(text_of(*withheld).find("__ZANTRO_AUTOMATION__"), std::string::npos);

    // The page itself is the same either way.
    for (auto hooks : {shell::AutomationAssets::Served, shell::AutomationAssets::Withheld}) {
        auto page = shell::page_asset("/index.html", hooks);
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->mime_type, "text/html");
        EXPECT_EQ(page->bytes, index->bytes);
    }
}

// The page's own later chunks (panels and dialogs loaded when first opened)
// are in its table and served with or without --automation, and none of them
// carries a hook.
TEST(PageAssets, ServesThePageChunksEitherWay) {
    int scripts = 0;
    for (const auto& entry : assets::web_asset_table().entries) {
        const std::string key(entry.key);
        if (!key.starts_with("/assets/") || !key.ends_with(".js")) continue;
        ++scripts;
        for (auto hooks : {shell::AutomationAssets::Served, shell::AutomationAssets::Withheld}) {
            auto served = shell::page_asset(key, hooks);
            ASSERT_TRUE(served.has_value()) << key;
            EXPECT_EQ(served->mime_type, "text/javascript") << key;
            EXPECT_EQ(text_of(*served).find("__ZANTRO_AUTOMATION__"), std::string::npos) << key;
        }
    }
    // The first script and at least one chunk loaded later.
    EXPECT_GE(scripts, 2);
}

}  // namespace

namespace {

TEST(PageAssets, FindsTheRootRelativeFilesADocumentNames) {
    const auto paths = shell::named_page_files(
        R"(<link rel="icon" href="/favicon.svg" /><script type="module" crossorigin src="/assets/index-1.js"></script>)"
        R"(<link rel="stylesheet" href="/assets/index-2.css"><img src="/favicon.svg"><a href="//elsewhere/x.js">)"
        R"(<img src="logo.png"><script src="/unterminated)");
    EXPECT_EQ(paths, (std::vector<std::string>{"/assets/index-1.js", "/favicon.svg", "/assets/index-2.css"}));
}

// The start document and the files it names come out of the read-ahead as
// the scheme would serve them, each once; any other path is left to the
// scheme.
TEST(PageAssets, ReadsTheFirstFilesAheadAndGivesEachOutOnce) {
    for (auto hooks : {shell::AutomationAssets::Served, shell::AutomationAssets::Withheld}) {
        shell::PageReadAhead ahead("/index.html", hooks);
        const auto index = shell::page_asset("/index.html", hooks);
        ASSERT_TRUE(index.has_value());
        const auto named = shell::named_page_files(text_of(*index));
        const auto script = std::find_if(named.begin(), named.end(), [](const std::string& path) {
            return path.starts_with("/assets/") && path.ends_with(".js");
        });
        ASSERT_NE(script, named.end());

        EXPECT_FALSE(ahead.take("/assets/not-named.js").has_value());
        for (const std::string& path : named) {
            auto taken = ahead.take(path);
            const auto served = shell::page_asset(path, hooks);
            ASSERT_TRUE(taken.has_value()) << path;
            EXPECT_EQ(taken->bytes, served->bytes) << path;
            EXPECT_EQ(taken->mime_type, served->mime_type) << path;
            EXPECT_FALSE(ahead.take(path).has_value()) << path;
        }
        auto document = ahead.take("/index.html");
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ(document->bytes, index->bytes);
        EXPECT_EQ(document->mime_type, "text/html");
        EXPECT_FALSE(ahead.take("/index.html").has_value());
    }
}

}  // namespace
