// Running one piece of work on a named thread with a chosen stack size and
// waiting for it. Used at start-up for the configuration, which is built on a
// thread with an 8 MiB stack.
#pragma once

#include "common/result.h"

#include <cstddef>
#include <functional>
#include <string>

namespace zantro::platform {

enum class ThreadOutcome {
    Completed,   // the work returned
    Failed,      // the work threw; the thread ended early
};

// Starts the thread, joins it at once. Fails with the system's text when the
// thread cannot be created.
Result<ThreadOutcome> run_on_thread(const std::string& name, std::size_t stack_size,
                                    const std::function<void()>& work);

}  // namespace zantro::platform
