// The embedded asset table: the perfect hash, the Brotli streams, and the
// lookup rules (percent-decoding, key form, fallback chain, MIME types).
#include "app/asset_hash.h"
#include "app/asset_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace zantro::assets {
// Declared by hand here and defined in another translation unit, so a changed name or namespace
// shows up only at link time.
const EmbeddedAssetTable& fixture_asset_table();
}

namespace {

using namespace zantro::assets;

// Copies by iterator range rather than through a C string, so zero bytes inside a picture stay in
// the text.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The served text and the MIME type are separate expectations because they can disagree.
// "/Icons.svg" matches no key and gets the page's HTML, yet its type is still image/svg+xml: the
// type follows the requested path, not the entry that was served.
struct LookupCase {
    const char* request;
    const char* served_text_prefix;  // beginning of the served file
    const char* mime;
};

TEST(AssetTable, LookupFollowsTheFallbackChainAndKeyForm) {
    const LookupCase cases[] = {
        {"", "<!doctype html><title>fixture", "text/html"},
        {"/", "<!doctype html><title>fixture", "text/html"},
        {"/index.html", "<!doctype html><title>fixture", "text/html"},
        {"/zantro-guide", "<!doctype html><title>guide", "text/html"},
        {"/zantro-guide/", "<!doctype html><title>guide", "text/html"},
        {"/zantro-guide/quick-guide", "<!doctype html><title>quick", "text/html"},
        {"/zantro-guide/quick-guide.html", "<!doctype html><title>quick", "text/html"},
        // Percent-decoding, both separators, empty components and "." dropped.
        {"/zantro%2Dguide/quick%2dguide", "<!doctype html><title>quick", "text/html"},
        {"//zantro-guide\\.\\quick-guide.html", "<!doctype html><title>quick", "text/html"},
        {"/./zantro-guide/./quick-guide", "<!doctype html><title>quick", "text/html"},
        // ".." is kept, not resolved: no entry, so the page itself.
        {"/zantro-guide/../icons.svg", "<!doctype html><title>fixture", "image/svg+xml"},
        // A route of the page, and a key that differs only in case.
        {"/explorer/items/42", "<!doctype html><title>fixture", "text/html"},
        {"/INDEX.HTML", "<!doctype html><title>fixture", "text/html"},
        {"/Icons.svg", "<!doctype html><title>fixture", "image/svg+xml"},
        // MIME: extension table for text, signatures for binary files.
        {"/assets/index-AbCd1234.js", "console.log", "text/javascript"},
        {"/icons.svg", "<svg", "image/svg+xml"},
        {"/zantro-build-profile.json", "{\"modules\"", "application/json"},
        {"/app-icon.png", "\x89PNG", "image/png"},
        {"/btc-loader.webp", "RIFF", "image/webp"},
        {"/notes.txt", "plain text", "text/plain"},
        {"/table.csv", "a,b", "text/csv"},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.request);
        // No request here may come back empty: a path without an entry ends at the page itself, so
        // even "/explorer/items/42" must yield an asset.
        auto asset = lookup_asset(fixture_asset_table(), c.request);
        ASSERT_TRUE(asset.has_value());
        // rfind with position 0 can match only at the very start, which makes this a starts-with
        // test that does not search the rest of the file.
        EXPECT_EQ(text_of(asset->bytes).rfind(c.served_text_prefix, 0), 0u) << text_of(asset->bytes);
        EXPECT_EQ(asset->mime_type, c.mime);
    }
}

TEST(AssetTable, KeyFormAndPercentDecoding) {
    // The literal holds one backslash. Splitting at both separators gives a, "", b, ".", c, d and
    // ""; dropping the empty parts and the dot leaves /a/b/c/d, with a leading slash added and the
    // trailing one gone.
    EXPECT_EQ(asset_key("a//b/./c\\d/"), "/a/b/c/d");
    EXPECT_EQ(asset_key("a/../b"), "/a/../b");
    EXPECT_EQ(asset_key(""), "/");
    // %41 becomes A and %2f becomes a slash. %zz has no hex digits and %4 ends too early, so both
    // stay as written; the decoder must not read past the end for the second digit.
    EXPECT_EQ(percent_decode("%41%2f%zz%4"), "A/%zz%4");
    // Decoding works on bytes, not characters: %C3%A9 gives the two UTF-8 bytes of one letter.
    EXPECT_EQ(percent_decode("caf%C3%A9"), "caf\xC3\xA9");
}

// The whole extension has to match, so .jsonld is not taken for .json. An unknown extension and a
// name without one both give text/html, which is why .zantroplugin stands here as HTML although
// its zip signature gives another type in the next test.
TEST(AssetTable, ExtensionTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.js", "text/javascript"},   {"a.mjs", "text/javascript"}, {"a.css", "text/css"},
        {"a.less", "text/css"},        {"a.sass", "text/css"},       {"a.styl", "text/css"},
        {"a.csv", "text/csv"},         {"a.html", "text/html"},      {"a.ico", "image/vnd.microsoft.icon"},
        {"a.json", "application/json"}, {"a.jsonld", "application/ld+json"}, {"a.mp4", "video/mp4"},
        {"a.bin", "application/octet-stream"}, {"a.rtf", "application/rtf"}, {"a.svg", "image/svg+xml"},
        {"a.txt", "text/plain"},       {"a.zantroplugin", "text/html"}, {"noext", "text/html"},
    };
    for (auto [path, mime] : cases) EXPECT_EQ(mime_for_extension(path), mime) << path;
}

TEST(AssetTable, SniffingWinsOverTheExtensionExceptForSvg) {
    const std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};
    // The extension alone would give application/octet-stream for .bin; the PNG signature
    // overrides it.
    EXPECT_EQ(mime_type_for("/picture.bin", png), "image/png");
    // The same PNG bytes under an .svg name keep the SVG type, so the extension has to be
    // considered before the signature result is used.
    EXPECT_EQ(mime_type_for("/picture.svg", png), "image/svg+xml");
    // An MP4 file starts with a four-byte box size, here 0x20, so its "ftyp" mark sits at offset 4
    // and not at the start. The box claims 32 bytes while the array holds 12: the leading bytes
    // must be enough to recognise it.
    const std::uint8_t mp4[] = {0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'};
    EXPECT_EQ(mime_type_for("/welcome/intro.mp4", mp4), "video/mp4");
    const std::uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0};
    EXPECT_EQ(mime_type_for("/a.gif", gif), "image/gif");
    const std::uint8_t zip[] = {'P', 'K', 3, 4, 0};
    EXPECT_EQ(mime_type_for("/assets/x.zantroplugin", zip), "application/zip");
}

// Every key lands on its own entry with one hash and one comparison, and the
// displacement array holds one pair per five entries.
void expect_perfect(const EmbeddedAssetTable& table) {
    // Adding 4 before dividing rounds up: 5 entries need one pair, 6 entries need two, and an
    // empty table needs none.
    EXPECT_EQ(table.displacements.size(), (table.entries.size() + 4) / 5);
    for (const AssetEntry& entry : table.entries) {
        // Compares addresses, not contents, so the loop has to bind each entry by reference; a
        // copy would never be equal to what find_entry returns.
        EXPECT_EQ(find_entry(table, entry.key), &entry) << entry.key;
        std::string other(entry.key);
        other.push_back('x');
        // A perfect hash sends unknown keys to some slot as well, so only the key comparison can
        // turn them away. The longer key may by chance be a real one, so a hit is accepted when
        // its key is exactly the one asked for.
        const AssetEntry* miss = find_entry(table, other);
        EXPECT_TRUE(miss == nullptr || miss->key == other);
    }
}

// Each stream also decodes with the brotli command-line tool, to the same bytes.
void expect_streams_decode_with_brotli_cli(const EmbeddedAssetTable& table) {
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char dir[] = "/tmp/zantro-brotli-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string compressed = std::string(dir) + "/in.br";
    const std::string plain = std::string(dir) + "/out";
    for (const AssetEntry& entry : table.entries) {
        SCOPED_TRACE(std::string(entry.key));
        // The stream is a temporary that closes at the end of this statement, so all bytes are in
        // the file before the command below reads it.
        std::ofstream(compressed, std::ios::binary)
            .write(reinterpret_cast<const char*>(table.blob + entry.offset), static_cast<std::streamsize>(entry.length));
        // Both file names are reused for every entry, so from the second one on the output already
        // exists and -f is needed to overwrite it.
        const std::string command = "brotli -d -f -o '" + plain + "' '" + compressed + "'";
        // The brotli tool has to be on the PATH; a missing tool gives a non-zero status and fails
        // here, just as a bad stream does.
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(plain, std::ios::binary);
        std::vector<std::uint8_t> cli((std::istreambuf_iterator<char>(in)), {});
        auto ours = decompress(table, entry);
        ASSERT_TRUE(ours.has_value());
        EXPECT_EQ(cli, *ours);
    }
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

TEST(AssetTable, FixtureTableIsPerfectAndDecodes) {
    expect_perfect(fixture_asset_table());
    expect_streams_decode_with_brotli_cli(fixture_asset_table());
}

TEST(AssetTable, PageTableIsPerfectAndDecodes) {
    const EmbeddedAssetTable& table = web_asset_table();
    // Checked first because unmatched requests end at this entry.
    ASSERT_NE(find_entry(table, "/index.html"), nullptr);
    expect_perfect(table);
    expect_streams_decode_with_brotli_cli(table);
}

TEST(AssetTable, ScriptDigestsCoverEveryScriptFile) {
    const EmbeddedAssetTable& table = web_asset_table();
    std::size_t scripts = 0;
    for (const AssetEntry& entry : table.entries) {
        // The length check comes first because size() - 3 would wrap around for a shorter key and
        // make substr throw.
        if (entry.key.size() > 3 && entry.key.substr(entry.key.size() - 3) == ".js") ++scripts;
    }
    // Without this, a table with no scripts and no digests would pass with 0 equal to 0.
    ASSERT_GT(scripts, 0u);
    EXPECT_EQ(table.script_digests.size(), scripts);
    for (std::string_view digest : table.script_digests) {
        // The single quotes belong to the stored value, in the form a Content-Security-Policy
        // source takes. With 8 characters of prefix, 44 of base64 and the closing quote, each
        // digest is 53 characters long.
        EXPECT_EQ(digest.substr(0, 8), "'sha256-");
        EXPECT_EQ(digest.back(), '\'');
        EXPECT_EQ(digest.size(), 8u + 44u + 1u);  // base64 of 32 bytes
    }
}

TEST(AssetTable, DamagedStreamCountsAsMissing) {
    // A copy of the fixture table whose guide page points into the wrong bytes.
    const EmbeddedAssetTable& good = fixture_asset_table();
    std::vector<AssetEntry> entries(good.entries.begin(), good.entries.end());
    for (AssetEntry& e : entries) {
        // Only the length changes; key, offset and position stay. The hash therefore still finds
        // the entry, and the failure comes from decoding three bytes of a longer stream.
        if (e.key == "/zantro-guide/quick-guide.html") e.length = 3;
    }
    // The copy keeps the blob and the displacements of the good table, which still fit because the
    // entries keep their order.
    EmbeddedAssetTable damaged = good;
    damaged.entries = entries;
    auto asset = lookup_asset(damaged, "/zantro-guide/quick-guide.html");
    ASSERT_TRUE(asset.has_value());
    // The failed decode moves on to the page instead of giving no result, although the exact key
    // exists.
    EXPECT_EQ(text_of(asset->bytes).rfind("<!doctype html><title>fixture", 0), 0u);
}

}  // namespace

namespace {

// Every picture and medium the page refers to is in the program and is served
// with the type its bytes say.
TEST(AssetTable, PageMediaAreEmbeddedWithTheirTypes) {
    const EmbeddedAssetTable& table = web_asset_table();
    const std::pair<const char*, const char*> files[] = {
        {"/index.html", "text/html"},
        {"/favicon.svg", "image/svg+xml"},
        {"/icons.svg", "image/svg+xml"},
        {"/zantro-build-profile.json", "application/json"},
        {"/app-icon.png", "image/png"},
        {"/zantro-logo.png", "image/png"},
        {"/btc-loader.webp", "image/webp"},
        {"/alchemyapi.png", "image/png"},
        {"/didazizivari-opensea.png", "image/png"},
        {"/ai-providers/chatgpt.png", "image/png"},
        {"/ai-providers/claude.png", "image/png"},
        {"/ai-providers/copilot.png", "image/png"},
        {"/welcome/mirel-poster.jpg", "image/jpeg"},
        {"/welcome/mirel-introduction.mp4", "video/mp4"},
        {"/zantro-guide/images/api-settings.png", "image/png"},
        {"/zantro-guide/images/file-menu.png", "image/png"},
        {"/zantro-guide/images/import-preview.png", "image/png"},
        {"/zantro-guide/images/read-wallet.png", "image/png"},
        {"/zantro-guide/images/select-xverse.png", "image/png"},
        {"/zantro-guide/images/transfer-complete.png", "image/png"},
        {"/zantro-guide/images/unlock-xverse.png", "image/png"},
    };
    for (auto [path, mime] : files) {
        SCOPED_TRACE(path);
        // lookup_asset alone can't prove that a file is embedded: a missing /favicon.svg would be
        // answered with the page and still be typed image/svg+xml from its path. The direct find
        // rules that out.
        ASSERT_NE(find_entry(table, path), nullptr);
        auto asset = lookup_asset(table, path);
        ASSERT_TRUE(asset.has_value());
        EXPECT_EQ(asset->mime_type, mime);
    }
    for (const char* name : {"delete", "deselect", "lasso", "mark", "marker", "rectangle", "redo", "undo",
                             "zoom-in", "zoom-out"}) {
        for (const char* variant : {"-light.png", "-dark.png"}) {
            const std::string path = std::string("/zantro-toolbar-icons/") + name + variant;
            SCOPED_TRACE(path);
            ASSERT_NE(find_entry(table, path), nullptr);
            EXPECT_EQ(lookup_asset(table, path)->mime_type, "image/png");
        }
    }

    // Hashed files: "/assets/<stem>-<8 characters>.<ext>", counted by stem.
    std::map<std::string, int> stems;
    for (const AssetEntry& entry : table.entries) {
        const std::string key(entry.key);
        if (key.rfind("/assets/", 0) != 0) continue;
        // The last dot is wanted because stems may hold dots of their own, as in
        // calvane-0.1.0-dev.
        const std::size_t dot = key.rfind('.');
        // The hash may itself hold a '-': it is the 8 characters before the dot.
        ASSERT_GT(dot, 8u + 9u) << key;
        ASSERT_EQ(key[dot - 9], '-') << key;
        // For /assets/index-AbCd1234.js the dot is at 22 and the dash at 13. The stem starts at 8,
        // after "/assets/", and is 22 - 9 - 8 = 5 characters long: index.
        const std::string stem = key.substr(8, dot - 9 - 8);
        const std::string ext = key.substr(dot + 1);
        ++stems[stem + "." + ext];
        // Scripts and style sheets give nullptr here and skip the type check; they are only
        // counted.
        const char* expected_mime = ext == "png"            ? "image/png"
                                    : ext == "gif"          ? "image/gif"
                                    : ext == "zantroplugin" ? "application/zip"
                                                            : nullptr;
        if (expected_mime) {
            EXPECT_EQ(lookup_asset(table, key)->mime_type, expected_mime) << key;
        }
    }
    const std::pair<const char*, int> expected[] = {
        {"base.png", 1},        {"bitcoin.png", 2},     {"bitcoin-card.png", 1}, {"bsc.png", 1},
        {"cronos.png", 1},      {"eth-round.png", 1},   {"ethereum.png", 2},     {"optimism.png", 1},
        {"polygon.png", 1},     {"robinhood.png", 1},   {"ronin.png", 1},        {"sol-round.png", 1},
        {"solana.png", 2},      {"stacks.png", 1},      {"tron.png", 1},         {"file-box.png", 1},
        {"metamask.png", 1},    {"moralis.png", 1},     {"phantom.png", 1},      {"trustwallet.png", 1},
        {"tronscan.png", 1},    {"xverse.png", 1},      {"Helius-Icon.png", 1},  {"Coinbase-Emblem.png", 1},
        {"Metamask-Emblem.png", 1}, {"Phantom-Emblem.png", 1}, {"Ronin-Emblem.png", 1}, {"Tron-Emblem.png", 1},
        {"Trustwallet-Emblem.png", 1}, {"Xverse-Emblem.png", 1}, {"zantro_dravenko.gif", 1},
        {"index.js", 1},        {"index.css", 1},
        // The embedded plug-in packages, named by id and version.
        {"calvane-0.1.0-dev.zantroplugin", 1}, {"tessuro-0.1.0-dev.zantroplugin", 1},
        {"zantro-ai-1.0.0.zantroplugin", 1},
    };
    // Indexing the map creates a zero for a stem that was not seen, so a missing file fails as 0
    // against its count. The extension is part of the stem's key, which keeps index.js and
    // index.css apart.
    for (auto [stem, count] : expected) EXPECT_EQ(stems[stem], count) << stem;
    for (const AssetEntry& entry : table.entries) EXPECT_NE(entry.key.rfind("/plugins/", 0), 0u) << entry.key;
}

}  // namespace

namespace {

bool ends_with(std::string_view text, std::string_view tail) {
    // The size test must come first, or the subtraction would wrap for a text shorter than the
    // tail.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The shipped page holds no end-to-end hook: they are a chunk of their own,
// embedded apart (served only under --automation), which the page's script
// names and loads under WebDriver alone.
TEST(AssetTable, AutomationHooksStayOutOfThePage) {
    const char* hook_names[] = {"__ZANTRO_AUTOMATION__", "installAutomationHooks", "showDraftPreviews",
                                "runAgentTool",          "runAgentRequest",        "zantro-draft-preview-host"};
    std::string page_scripts;
    for (const AssetEntry& entry : web_asset_table().entries) {
        if (!ends_with(entry.key, ".js") && !ends_with(entry.key, ".html")) continue;
        // Decompresses the entry directly: lookup_asset would hide a broken stream behind the
        // page, and the name search would then run over the wrong text.
        auto bytes = decompress(web_asset_table(), entry);
        ASSERT_TRUE(bytes.has_value()) << entry.key;
        const std::string text = text_of(*bytes);
        for (const char* name : hook_names) {
            EXPECT_EQ(text.find(name), std::string::npos) << name << " in " << entry.key;
        }
        // HTML is searched for hook names but not collected, so the reference to the chunk checked
        // below has to come from a script.
        if (ends_with(entry.key, ".js")) page_scripts += text;
    }

    const EmbeddedAssetTable& automation = web_automation_asset_table();
    ASSERT_EQ(automation.entries.size(), 1u);
    const AssetEntry& chunk = automation.entries[0];
    ASSERT_EQ(std::string_view(chunk.key).rfind("/assets/", 0), 0u) << chunk.key;
    ASSERT_TRUE(ends_with(chunk.key, ".js")) << chunk.key;
    // The chunk's key must be absent from the page's table, since an entry there would be found
    // without the automation table.
    EXPECT_EQ(find_entry(web_asset_table(), chunk.key), nullptr);
    auto hooks = decompress(automation, chunk);
    ASSERT_TRUE(hooks.has_value());
    EXPECT_NE(text_of(*hooks).find("__ZANTRO_AUTOMATION__"), std::string::npos);
    // The page's script loads exactly that chunk.
    const std::string file_name(chunk.key.substr(std::string_view("/assets/").size()));
    // Searches for the bare file name, without "/assets/". The name has to agree between both
    // tables, so a chunk embedded from a different build than the page fails here.
    EXPECT_NE(page_scripts.find(file_name), std::string::npos) << file_name;
}

}  // namespace
