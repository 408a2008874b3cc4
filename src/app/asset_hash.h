// The hash of the embedded asset table's perfect hash. Shared by the build-time
// generator (tools/asset_table_gen.cpp) and the run-time lookup, which must
// agree bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zantro::assets {

// 64-bit FNV-1a over the key, seeded, then a murmur3-style finaliser so that
// all bits of the result depend on every byte.
constexpr std::uint64_t key_hash(std::string_view key, std::uint64_t seed) {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ seed;
    for (unsigned char c : key) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// One displacement pair per five entries, rounded up.
constexpr std::size_t displacement_count(std::size_t entries) { return (entries + 4) / 5; }

struct HashParts {
    std::size_t bucket;  // which displacement pair
    std::size_t f1;
    std::size_t f2;
};

constexpr HashParts split_hash(std::uint64_t h, std::size_t entries) {
    const std::size_t buckets = displacement_count(entries);
    return HashParts{
        static_cast<std::size_t>(h % buckets),
        static_cast<std::size_t>((h >> 21) % entries),
        static_cast<std::size_t>((h >> 42) % entries),
    };
}

constexpr std::size_t slot_for(const HashParts& parts, std::uint32_t d0, std::uint32_t d1,
                               std::size_t entries) {
    return static_cast<std::size_t>(
        (parts.f1 + static_cast<std::uint64_t>(d0) * parts.f2 + d1) % entries);
}

}  // namespace zantro::assets
