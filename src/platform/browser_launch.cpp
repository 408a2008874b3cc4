#include "platform/browser_launch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// Starts `program` with the one argument `url`, the standard streams inherited
// and every other descriptor closed (a listening bridge socket inherited by a
// long-lived browser would keep the bridge's port open after the bridge
// ended). A background thread reaps the child. Fails with the system's text.
Status spawn_and_reap(const std::string& program, std::string_view url) {
    posix_spawn_file_actions_t actions;
    if (int code = posix_spawn_file_actions_init(&actions); code != 0) return make_error(std::strerror(code));
    int code = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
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
    if (code != 0) return make_error(std::strerror(code));
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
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

Status launch_chrome(std::string_view url) {
    if (Status checked = check_browser_address(url); !checked) {
        return make_error(std::string(kChromeLaunchFailedPrefix) + checked.error());
    }
    for (std::string_view name : kChromeExecutables) {
        const std::string program = find_on_path(name);
        if (program.empty()) continue;
        // The first Chrome found is the one; a failed start is not retried
        // with the next name.
        Status started = spawn_and_reap(program, url);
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
