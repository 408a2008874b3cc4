// A 480 x 480 PNG of an inscription's embeddable page, taken by a headless
// Chromium-family browser found on PATH. The inscription's page is untrusted
// code: the browser keeps its sandbox, runs in a process group of its own
// that is killed whole at the deadline and at its exit, with a minimal
// environment, no inherited descriptors and its output discarded; when we run
// as root it runs under an unprivileged account that owns the work folder
// (mode 0700). The work folder "vorlix-preview-<uuid>" in the temporary
// folder (in /tmp when that account cannot enter the temporary folder) and
// the browser's own short temporary folder "/tmp/zantro-preview-XXXXXX" are
// removed, without following links, after every outcome. Any thread; blocks
// for up to the deadline.
#pragma once

#include "common/result.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zantro::market {

inline constexpr std::string_view kBrowserNotFound = "Microsoft Edge or Chrome not found";
// A screenshot above this is refused (it is read into memory and encoded).
inline constexpr std::size_t kMaxPreviewBytes = 8 * 1024 * 1024;
// The account a root process hands the browser to; scripts/setup creates it.
// Without it, "nobody" is used.
inline constexpr std::string_view kPreviewAccount = "zantro-preview";

// How long the browser may run: 18 seconds. Runs driven by tests
// (--automation, see allow_preview_deadline_override) may set another in
// ZANTRO_TEST_PREVIEW_DEADLINE_MS, so that a test on a busy machine waits for
// the preview instead of failing because the machine is slow.
inline constexpr const char* kPreviewDeadlineVariable = "ZANTRO_TEST_PREVIEW_DEADLINE_MS";
void allow_preview_deadline_override(bool allowed);
std::chrono::milliseconds preview_deadline();

struct PreviewOptions {
    // Where the work folder is made; empty means the system's temporary folder.
    std::filesystem::path temporary_folder = {};
    // The PATH list that the browser is looked up in; none means our PATH.
    std::optional<std::string> search_path = {};
    std::chrono::milliseconds deadline = preview_deadline();
};

// The first of "microsoft-edge", "google-chrome-stable", "google-chrome",
// "chromium", "chromium-browser" that is a regular file in a folder of the
// list (names in that order, each looked up through the whole list).
std::optional<std::filesystem::path> find_preview_browser(std::string_view search_path);

// The PNG bytes, or the failure text ("Invalid inscription ID", "Microsoft
// Edge or Chrome not found", "Preview browser launch failed: ...", "Browser
// preview failed: exit status: N", "Browser preview timed out", "No preview
// screenshot produced: ...", "Preview is not a PNG", "Preview exceeds 8 MB").
Result<std::string> render_ordinal_preview(std::string_view inscription_id, const PreviewOptions& options = {});

}  // namespace zantro::market
