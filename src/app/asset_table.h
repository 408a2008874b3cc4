// The table of front-end files embedded in the program image, and the lookup
// the shell performs for every page request. Everything the page shows comes
// out of this table; no front-end file is read from disk. The table is
// immutable data: lookups take no lock and may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zantro::assets {

struct AssetEntry {
    std::string_view key;    // "/index.html": one leading slash, '/' separators
    std::size_t offset;      // of the Brotli stream in the blob
    std::size_t length;      // compressed length
};

struct Displacement {
    std::uint32_t d0;
    std::uint32_t d1;
};

struct EmbeddedAssetTable {
    std::uint64_t hash_key;
    std::span<const Displacement> displacements;  // one pair per five entries
    std::span<const AssetEntry> entries;          // in slot order
    const unsigned char* blob;                    // all Brotli streams
    // "'sha256-<base64>'" for every script file; a content security policy
    // could use them, the configuration sets none.
    std::span<const std::string_view> script_digests;
};

// The page's own files, generated from the front end's build output.
const EmbeddedAssetTable& web_asset_table();

// The end-to-end hooks the page loads under WebDriver, built as a chunk of
// their own. Kept apart from the page's files: the shell serves them only to
// a program started with --automation.
const EmbeddedAssetTable& web_automation_asset_table();

// Finds the entry for an exact key ("/index.html"), or null.
const AssetEntry* find_entry(const EmbeddedAssetTable& table, std::string_view key);

// Decompresses one entry; nullopt when its stream is damaged.
std::optional<std::vector<std::uint8_t>> decompress(const EmbeddedAssetTable& table,
                                                    const AssetEntry& entry);

struct Asset {
    std::vector<std::uint8_t> bytes;
    std::string mime_type;
};

// Serves a page request path: percent-decodes it, forms the key, falls back to
// ".html", "/index.html" and finally "/index.html", and picks the MIME type.
// Answers nullopt only when even "/index.html" is missing or damaged.
std::optional<Asset> lookup_asset(const EmbeddedAssetTable& table, std::string_view request_path);

// The steps of lookup_asset, exposed for tests and the generator.
std::string percent_decode(std::string_view text);
std::string asset_key(std::string_view decoded_path);
std::string_view sniff_mime(std::span<const std::uint8_t> bytes);  // "" when unknown
std::string_view mime_for_extension(std::string_view path);
std::string mime_type_for(std::string_view request_path, std::span<const std::uint8_t> bytes);

}  // namespace zantro::assets
