// Running an outside program as a child process to its end, under a deadline.
// The only place the back end starts programs that it waits for (wallet
// runtimes, npm, headless browsers): posix_spawn with an argument vector (never
// a shell), only the three standard streams open in the child, the child in a
// process group of its own that is killed whole when the deadline passes, and
// every child reaped before the call returns. Output caps hold while reading.
//
// The call blocks its thread (a blocking-pool thread) for the whole run; it
// keeps no state between calls, so calls on different threads are independent.
// Failures to start answer the system's text ("No such file or directory").
#pragma once

#include "common/handle.h"
#include "common/result.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zantro::platform {

using ChildClock = std::function<std::chrono::steady_clock::time_point()>;

// An account that the child switches to before it runs the program (only a
// process running as root can do this): supplementary groups dropped, then
// the group, then the user.
struct ChildAccount {
    unsigned uid = 0;
    unsigned gid = 0;
};

struct SpawnOptions {
    // The executable, started by this exact path (no PATH search). It is also
    // the child's argv[0].
    std::filesystem::path program;
    // argv[1...], each passed as one argument, unchanged.
    std::vector<std::string> arguments = {};
    // Without one the child inherits the caller's working folder.
    std::optional<std::filesystem::path> working_folder = {};
    // The caller's environment is inherited, then these names are set (or
    // replaced), then `remove_environment` is taken out: a name in both lists
    // is removed.
    std::vector<std::pair<std::string, std::string>> set_environment = {};
    std::vector<std::string> remove_environment = {};
    // False: the child starts from an empty environment and gets only
    // `set_environment`.
    bool inherit_environment = true;
    // The child runs under this account instead of ours.
    std::optional<ChildAccount> run_as = {};
    // Standard output and error go to the null device; nothing is read.
    bool discard_output = false;
    // When the child exits, whatever is left of its process group (programs
    // it started and left behind) is killed before the child is reaped.
    bool end_group_at_exit = false;
    // None: the child's standard input is the null device. Some (even empty):
    // a pipe that gets these bytes and is then closed. The bytes are written
    // while the output is read and the deadline runs, so a child that never
    // reads cannot hold the caller past the deadline.
    std::optional<std::string> input = {};
    // From the start of the child; a run of exactly the deadline is in time.
    std::chrono::milliseconds deadline = std::chrono::seconds(30);
    // Per output stream. A read chunk that would carry the kept bytes past the
    // cap is dropped whole, and reading goes on so the child never blocks on
    // a full pipe.
    std::size_t max_output_bytes = 2'000'000;
    std::size_t read_chunk_bytes = 8192;
    // How often the child's state and the deadline are checked.
    std::chrono::milliseconds poll_interval = std::chrono::milliseconds(30);
    // After the child has exited: how long its standard output may take to
    // reach its end (a grandchild may hold it open), and then, for a failed
    // child, its standard error.
    std::chrono::milliseconds output_wait = std::chrono::seconds(5);
    // The deadline's monotonic clock; empty means std::chrono::steady_clock.
    ChildClock clock = {};
};

enum class ChildEnd {
    exited,              // ended by itself; see exit_code
    timed_out,           // the deadline passed; its process group was killed
    input_failed,        // its standard input could not take the input (it was killed)
    output_unavailable,  // exited, but its standard output did not end in time
    inspect_failed,      // its state could not be queried (it was killed)
};

struct ChildResult {
    ChildEnd end = ChildEnd::exited;
    // The exit status, or 128 plus the signal number for a child that a
    // signal ended (137 for SIGKILL), as a shell reports it. Meaningful for
    // exited and output_unavailable.
    int exit_code = 0;
    std::string output;        // standard output, capped
    std::string error_output;  // standard error, capped; only awaited when exit_code is not 0
    bool output_complete = false;
    bool error_output_complete = false;
    int pid = 0;
};

// Runs the child to its end. Fails only when it cannot be started.
Result<ChildResult> run_child(const SpawnOptions& options);

// A child that outlives the call: started like run_child's (argument vector,
// its own process group, `working_folder`, environment rules, `run_as`), with
// its standard input and output as pipes held by the caller (close-on-exec on
// our side) and its standard error on the null device. `input`, the deadline
// and the output options do not apply. The caller ends it with
// end_child_group, which kills the whole group (everything the child started)
// and reaps it. With a grace period it first waits that long for the child
// to exit by itself (say, after its input was closed), then kills the group.
struct PipedChild {
    int pid = 0;
    Fd input;   // the write end of the child's standard input
    Fd output;  // the read end of the child's standard output
};
Result<PipedChild> start_piped_child(const SpawnOptions& options);
// Writes all of `bytes` to a child's input. A child that has gone answers
// "Broken pipe" instead of raising SIGPIPE, which would end the program.
Status write_to_child(int fd, std::string_view bytes);
// Reads what a child's output holds, waiting at most `wait` for it to hold
// anything. Answers the byte count (0 at the end of the output), or none when
// the wait ran out first.
Result<std::optional<std::size_t>> read_from_child(int fd, std::span<char> buffer, std::chrono::milliseconds wait);
void end_child_group(int pid, std::chrono::milliseconds grace = {});

// Splits a PATH-style list at ':' and drops empty entries (an empty entry
// would mean the working folder, which is never searched).
std::vector<std::filesystem::path> split_search_path(std::string_view value);
std::string join_search_path(const std::vector<std::filesystem::path>& folders);

}  // namespace zantro::platform
