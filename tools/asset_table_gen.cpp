// Build-time generator of the embedded asset table.
//
//   asset_table_gen <input folder> <output stem> <function name>
//
// Compresses every file below the input folder into one Brotli stream (22-bit
// window), lays the streams end to end in <stem>.bin, and writes <stem>.cpp
// with the perfect hash (hash and displace: one displacement pair per five
// entries) and a SHA-256 digest per script file, plus <stem>.S that pulls the
// blob into the program image with .incbin.
#include "app/asset_hash.h"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using zantro::assets::displacement_count;
using zantro::assets::key_hash;
using zantro::assets::slot_for;
using zantro::assets::split_hash;

namespace {

constexpr int kWindowBits = 22;

// Positions in the sorted vector of these identify a file throughout: the layout, the offsets and
// the slot table all refer to a file by that index.
struct File {
    std::string key;
    std::vector<std::uint8_t> compressed;
    // Stays empty for other files, and main uses that emptiness to leave them out of the digest
    // list.
    std::string digest;  // scripts only
};

std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// One-shot compression of a whole file. The threshold is 2,097,152 bytes, and a file of exactly
// that size still gets the maximum quality.
std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& data) {
    // Large media gain little from the slowest setting and would slow every
    // build down; text gets the best compression.
    const int quality = data.size() > (2u << 20) ? 9 : BROTLI_MAX_QUALITY;
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 1024);
    // Passed in as the buffer's capacity and overwritten by the encoder with the length really
    // produced, which the resize below trims to. The table's offsets and sizes depend on that
    // trim.
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(quality, kWindowBits, BROTLI_MODE_GENERIC, data.size(), data.data(),
                               &size, out.data())) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

// Returns a Content-Security-Policy source expression, single quotes included. The 32 hash bytes
// become 44 base64 characters, so the result has 53. The caller must pass the uncompressed bytes,
// because a browser hashes the decoded script.
std::string script_digest(const std::vector<std::uint8_t>& data) {
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, data.data(), data.size());
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, hash, sizeof hash, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(b64) + "'";
}

// Result of a successful placement. The seed and displacements go into the generated table, while
// slot_of is needed only here, to order the entries.
struct Layout {
    std::uint64_t seed;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> displacements;
    std::vector<std::size_t> slot_of;  // file index -> slot
};

// Places the keys bucket by bucket, largest bucket first, trying displacement
// pairs until every key of the bucket lands on a free slot.
std::optional<Layout> place(const std::vector<File>& files, std::uint64_t seed) {
    // There are exactly as many slots as keys, so a finished layout leaves no slot empty.
    const std::size_t n = files.size();
    const std::size_t buckets = displacement_count(n);
    std::vector<std::vector<std::size_t>> members(buckets);
    for (std::size_t i = 0; i < n; ++i) {
        members[split_hash(key_hash(files[i].key, seed), n).bucket].push_back(i);
    }
    std::vector<std::size_t> order(buckets);
    std::iota(order.begin(), order.end(), 0);
    // Big buckets need several free slots at once, so they go while most are still free. The
    // stable sort keeps equal buckets in index order, which makes the result repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return members[a].size() > members[b].size(); });

    // Buckets without keys keep the pair {0, 0}, so the array can still be indexed by bucket
    // number.
    Layout layout{seed, std::vector<std::pair<std::uint32_t, std::uint32_t>>(buckets, {0, 0}),
                  std::vector<std::size_t>(n)};
    std::vector<bool> taken(n, false);
    for (std::size_t b : order) {
        if (members[b].empty()) continue;
        bool placed = false;
        for (std::uint32_t d0 = 0; d0 < n && !placed; ++d0) {
            for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
                // Tentative slots for this pair. Nothing is marked as taken until the whole bucket
                // fits, so a failed pair needs no undoing.
                std::vector<std::size_t> slots;
                bool fits = true;
                for (std::size_t i : members[b]) {
                    const std::size_t s = slot_for(split_hash(key_hash(files[i].key, seed), n), d0, d1, n);
                    // The second test catches two keys of the same bucket landing on one slot,
                    // which taken cannot show yet.
                    if (taken[s] || std::find(slots.begin(), slots.end(), s) != slots.end()) {
                        fits = false;
                        break;
                    }
                    slots.push_back(s);
                }
                if (!fits) continue;
                for (std::size_t k = 0; k < slots.size(); ++k) {
                    taken[slots[k]] = true;
                    layout.slot_of[members[b][k]] = slots[k];
                }
                layout.displacements[b] = {d0, d1};
                placed = true;
            }
        }
        // All n * n pairs failed for this bucket, so the seed is given up and main calls again
        // with another.
        if (!placed) return std::nullopt;
    }
    return layout;
}

std::string cpp_string(const std::string& s) {
    std::ostringstream out;
    out << '"';
    // The unsigned type matters: as a negative char, a byte above 0x7f would be sign-extended and
    // print as a long octal number.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out << '\\' << c;
        else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            // Always three octal digits, the most such an escape can take, so a digit that follows
            // stays separate: byte 0xC3 and then '1' gives \3031, read back as two characters.
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out << buf;
        } else out << c;
    }
    out << '"';
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: asset_table_gen <input folder> <output stem> <function name>\n";
        return 2;
    }
    if (sodium_init() < 0) return 1;
    const fs::path input = argv[1];
    const std::string stem = argv[2];
    const std::string function = argv[3];

    std::vector<File> files;
    for (const auto& item : fs::recursive_directory_iterator(input)) {
        if (!item.is_regular_file()) continue;
        // Forward slashes on every platform; <input>/js/app.js gets the key /js/app.js.
        const std::string relative = fs::relative(item.path(), input).generic_string();
        File file{"/" + relative, {}, {}};
        const auto bytes = read_file(item.path());
        file.compressed = compress(bytes);
        if (item.path().extension() == ".js") file.digest = script_digest(bytes);
        files.push_back(std::move(file));
    }
    // Directory iteration order is unspecified, so sorting keeps the output the same for the same
    // input. It must come before place(), which records indices into this vector.
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
    if (files.empty()) {
        std::cerr << "asset_table_gen: no files in " << input << "\n";
        return 1;
    }

    std::optional<Layout> layout;
    // The fixed first seed makes builds repeatable. The increment also runs after a success, so
    // the seed that worked must be read from the layout.
    for (std::uint64_t seed = 0x5a4e54524f000001ULL; !layout; seed += 0x9e3779b97f4a7c15ULL) {
        layout = place(files, seed);
    }

    // The blob, in key order.
    std::vector<std::size_t> offsets(files.size());
    {
        std::ofstream blob(stem + ".bin", std::ios::binary | std::ios::trunc);
        std::size_t offset = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            // Offsets count compressed bytes: files of 100 and 40 bytes start at 0 and 100.
            offsets[i] = offset;
            blob.write(reinterpret_cast<const char*>(files[i].compressed.data()),
                       static_cast<std::streamsize>(files[i].compressed.size()));
            offset += files[i].compressed.size();
        }
    }

    // The assembly file defines this name and the generated C++ declares it extern "C", so both
    // must use the same unmangled spelling.
    const std::string symbol = "zantro_" + function + "_blob";
    {
        // The blob's path is written as absolute, so assembling does not depend on the working
        // directory, but the .bin must still be there at that time.
        std::ofstream as(stem + ".S", std::ios::trunc);
        as << "    .section .rodata\n    .global " << symbol << "\n    .balign 16\n"
           << symbol << ":\n    .incbin \"" << fs::absolute(stem + ".bin").string() << "\"\n"
           << "    .byte 0\n    .section .note.GNU-stack,\"\",@progbits\n";
    }

    // Inverts slot_of: {2, 0, 1} becomes {1, 2, 0}. Every element gets set because the layout
    // fills each slot once.
    std::vector<std::size_t> by_slot(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) by_slot[layout->slot_of[i]] = i;

    std::ofstream cpp(stem + ".cpp", std::ios::trunc);
    cpp << "// Generated by tools/asset_table_gen from the front end's build output.\n"
        << "#include \"app/asset_table.h\"\n\n"
        << "extern \"C\" const unsigned char " << symbol << "[];\n\n"
        << "namespace zantro::assets {\nnamespace {\n\n"
        << "constexpr Displacement kDisplacements[] = {\n";
    for (const auto& [d0, d1] : layout->displacements) cpp << "    {" << d0 << ", " << d1 << "},\n";
    cpp << "};\n\nconstexpr AssetEntry kEntries[] = {\n";
    // Entries go out in slot order, so a computed slot indexes the array directly, while their
    // offsets point into a blob kept in key order.
    for (std::size_t slot = 0; slot < files.size(); ++slot) {
        const std::size_t i = by_slot[slot];
        cpp << "    {" << cpp_string(files[i].key) << ", " << offsets[i] << ", "
            << files[i].compressed.size() << "},\n";
    }
    cpp << "};\n\nconstexpr std::string_view kScriptDigests[] = {\n";
    for (const File& f : files) {
        if (!f.digest.empty()) cpp << "    " << cpp_string(f.digest) << ",\n";
    }
    // The extra last element keeps the array from being empty when there are no scripts, which C++
    // would reject. The span is one shorter to hide it: two scripts give three elements and a span
    // of two.
    cpp << "    \"\",\n};\n\n}  // namespace\n\n"
        << "const EmbeddedAssetTable& " << function << "() {\n"
        << "    static const EmbeddedAssetTable table{\n"
        << "        " << layout->seed << "ULL,\n"
        << "        kDisplacements,\n        kEntries,\n        " << symbol << ",\n"
        << "        std::span<const std::string_view>(kScriptDigests, std::size(kScriptDigests) - 1),\n"
        << "    };\n    return table;\n}\n\n}  // namespace zantro::assets\n";
    return 0;
}
