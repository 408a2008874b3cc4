/*
 * Answers a page request from the embedded asset table with decompressed bytes and a MIME type.
 * The request path is percent-decoded, normalised into a key and tried under several fallback
 * names; each try is a perfect-hash probe followed by a Brotli decode. The type comes from the
 * leading bytes where a signature matches, otherwise from the extension of the requested path. The
 * functions share no mutable state: the table is only read, and each call builds its own buffers.
 */
#include "app/asset_table.h"

#include "app/asset_hash.h"

#include <brotli/decode.h>

#include <array>
#include <cstring>

namespace zantro::assets {

// One probe decides the answer. With 12 entries, split_hash picks one of (12 + 4) / 5 = 3
// displacement pairs, and slot_for combines that pair with f1 and f2 into a slot below 12. The
// displacements must therefore hold displacement_count(n) pairs built with the same hash_key. The
// result points into the table's entries and lives as long as they do.
const AssetEntry* find_entry(const EmbeddedAssetTable& table, std::string_view key) {
    const std::size_t n = table.entries.size();
    // split_hash takes remainders by the entry count and by the bucket count, and both are zero
    // for an empty table.
    if (n == 0 || table.displacements.empty()) return nullptr;
    const HashParts parts = split_hash(key_hash(key, table.hash_key), n);
    const Displacement& d = table.displacements[parts.bucket];
    const AssetEntry& entry = table.entries[slot_for(parts, d.d0, d.d1, n)];
    // An unknown key also lands on some slot, so only comparing the stored key tells a hit from a
    // miss.
    return entry.key == key ? &entry : nullptr;
}

std::optional<std::vector<std::uint8_t>> decompress(const EmbeddedAssetTable& table,
                                                    const AssetEntry& entry) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    std::vector<std::uint8_t> out;
    // The compressed length is only a starting capacity; the vector grows as chunks arrive.
    out.reserve(entry.length);
    const std::uint8_t* next_in = table.blob + entry.offset;
    std::size_t avail_in = entry.length;
    std::array<std::uint8_t, 64 * 1024> chunk;
    // Starting with this value enters the loop. The whole stream is supplied at once, so a request
    // for more input means it was cut short and ends the loop like an error does.
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::uint8_t* next_out = chunk.data();
        std::size_t avail_out = chunk.size();
        result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out,
                                               nullptr);
        // The decoder advances next_out past what it wrote, so only the filled part of the chunk
        // is copied.
        out.insert(out.end(), chunk.data(), next_out);
    }
    BrotliDecoderDestroyInstance(state);
    // A stream that ends early or carries trailing bytes is damaged.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
    return out;
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The size test comes first, so a file shorter than the signature is a mismatch and memcmp stays
// within the bytes.
bool starts_with(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view sig) {
    return bytes.size() >= at + sig.size() && std::memcmp(bytes.data() + at, sig.data(), sig.size()) == 0;
}

}  // namespace

// Decodes in a single pass: "%2F" becomes 2 * 16 + 15 = 47, a slash, while "%2541" becomes "%41"
// and is not decoded again. An incomplete or non-hex escape is kept as written, and '+' stays '+'.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Splits at both kinds of slash and drops empty and "." parts, so "a//./b\c" gives "/a/b/c". A
// ".." part is kept as an ordinary name, and a path with no parts left gives "/".
std::string asset_key(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            key.push_back('/');
            key.append(part);
        }
        start = end + 1;
    }
    return key.empty() ? std::string("/") : key;
}

std::string_view sniff_mime(std::span<const std::uint8_t> b) {
    using namespace std::string_view_literals;
    if (starts_with(b, 0, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
    if (starts_with(b, 0, "\xff\xd8\xff"sv)) return "image/jpeg";
    if (starts_with(b, 0, "GIF87a"sv) || starts_with(b, 0, "GIF89a"sv)) return "image/gif";
    // RIFF files carry a size in bytes 4 to 7, so the format name is compared at offset 8.
    if (starts_with(b, 0, "RIFF"sv) && starts_with(b, 8, "WEBP"sv)) return "image/webp";
    if (starts_with(b, 0, "RIFF"sv) && starts_with(b, 8, "WAVE"sv)) return "audio/x-wav";
    if (starts_with(b, 4, "ftyp"sv)) {
        if (starts_with(b, 8, "avif"sv)) return "image/avif";
        if (starts_with(b, 8, "M4A "sv)) return "audio/mp4";
        if (starts_with(b, 8, "qt  "sv)) return "video/quicktime";
        // Any other brand after "ftyp" counts as MP4, so the specific brands have to be tested
        // before this.
        return "video/mp4";
    }
    if (starts_with(b, 0, "\x1a\x45\xdf\xa3"sv)) return "video/webm";
    if (starts_with(b, 0, "OggS"sv)) return "audio/ogg";
    if (starts_with(b, 0, "ID3"sv)) return "audio/mpeg";
    if (starts_with(b, 0, "fLaC"sv)) return "audio/x-flac";
    if (starts_with(b, 0, "PK\x03\x04"sv)) return "application/zip";
    if (starts_with(b, 0, "%PDF-"sv)) return "application/pdf";
    if (starts_with(b, 0, "wOFF"sv)) return "font/woff";
    if (starts_with(b, 0, "wOF2"sv)) return "font/woff2";
    // Two letters alone could easily begin a text file, so the length of a BMP file header is
    // required as well.
    if (starts_with(b, 0, "BM"sv) && b.size() >= 14) return "image/bmp";
    if (starts_with(b, 0, std::string_view("\x00\x00\x01\x00", 4))) return "image/vnd.microsoft.icon";
    if (starts_with(b, 0, "\x1f\x8b"sv)) return "application/gzip";
    if (starts_with(b, 0, "\x00asm"sv)) return "application/wasm";
    return "";
}

// The comparison is case-sensitive. A path without a dot, or with an extension not listed, gets
// text/html, which suits a page requested as "about" and found as "/about.html".
std::string_view mime_for_extension(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    if (ext == "js" || ext == "mjs") return "text/javascript";
    if (ext == "css" || ext == "less" || ext == "sass" || ext == "styl") return "text/css";
    if (ext == "csv") return "text/csv";
    if (ext == "html") return "text/html";
    if (ext == "ico") return "image/vnd.microsoft.icon";
    if (ext == "json") return "application/json";
    if (ext == "jsonld") return "application/ld+json";
    if (ext == "mp4") return "video/mp4";
    if (ext == "bin") return "application/octet-stream";
    if (ext == "rtf") return "application/rtf";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "txt") return "text/plain";
    return "text/html";
}

std::string mime_type_for(std::string_view request_path, std::span<const std::uint8_t> bytes) {
    // SVG is text without a fixed signature, so its extension decides and the bytes are not
    // consulted.
    const bool svg = request_path.size() >= 4 && request_path.substr(request_path.size() - 4) == ".svg";
    if (!svg) {
        const std::string_view sniffed = sniff_mime(bytes);
        if (!sniffed.empty() && sniffed != "text/plain") return std::string(sniffed);
    }
    return std::string(mime_for_extension(request_path));
}

std::optional<Asset> lookup_asset(const EmbeddedAssetTable& table, std::string_view request_path) {
    std::string path = percent_decode(request_path);
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) path = "index.html";
    const std::string key = asset_key(path);

    // The first candidate that exists and decompresses is served; a damaged
    // stream counts as missing.
    const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
    std::optional<std::vector<std::uint8_t>> bytes;
    for (const std::string& candidate : candidates) {
        if (const AssetEntry* entry = find_entry(table, candidate)) bytes = decompress(table, *entry);
        if (bytes) break;
    }
    if (!bytes) return std::nullopt;
    // The type has to be worked out before the bytes are moved into the result.
    std::string mime = mime_type_for(path, *bytes);
    return Asset{std::move(*bytes), std::move(mime)};
}

}  // namespace zantro::assets
