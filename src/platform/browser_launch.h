// Opening addresses in the user's browser: Chrome (or Chromium) for bridge
// pages and a few provider pages, and the desktop's opener (xdg-open) for
// everything else. Both look the program up on PATH, start it with an argument
// vector (never a shell), close every descriptor but the standard streams in
// the child, reap it in the background and return as soon as it exists. Any
// thread; nothing here keeps state.
#pragma once

#include "common/result.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace zantro::platform {

inline constexpr std::string_view kChromeNotFound =
    "Google Chrome was not found. Install Chrome with the appropriate wallet extension first.";
inline constexpr std::string_view kChromeLaunchFailedPrefix = "Failed to launch Chrome: ";

// Tried in this order; the first that is an executable regular file on PATH
// (links followed, folders of that name skipped) is started.
inline constexpr std::array<std::string_view, 4> kChromeExecutables = {
    "google-chrome-stable", "google-chrome", "chromium", "chromium-browser"};
inline constexpr std::string_view kOpenerExecutable = "xdg-open";

// How a launched browser ended: its exit status (128 plus the signal number
// when a signal ended it) and the first non-empty line it wrote to its
// standard error, if any.
struct BrowserExit {
    int exit_code = 0;
    std::string first_error_line;
};
// Told once, on a thread of its own, when the browser has exited.
using BrowserExitWatch = std::function<void(const BrowserExit& exit)>;

// Starts Chrome with `url` as its only argument and adds no switches. Only
// "http://127.0.0.1:<port>/..." and "https://..." addresses without spaces or
// control characters are passed on; anything else fails with
// "Failed to launch Chrome: " and the reason, as does a failed start.
// kChromeNotFound when no candidate exists. With `on_exit`, the browser's
// standard error passes through us (it still reaches ours) and `on_exit`
// learns how it ended: a Chrome that hands the address to a running one
// exits with 0 at once, one that cannot start (as root without a sandbox)
// with a failure status.
Status launch_chrome(std::string_view url, BrowserExitWatch on_exit = {});

// "Failed to launch Chrome: exit status N: <first error line>".
std::string browser_exit_text(const BrowserExit& exit);

// Hands `url` (same address rule as launch_chrome) to the desktop opener.
// Fails with the reason alone ("xdg-open was not found", the system's text),
// for the caller to wrap.
Status open_with_desktop_opener(std::string_view url);

// Hands a local folder to the desktop opener as its one argument. The path
// must be absolute (so it can never read as a switch). Fails like
// open_with_desktop_opener.
Status open_folder_with_desktop_opener(const std::string& folder);

// The first executable regular file named `name` in the PATH folders, or empty.
std::string find_on_path(std::string_view name);

}  // namespace zantro::platform
