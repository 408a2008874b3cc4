#include "platform/browser_launch.h"

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zantro::platform {
namespace {

// Spaces, control characters and a leading "-" could make the browser read
// the address as a switch or split it; bridge and provider addresses never
// contain them.
Status check_browser_address(std::string_view url) {
    if (url.empty()) return make_error("the address is empty");
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F) return make_error("the address contains a space or a control character");
    }
    constexpr std::string_view kLoopback = "http://127.0.0.1:";
    constexpr std::string_view kHttps = "https://";
    if (url.starts_with(kHttps) && url.size() > kHttps.size()) return {};
    if (url.starts_with(kLoopback)) {
        std::size_t i = kLoopback.size();
        const std::size_t digits_start = i;
        while (i < url.size() && url[i] >= '0' && url[i] <= '9') ++i;
        const std::size_t digits = i - digits_start;
        if (digits >= 1 && digits <= 5 && i < url.size() && url[i] == '/') return {};
    }
    return make_error("only loopback bridge addresses and https addresses are opened");
}

bool is_executable_file(const std::string& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

// The first line of a browser's error output that is kept, at most this long.
constexpr std::size_t kMaxErrorLine = 300;
// After the browser has exited, how long its error output may take to reach
// its end (a helper it started may hold it open); the line read so far is
// reported then.
constexpr auto kErrorOutputWait = std::chrono::seconds(2);

// The browser's error output as it passes through: copied to our standard
// error, its first non-empty line kept.
struct ErrorOutput {
    std::mutex mutex;
    std::condition_variable ended;
    std::string pending;
    std::string first_line;
    bool done = false;  // the pipe reached its end
};

void pass_error_output(int fd, std::shared_ptr<ErrorOutput> output) {
    char buffer[4096];
    bool found = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(STDERR_FILENO, buffer + written, static_cast<std::size_t>(n - written));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            written += w;
        }
        if (found) continue;
        std::lock_guard lock(output->mutex);
        output->pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t end; (end = output->pending.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = output->pending.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            output->first_line = line.substr(0, kMaxErrorLine);
            found = true;
            break;
        }
        if (!found) {
            output->pending.erase(0, start);
            if (output->pending.size() > kMaxErrorLine) output->pending.erase(0, output->pending.size() - kMaxErrorLine);
        }
    }
    ::close(fd);
    std::lock_guard lock(output->mutex);
    if (!found && output->pending.find_first_not_of(" \t\r") != std::string::npos) {
        output->first_line = output->pending.substr(0, kMaxErrorLine);
    }
    output->done = true;
    output->ended.notify_all();
}

int exit_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 0;
}

// Starts `program` with the one argument `url`, the standard streams inherited
// and every other descriptor closed (a listening bridge socket inherited by a
// long-lived browser would keep the bridge's port open after the bridge
// ended). A background thread reaps the child and, with `on_exit`, reports
// how it ended; its error output then passes through a pipe. Fails with the
// system's text.
Status spawn_and_reap(const std::string& program, std::string_view url, BrowserExitWatch on_exit = {}) {
    int error_pipe[2] = {-1, -1};
    if (on_exit && ::pipe2(error_pipe, O_CLOEXEC) != 0) return make_error(std::strerror(errno));
    const auto close_pipe = [&] {
        for (int& fd : error_pipe) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    };
    posix_spawn_file_actions_t actions;
    if (int code = posix_spawn_file_actions_init(&actions); code != 0) {
        close_pipe();
        return make_error(std::strerror(code));
    }
    int code = 0;
    // The error pipe becomes the child's standard error before everything
    // above the standard streams is closed.
    if (on_exit) code = posix_spawn_file_actions_adddup2(&actions, error_pipe[1], STDERR_FILENO);
    if (code == 0) code = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    bool attributes_ready = false;
    if (code == 0) code = posix_spawnattr_init(&attributes);
    if (code == 0) {
        attributes_ready = true;
        // The program may block or ignore signals on its own threads; the
        // browser starts with the default mask.
        sigset_t empty;
        sigemptyset(&empty);
        code = posix_spawnattr_setsigmask(&attributes, &empty);
        if (code == 0) code = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    }
    pid_t pid = -1;
    if (code == 0) {
        std::string argument(url);
        std::vector<char*> argv{const_cast<char*>(program.c_str()), argument.data(), nullptr};
        code = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    }
    if (attributes_ready) posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (code != 0) {
        close_pipe();
        return make_error(std::strerror(code));
    }
    std::shared_ptr<ErrorOutput> output;
    if (on_exit) {
        ::close(error_pipe[1]);
        output = std::make_shared<ErrorOutput>();
        std::thread(pass_error_output, error_pipe[0], output).detach();
    }
    std::thread([pid, output, on_exit = std::move(on_exit)] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!on_exit) return;
        BrowserExit exit{.exit_code = exit_status(status), .first_error_line = {}};
        {
            std::unique_lock lock(output->mutex);
            output->ended.wait_for(lock, kErrorOutputWait, [&] { return output->done; });
            exit.first_error_line = output->first_line;
        }
        on_exit(exit);
    }).detach();
    return {};
}

}  // namespace

std::string find_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string_view rest(path);
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // An empty entry would mean the working folder; a browser is never
        // looked up there.
        if (!folder.empty() && folder.front() == '/') {
            std::string candidate(folder);
            if (candidate.back() != '/') candidate += '/';
            candidate += name;
            if (is_executable_file(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

std::string browser_exit_text(const BrowserExit& exit) {
    std::string text = std::string(kChromeLaunchFailedPrefix) + "exit status " + std::to_string(exit.exit_code);
    if (!exit.first_error_line.empty()) text += ": " + exit.first_error_line;
    return text;
}

Status launch_chrome(std::string_view url, BrowserExitWatch on_exit) {
    if (Status checked = check_browser_address(url); !checked) {
        return make_error(std::string(kChromeLaunchFailedPrefix) + checked.error());
    }
    for (std::string_view name : kChromeExecutables) {
        const std::string program = find_on_path(name);
        if (program.empty()) continue;
        // The first Chrome found is the one; a failed start is not retried
        // with the next name.
        Status started = spawn_and_reap(program, url, std::move(on_exit));
        if (!started) return make_error(std::string(kChromeLaunchFailedPrefix) + started.error());
        return {};
    }
    return make_error(std::string(kChromeNotFound));
}

Status open_with_desktop_opener(std::string_view url) {
    if (Status checked = check_browser_address(url); !checked) return checked;
    const std::string program = find_on_path(kOpenerExecutable);
    if (program.empty()) return make_error(std::string(kOpenerExecutable) + " was not found");
    return spawn_and_reap(program, url);
}

Status open_folder_with_desktop_opener(const std::string& folder) {
    if (folder.empty() || folder.front() != '/') return make_error("only absolute folder paths are opened");
    const std::string program = find_on_path(kOpenerExecutable);
    if (program.empty()) return make_error(std::string(kOpenerExecutable) + " was not found");
    return spawn_and_reap(program, folder);
}

}  // namespace zantro::platform
