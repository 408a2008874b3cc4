#include "shell/event_arguments.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace zantro::shell {
namespace {

// GVariant's framing offsets are as wide as the container they sit in needs:
// 1, 2, 4 or 8 bytes, chosen from the container's whole size, offsets
// included.
std::size_t framed_size(std::size_t body, std::size_t offsets) {
    if (body + 1 * offsets <= 0xff) return body + 1 * offsets;
    if (body + 2 * offsets <= 0xffff) return body + 2 * offsets;
    if (body + 4 * offsets <= 0xffffffffu) return body + 4 * offsets;
    return body + 8 * offsets;
}

std::size_t offset_width(std::size_t size) {
    if (size > 0xffffffffu) return 8;
    if (size > 0xffff) return 4;
    if (size > 0xff) return 2;
    return size > 0 ? 1 : 0;
}

void write_offset(char* at, std::size_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

constexpr std::size_t align8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

// Arguments this long or shorter come from the allocator's warm memory anyway.
constexpr std::size_t kSmallArguments = 64 * 1024;
// A larger buffer is as long as the longest piece with its framing, and is
// kept for the next call when WebKit lets go of it: memory taken fresh for
// each megabyte is written page by page through the kernel, which costs
// several times the copy itself.
constexpr std::size_t kSpareBytes = kEventPieceBytes + 4096;
constexpr std::size_t kMaxSpares = 4;

struct Spares {
    std::mutex lock;
    std::vector<char*> buffers;  // each kSpareBytes long
};

// Never destroyed: a buffer may come back while the program exits.
Spares& spares() {
    static auto* kept = new Spares;
    return *kept;
}

char* take_spare() {
    Spares& pool = spares();
    {
        const std::lock_guard lock(pool.lock);
        if (!pool.buffers.empty()) {
            char* spare = pool.buffers.back();
            pool.buffers.pop_back();
            return spare;
        }
    }
    return static_cast<char*>(g_malloc(kSpareBytes));
}

// The free function of a spare; the last reference may go on any thread.
void give_back(gpointer data) {
    auto* buffer = static_cast<char*>(data);
    Spares& pool = spares();
    {
        const std::lock_guard lock(pool.lock);
        if (pool.buffers.size() < kMaxSpares) {
            pool.buffers.push_back(buffer);
            return;
        }
    }
    g_free(buffer);
}

// One {sv} entry: the key and its NUL, padding to the variant's 8-byte
// alignment, the value's bytes, a NUL and the value's type, then the offset
// where the key ends.
struct Entry {
    std::string_view key;
    std::string_view value;  // serialised, with a string's NUL left out
    bool string = false;     // the value is a string: a NUL follows it
    char type = 's';

    std::size_t value_size() const { return value.size() + (string ? 1 : 0); }
    std::size_t body() const { return align8(key.size() + 1) + value_size() + 2; }
    std::size_t size() const { return framed_size(body(), 1); }

    // Writes every byte of the entry, padding included.
    void write(char* out) const {
        const std::size_t total = size();
        const std::size_t value_at = align8(key.size() + 1);
        std::memcpy(out, key.data(), key.size());
        std::memset(out + key.size(), 0, value_at - key.size());
        if (!value.empty()) std::memcpy(out + value_at, value.data(), value.size());
        char* after = out + value_at + value.size();
        if (string) *after++ = '\0';
        *after++ = '\0';  // between a variant's value and its type
        *after++ = type;
        const std::size_t width = offset_width(total);
        std::memset(after, 0, static_cast<std::size_t>(out + total - width - after));
        write_offset(out + total - width, key.size() + 1, width);
    }
};

}  // namespace

GVariant* emit_arguments(std::string_view event, std::string_view text, bool more) {
    const std::int32_t flag = more ? 1 : 0;
    char flag_bytes[sizeof flag];
    std::memcpy(flag_bytes, &flag, sizeof flag);  // GVariant numbers are in the machine's order
    const std::array<Entry, 3> entries{{
        {.key = "event", .value = event, .string = true, .type = 's'},
        {.key = "text", .value = text, .string = true, .type = 's'},
        {.key = "more", .value = std::string_view(flag_bytes, sizeof flag_bytes), .string = false, .type = 'i'},
    }};
    // The array: each entry at an 8-byte boundary, then one offset per entry
    // (where it ends).
    std::size_t body = 0;
    std::array<std::size_t, 3> ends{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        body = align8(body) + entries[i].size();
        ends[i] = body;
    }
    const std::size_t total = framed_size(body, entries.size());
    const std::size_t width = offset_width(total);
    // g_malloc's memory is aligned for any GVariant, so GLib takes it as it is.
    const bool spare = total > kSmallArguments && total <= kSpareBytes;
    char* out = spare ? take_spare() : static_cast<char*>(g_malloc(total));
    std::size_t at = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t start = align8(at);
        std::memset(out + at, 0, start - at);
        entries[i].write(out + start);
        at = ends[i];
    }
    for (std::size_t i = 0; i < entries.size(); ++i) write_offset(out + body + i * width, ends[i], width);
    GBytes* bytes = spare ? g_bytes_new_with_free_func(out, total, give_back, out) : g_bytes_new_take(out, total);
    GVariant* variant = g_variant_new_from_bytes(G_VARIANT_TYPE_VARDICT, bytes, TRUE);
    g_bytes_unref(bytes);
    return variant;
}

}  // namespace zantro::shell
