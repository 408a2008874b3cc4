#include "platform/memory_policy.h"

#include <malloc.h>

namespace zantro::platform {

namespace {
constexpr int kMib = 1 << 20;
// glibc's largest threshold on 64-bit systems: blocks up to it come from a heap.
constexpr int kMapThreshold = 32 * kMib;
constexpr int kTrimThreshold = 64 * kMib;
constexpr int kArenas = 4;
}  // namespace

void set_memory_policy() {
    // Each call only tunes: a value glibc refuses leaves its default in place.
    (void)mallopt(M_ARENA_MAX, kArenas);
    (void)mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    (void)mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

}  // namespace zantro::platform
