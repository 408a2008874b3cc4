/*
 * Pins the values that build_app_context bakes into the program: identity, window, package data,
 * updater settings, and the answers app_plugin_answer derives from them. Each test builds its own
 * context from an empty asset table and reads it, so the tests share no mutable state and can run
 * in any order. The last test leaves the context aside and covers the parsing and ordering of
 * semantic versions. Changing a built-in value means changing the expectation here too.
 */
#include "config/app_config.h"
#include "config/fs_plugin.h"
#include "config/minisign.h"

#include <gtest/gtest.h>

namespace zantro::config {
namespace {

// The context holds the address of this table, not a copy, so the table has static lifetime and
// outlives each context built below.
const assets::EmbeddedAssetTable kNoAssets{};

TEST(ZantroAppConfig, IdentityWindowAndPackage) {
    const AppContext context = build_app_context(kNoAssets);
    const AppConfig& c = context.config;
    EXPECT_EQ(c.product_name, "Vorlix Zantro Dravenko");
    EXPECT_EQ(c.version, "1.3.2");
    EXPECT_EQ(c.identifier, "com.vorlix.zantro");
    EXPECT_EQ(context.assets, &kNoAssets);
    EXPECT_FALSE(c.content_security_policy);
    EXPECT_EQ(c.dev_url, "http://127.0.0.1:5173/");
    EXPECT_EQ(c.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                        "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}));

    const WindowConfig& w = c.window;
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "Vorlix Zantro Dravenko");
    EXPECT_EQ(std::tuple(w.width, w.height, w.min_width, w.min_height), std::tuple(1440, 900, 1000, 650));
    EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y);
    EXPECT_FALSE(w.file_drop_enabled);
    EXPECT_TRUE(w.create && w.resizable && w.maximizable && w.minimizable && w.closable && w.visible &&
                w.decorations);
    EXPECT_FALSE(w.fullscreen || w.maximized || w.always_on_top || w.transparent || w.incognito);

    EXPECT_EQ(context.package.name, "Vorlix Zantro Dravenko");
    EXPECT_EQ(std::tuple(context.package.version.major, context.package.version.minor, context.package.version.patch),
              std::tuple(1u, 3u, 2u));
    EXPECT_TRUE(context.package.version.pre_release.empty() && context.package.version.build.empty());
    EXPECT_EQ(context.package.authors, "Vorlix");
    EXPECT_EQ(context.package.description, "Vorlix Zantro Desktop");
    EXPECT_EQ(context.package.package_name, "vorlix-zantro");

    EXPECT_EQ(context.manifests.size(), 14u);
    EXPECT_EQ(context.permissions.allowed.size(), 110u);
    EXPECT_EQ(context.permissions.global_scopes.at("fs").deny.size(), 9u);  // the Linux entries
}

TEST(ZantroAppConfig, UpdaterSettingsInTheirOrder) {
    // The config is taken by value because the context is a temporary that dies at the end of this
    // statement.
    const AppConfig c = build_app_context(kNoAssets).config;
    ASSERT_EQ(c.plugins.size(), 1u);
    const auto& updater = c.plugins.at("updater");
    std::vector<std::string> keys;
    // items() walks the keys in the object's own order, so comparing against a vector pins the
    // order as well as the names.
    for (const auto& [key, value] : updater.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey", "requireSignedVersion"}));

    ASSERT_EQ(updater.at("endpoints").size(), 1u);
    const std::string feed = updater.at("endpoints")[0];
    EXPECT_TRUE(feed.starts_with("https://")) << feed;
    EXPECT_TRUE(feed.ends_with("/api/zantro-pardune-updates")) << feed;
    // The URL must be complete as it stands: no query string and no brace that would start a
    // placeholder.
    EXPECT_EQ(feed.find('?'), std::string::npos);
    EXPECT_EQ(feed.find('{'), std::string::npos);

    const std::string pubkey = updater.at("pubkey");
    EXPECT_EQ(pubkey.size(), 152u);
    EXPECT_TRUE(parse_minisign_public_key(pubkey)) << "the built-in key must be a minisign public key";
    EXPECT_EQ(updater.at("requireSignedVersion"), true);
    // The key is held twice, in the plug-in's JSON and in the typed updater field, and both must
    // agree.
    EXPECT_EQ(c.updater.pubkey, pubkey);
}

TEST(ZantroAppConfig, AppPluginAnswers) {
    const AppConfig c = build_app_context(kNoAssets).config;
    EXPECT_EQ(*app_plugin_answer(c, "version"), "1.3.2");
    EXPECT_EQ(*app_plugin_answer(c, "name"), "Vorlix Zantro Dravenko");
    EXPECT_EQ(*app_plugin_answer(c, "identifier"), "com.vorlix.zantro");
    EXPECT_TRUE(app_plugin_answer(c, "shell_version"));
    EXPECT_EQ(app_plugin_answer(c, "exit").error(), "Command plugin:app|exit not found");
}

TEST(ZantroAppConfig, SemanticVersionsParseAndOrder) {
    // The cases cover too few and too many numbers, a leading zero, a letter, empty input, an
    // empty suffix after - or +, a prefix, and an empty middle number.
    for (const char* bad : {"1.3", "1.3.2.4", "01.3.2", "1.3.x", "", "1.3.2-", "1.3.2+", "v1.3.2", "1..2"}) {
        EXPECT_FALSE(parse_semantic_version(bad)) << bad;
    }
    // Neighbours differ by one rule each: beta.2 comes before beta.11 because numeric parts
    // compare as numbers, 1.0.0-rc.1 before 1.0.0 because a pre-release precedes its release.
    const std::vector<std::string> ascending = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                                                "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",
                                                "1.3.2", "1.3.10", "1.10.0", "2.0.0"};
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        const auto a = parse_semantic_version(ascending[i]);
        const auto b = parse_semantic_version(ascending[i + 1]);
        ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
        EXPECT_LT(compare_versions(*a, *b), 0) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(compare_versions(*b, *a), 0);
    }
    // Build metadata takes no part in the order, so the two compare as equal.
    EXPECT_EQ(compare_versions(*parse_semantic_version("1.3.2+build.5"), *parse_semantic_version("1.3.2")), 0);
}

}  // namespace
}  // namespace zantro::config
