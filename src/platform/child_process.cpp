#include "platform/child_process.h"

#include "common/handle.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zantro::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Reads of one stream between two looks at the child and the clock.
constexpr int kChunksPerWake = 16;
// Largest single write of the child's input.
constexpr std::size_t kInputChunkBytes = 64 * 1024;

Error system_error(int code) { return make_error(std::strerror(code)); }

struct Pipe {
    Fd read;
    Fd write;
};

Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return system_error(errno);
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// The child's environment: ours, with the caller's settings applied.
std::vector<std::string> child_environment(const SpawnOptions& options) {
    std::vector<std::string> out;
    if (!options.inherit_environment) {
        for (const auto& [name, value] : options.set_environment) {
            if (std::ranges::find(options.remove_environment, name) == options.remove_environment.end()) {
                out.push_back(name + "=" + value);
            }
        }
        return out;
    }
    const auto overridden = [&](std::string_view name) {
        if (std::ranges::find(options.remove_environment, name) != options.remove_environment.end()) return true;
        return std::ranges::any_of(options.set_environment, [&](const auto& set) { return set.first == name; });
    };
    for (char** entry = environ; entry && *entry; ++entry) {
        if (!overridden(name_of(*entry))) out.emplace_back(*entry);
    }
    for (const auto& [name, value] : options.set_environment) {
        if (std::ranges::find(options.remove_environment, name) == options.remove_environment.end()) {
            out.push_back(name + "=" + value);
        }
    }
    return out;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// One output stream of the child, read in chunks up to the cap.
class OutputStream {
public:
    OutputStream(Fd fd, std::size_t cap, std::size_t chunk) : m_fd(std::move(fd)), m_cap(cap), m_chunk(chunk) {
        set_nonblocking(m_fd.get());
    }
    bool open() const { return m_fd.valid(); }
    int fd() const { return m_fd.get(); }

    // Reads what is there now, a bounded number of chunks so that a child
    // that writes without pause cannot keep us from the deadline; closes the
    // stream at its end or on an error.
    void drain(std::vector<char>& area) {
        for (int chunk = 0; chunk < kChunksPerWake && m_fd.valid(); ++chunk) {
            const ssize_t n = ::read(m_fd.get(), area.data(), std::min(area.size(), m_chunk));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {
                m_fd.reset();
                m_complete = n == 0;
                return;
            }
            const auto size = static_cast<std::size_t>(n);
            if (m_kept.size() + size <= m_cap) m_kept.append(area.data(), size);
        }
    }
    bool complete() const { return m_complete; }
    std::string take() { return std::move(m_kept); }

private:
    Fd m_fd;
    std::size_t m_cap;
    std::size_t m_chunk;
    std::string m_kept;
    bool m_complete = false;
};

// SIGPIPE from writing to a child that has gone would end the whole program;
// it is blocked on this thread while the child runs, and a pending one is
// taken away before the mask is restored.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigset_t pipe_only;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_only, &m_previous);
    }
    // Every write under the block succeeded: a write raises SIGPIPE only when
    // it fails with EPIPE, so there is none of ours to look for.
    void no_write_failed() { m_look_for_pending = false; }
    ~SigpipeBlock() {
        sigset_t pipe_only;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        sigset_t pending;
        if (m_look_for_pending && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) &&
            !sigismember(&m_previous, SIGPIPE)) {
            const timespec zero{};
            ::sigtimedwait(&pipe_only, nullptr, &zero);
        }
        ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t m_previous;
    bool m_look_for_pending = true;
};

class Spawn {
public:
    Spawn() {
        ::posix_spawn_file_actions_init(&m_actions);
        ::posix_spawnattr_init(&m_attributes);
    }
    ~Spawn() {
        ::posix_spawn_file_actions_destroy(&m_actions);
        ::posix_spawnattr_destroy(&m_attributes);
    }
    Spawn(const Spawn&) = delete;
    Spawn& operator=(const Spawn&) = delete;

    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

// posix_spawn cannot change the child's account, so a child that runs as
// another user is forked. Between fork and exec the child makes only
// async-signal-safe system calls; an exec failure travels back as its errno
// over a close-on-exec pipe.
Result<pid_t> start_as(const SpawnOptions& options, const ChildAccount& account, int in, int out, int err) {
    std::vector<std::string> argv_strings;
    argv_strings.push_back(options.program.string());
    argv_strings.insert(argv_strings.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> env_strings = child_environment(options);
    std::vector<char*> argv = pointers(argv_strings);
    std::vector<char*> envp = pointers(env_strings);
    const std::string program = options.program.string();
    const std::string folder = options.working_folder ? options.working_folder->string() : std::string();
    auto report = make_pipe();
    if (!report) return std::move(report).take_error();

    const pid_t pid = ::fork();
    if (pid < 0) return system_error(errno);
    if (pid == 0) {
        const auto fail = [&](int code) {
            (void)!::write(report->write.get(), &code, sizeof code);
            ::_exit(127);
        };
        ::setpgid(0, 0);
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &defaults, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) {
            fail(errno);
        }
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) fail(errno);
        if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0) fail(errno);
        // Everything above the standard streams closes at exec, the report
        // pipe included.
        if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) fail(errno);
        ::execve(program.c_str(), argv.data(), envp.data());
        fail(errno);
    }
    ::setpgid(pid, pid);  // also here, so the group exists whichever side runs first
    report->write.reset();
    int code = 0;
    ssize_t n = 0;
    while ((n = ::read(report->read.get(), &code, sizeof code)) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof code)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return system_error(code);
    }
    return pid;
}

Result<pid_t> start(const SpawnOptions& options, int in, int out, int err) {
    if (options.run_as) return start_as(options, *options.run_as, in, out, err);
    Spawn spawn;
    int failed = ::posix_spawn_file_actions_adddup2(&spawn.m_actions, in, STDIN_FILENO);
    if (!failed) failed = ::posix_spawn_file_actions_adddup2(&spawn.m_actions, out, STDOUT_FILENO);
    if (!failed) failed = ::posix_spawn_file_actions_adddup2(&spawn.m_actions, err, STDERR_FILENO);
    // Descriptors that other libraries opened without close-on-exec must not
    // reach the child either.
    if (!failed) failed = ::posix_spawn_file_actions_addclosefrom_np(&spawn.m_actions, 3);
    if (!failed && options.working_folder) {
        failed = ::posix_spawn_file_actions_addchdir_np(&spawn.m_actions, options.working_folder->c_str());
    }
    // Its own process group, so that the whole tree can be ended at once; no
    // blocked or ignored signals carried over from us.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    if (!failed) {
        failed = ::posix_spawnattr_setflags(&spawn.m_attributes,
                                            POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    if (!failed) failed = ::posix_spawnattr_setpgroup(&spawn.m_attributes, 0);
    if (!failed) failed = ::posix_spawnattr_setsigmask(&spawn.m_attributes, &none);
    if (!failed) failed = ::posix_spawnattr_setsigdefault(&spawn.m_attributes, &defaults);
    if (failed) return system_error(failed);

    std::vector<std::string> argv_strings;
    argv_strings.push_back(options.program.string());
    argv_strings.insert(argv_strings.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> env_strings = child_environment(options);
    std::vector<char*> argv = pointers(argv_strings);
    std::vector<char*> envp = pointers(env_strings);
    pid_t pid = 0;
    failed =
        ::posix_spawn(&pid, options.program.c_str(), &spawn.m_actions, &spawn.m_attributes, argv.data(), envp.data());
    if (failed) return system_error(failed);
    return pid;
}

// Ends the child's whole process group and reaps the child. Only ever called
// with the id of a child we started and have not reaped: a pid of 0 or below
// would name our own process group, or every process we may signal.
void kill_and_reap(pid_t pid) {
    if (pid <= 0) return;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

Result<PipedChild> start_piped_child(const SpawnOptions& options) {
    auto in_pipe = make_pipe();
    if (!in_pipe) return std::move(in_pipe).take_error();
    auto out_pipe = make_pipe();
    if (!out_pipe) return std::move(out_pipe).take_error();
    Fd null_error(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!null_error.valid()) return system_error(errno);
    auto pid = start(options, in_pipe->read.get(), out_pipe->write.get(), null_error.get());
    if (!pid) return std::move(pid).take_error();
    return PipedChild{.pid = *pid, .input = std::move(in_pipe->write), .output = std::move(out_pipe->read)};
}

Status write_to_child(int fd, std::string_view bytes) {
    SigpipeBlock no_sigpipe;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return system_error(errno);
        if (n == 0) return system_error(EPIPE);
        written += static_cast<std::size_t>(n);
    }
    no_sigpipe.no_write_failed();
    return {};
}

Result<std::optional<std::size_t>> read_from_child(int fd, std::span<char> buffer, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT32_MAX)));
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) return system_error(errno);
        if (polled == 0) return std::optional<std::size_t>();
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return system_error(errno);
        return std::optional<std::size_t>(static_cast<std::size_t>(n));
    }
}

void end_child_group(int pid, std::chrono::milliseconds grace) {
    if (pid <= 0) return;
    const auto until = std::chrono::steady_clock::now() + grace;
    for (;;) {
        // Looked at without reaping: while the child is a zombie its id, and
        // so its group's id, cannot be taken by another process.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            // Not a child of ours (or reaped already): nothing here is ours
            // to signal.
            return;
        }
        if (info.si_pid == pid) {
            // Exited: whatever it left running in its group goes too.
            kill_and_reap(pid);
            return;
        }
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill_and_reap(pid);
}

Result<ChildResult> run_child(const SpawnOptions& options) {
    auto out_pipe = make_pipe();
    if (!out_pipe) return std::move(out_pipe).take_error();
    auto err_pipe = make_pipe();
    if (!err_pipe) return std::move(err_pipe).take_error();
    Fd child_in;
    Fd input_fd;
    if (options.input) {
        auto in_pipe = make_pipe();
        if (!in_pipe) return std::move(in_pipe).take_error();
        child_in = std::move(in_pipe->read);
        input_fd = std::move(in_pipe->write);
    } else {
        child_in.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!child_in.valid()) return system_error(errno);
    }

    Fd null_output;
    if (options.discard_output) {
        null_output.reset(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (!null_output.valid()) return system_error(errno);
    }
    // With the output discarded the pipes still exist, but their write ends
    // never reach the child, so both read as ended at once.
    const int child_out = options.discard_output ? null_output.get() : out_pipe->write.get();
    const int child_err = options.discard_output ? null_output.get() : err_pipe->write.get();

    SigpipeBlock sigpipe_block;
    auto started = start(options, child_in.get(), child_out, child_err);
    if (!started) return std::move(started).take_error();
    const pid_t pid = *started;
    // Our copies of the child's ends go now, so its streams end when it does.
    child_in.reset();
    out_pipe->write.reset();
    err_pipe->write.reset();
    null_output.reset();

    const ChildClock clock = options.clock ? options.clock : ChildClock([] { return Clock::now(); });
    const auto started_at = clock();
    Fd exit_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    OutputStream out(std::move(out_pipe->read), options.max_output_bytes, options.read_chunk_bytes);
    OutputStream err(std::move(err_pipe->read), options.max_output_bytes, options.read_chunk_bytes);
    std::vector<char> area(std::max<std::size_t>(options.read_chunk_bytes, 1));
    std::string_view pending_input;
    if (input_fd.valid()) {
        set_nonblocking(input_fd.get());
        pending_input = *options.input;
        if (pending_input.empty()) input_fd.reset();
    }

    ChildResult result;
    result.pid = pid;
    bool exited = false;
    Clock::time_point output_deadline;
    bool awaiting_error_output = false;
    const auto finish = [&](ChildEnd end) {
        result.end = end;
        result.output_complete = out.complete();
        result.error_output_complete = err.complete();
        result.output = out.take();
        result.error_output = err.take();
        return result;
    };

    while (true) {
        pollfd fds[4];
        nfds_t count = 0;
        const auto watch = [&](int fd, short events) {
            if (fd >= 0) fds[count++] = pollfd{fd, events, 0};
        };
        watch(out.open() ? out.fd() : -1, POLLIN);
        watch(err.open() ? err.fd() : -1, POLLIN);
        watch(input_fd.valid() ? input_fd.get() : -1, POLLOUT);
        watch(!exited && exit_fd.valid() ? exit_fd.get() : -1, POLLIN);
        auto wait = options.poll_interval;
        if (exited) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(output_deadline - Clock::now());
            wait = std::clamp(left, std::chrono::milliseconds(0), options.poll_interval);
        }
        if (::poll(fds, count, static_cast<int>(wait.count())) < 0 && errno != EINTR) {
            if (!exited) kill_and_reap(pid);
            return finish(ChildEnd::inspect_failed);
        }

        out.drain(area);
        err.drain(area);
        while (input_fd.valid()) {
            const ssize_t n =
                ::write(input_fd.get(), pending_input.data(), std::min(pending_input.size(), kInputChunkBytes));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n < 0) {
                if (!exited) kill_and_reap(pid);
                return finish(ChildEnd::input_failed);
            }
            pending_input.remove_prefix(static_cast<std::size_t>(n));
            if (pending_input.empty()) input_fd.reset();
        }

        if (!exited) {
            if (options.end_group_at_exit) {
                // Seen without reaping: while the child is a zombie its id,
                // and so its group's id, cannot be taken by another process.
                siginfo_t info{};
                if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid == pid) {
                    ::kill(-pid, SIGKILL);
                }
            }
            int status = 0;
            const pid_t waited = ::waitpid(pid, &status, WNOHANG);
            if (waited < 0 && errno != EINTR) {
                kill_and_reap(pid);
                return finish(ChildEnd::inspect_failed);
            }
            if (waited == pid) {
                exited = true;
                result.exit_code = exit_code_of(status);
                output_deadline = Clock::now() + options.output_wait;
                // A child that ended before taking all of its input never got it.
                if (input_fd.valid()) return finish(ChildEnd::input_failed);
            } else if (clock() - started_at > options.deadline) {
                kill_and_reap(pid);
                return finish(ChildEnd::timed_out);
            }
        }
        if (!exited) continue;

        if (!awaiting_error_output) {
            if (out.open()) {
                if (Clock::now() >= output_deadline) return finish(ChildEnd::output_unavailable);
                continue;
            }
            if (result.exit_code == 0) return finish(ChildEnd::exited);
            awaiting_error_output = true;
            output_deadline = Clock::now() + options.output_wait;
        }
        if (!err.open() || Clock::now() >= output_deadline) return finish(ChildEnd::exited);
    }
}

std::vector<std::filesystem::path> split_search_path(std::string_view value) {
    std::vector<std::filesystem::path> out;
    while (true) {
        const auto colon = value.find(':');
        const std::string_view entry = value.substr(0, colon);
        if (!entry.empty()) out.emplace_back(entry);
        if (colon == std::string_view::npos) break;
        value.remove_prefix(colon + 1);
    }
    return out;
}

std::string join_search_path(const std::vector<std::filesystem::path>& folders) {
    std::string out;
    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        if (!out.empty()) out += ':';
        out += folder.string();
    }
    return out;
}

}  // namespace zantro::platform
