// The wall clock as whole milliseconds since the Unix epoch. The researched
// floors save and the public page fetch read "now" here; tests replace the
// source with a fixed moment. Fails only when the clock stands before 1970,
// with kClockBeforeEpoch.
#pragma once

#include "common/result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

namespace zantro::platform {

inline constexpr std::string_view kClockBeforeEpoch = "system clock is set before the Unix epoch";

using ClockSource = std::function<std::chrono::system_clock::time_point()>;

// Any thread. Seconds times 1000 plus the sub-second part in whole milliseconds.
Result<std::uint64_t> current_time_millis();

// Replaces the clock that current_time_millis reads; an empty source restores
// the system clock. For tests; any thread.
void set_clock_source(ClockSource source);

}  // namespace zantro::platform
