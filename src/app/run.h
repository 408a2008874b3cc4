// The back end's one entry routine: builds the configuration on its own
// thread, then hands the window to the shell and runs its event loop. Never
// returns: the process ends with the loop's exit status, or with status 101
// and one line on the standard error stream when start-up fails.
#pragma once

namespace zantro::app {

[[noreturn]] void run(int argc, char** argv);

}  // namespace zantro::app
