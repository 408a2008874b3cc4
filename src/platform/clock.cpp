/*
 * Turns one reading of a replaceable, process-wide clock into unsigned Unix milliseconds, with a
 * single mutex guarding both reads and replacement.
 */
#include "platform/clock.h"

#include <mutex>
#include <string>

namespace zantro::platform {
namespace {

std::mutex g_clock_mutex;
ClockSource g_clock_source;  // guarded by g_clock_mutex; empty = system clock

std::chrono::system_clock::time_point read_clock() {
    std::lock_guard lock(g_clock_mutex);
    // The source runs with the mutex held, so it must not call current_time_millis or
    // set_clock_source itself.
    return g_clock_source ? g_clock_source() : std::chrono::system_clock::now();
}

}  // namespace

Result<std::uint64_t> current_time_millis() {
    const auto since_epoch = read_clock().time_since_epoch();
    // Tested before the cast, which truncates toward zero: -0.5 ms would become 0 and pass as the
    // epoch.
    if (since_epoch < std::chrono::system_clock::duration::zero()) {
        return make_error(std::string(kClockBeforeEpoch));
    }
    // Whole milliseconds, rounded down, as seconds * 1000 + nanoseconds / 1e6.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch);
    return static_cast<std::uint64_t>(millis.count());
}

void set_clock_source(ClockSource source) {
    std::lock_guard lock(g_clock_mutex);
    g_clock_source = std::move(source);
}

}  // namespace zantro::platform
