/*
 * Turns an inscription id into PNG bytes by running a headless browser once per call.
 * render_ordinal_preview checks the id, finds a browser, picks the account, makes two private
 * folders, calls render_preview_png and removes the folders afterwards. The picture comes back as
 * a file in the work folder, written by the browser, so read_screenshot checks it before handing
 * on its bytes. One flag outlives a call: it lets an environment variable replace the deadline,
 * and it must be set before a PreviewOptions is built, since the default deadline is worked out
 * then.
 */
#include "market/ordinal_preview.h"

#include "common/endpoints.h"
#include "common/handle.h"
#include "market/ordinal_content.h"
#include "platform/account_folders.h"
#include "platform/child_process.h"
#include "platform/remove_tree.h"
#include "platform/uuid.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <charconv>
#include <vector>

namespace zantro::market {
namespace {

// Atomic because previews may run on several threads. While it is false the variable is not even
// looked up.
std::atomic<bool> g_deadline_override_allowed{false};

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 5> kBrowserNames = {
    "microsoft-edge", "google-chrome-stable", "google-chrome", "chromium", "chromium-browser",
};
constexpr std::string_view kFolderPrefix = "vorlix-preview-";
constexpr std::string_view kScreenshotName = "preview.png";
constexpr std::string_view kProfileName = "profile";
// The browser's own temporary folder: "/tmp/zantro-preview-XXXXXX".
constexpr std::string_view kBrowserTemporaryPrefix = "zantro-preview-";
constexpr std::string_view kSharedTemporary = "/tmp";
constexpr std::array<unsigned char, 8> kPngSignature = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr std::chrono::milliseconds kPollInterval{100};
// The browser's own programs come from the system folders only.
constexpr std::string_view kBrowserPath = "/usr/local/bin:/usr/bin:/bin";

Error fail(std::string_view text) { return make_error(std::string(text)); }
Error system_error(int code) { return make_error(std::strerror(code)); }

// The account the browser runs under when we are root; none when we are not.
std::optional<platform::ChildAccount> browser_account() {
    // Without root there is no account to hand over to, so the later chown is skipped and run_as
    // stays unset.
    if (::geteuid() != 0) return std::nullopt;
    for (std::string_view name : {kPreviewAccount, std::string_view("nobody")}) {
        // The text fields of the entry point into this buffer. Only the numeric ids are copied
        // out, so nothing refers to it after the return.
        std::vector<char> buffer(16 * 1024);
        passwd entry{};
        passwd* found = nullptr;
        // getpwnam_r returns 0 with a null result for an unknown name, so both are tested. An
        // entry with uid 0 is passed over, since switching to it would give up none of root's
        // rights.
        if (::getpwnam_r(std::string(name).c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_uid != 0) {
            return platform::ChildAccount{found->pw_uid, found->pw_gid};
        }
    }
    return std::nullopt;
}

// The screenshot, checked in this order: readable, a PNG, not too large. It
// is opened without following a link and must be a regular file; its size is
// known before anything of it is read.
Result<std::string> read_screenshot(const fs::path& file) {
    const auto not_produced = [](std::string_view why) {
        return make_error("No preview screenshot produced: " + std::string(why));
    };
    // O_NONBLOCK keeps the open from waiting when a FIFO has this name, and O_CLOEXEC keeps the
    // descriptor out of programs started meanwhile by other threads.
    Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return not_produced(std::strerror(errno));
    struct stat info {};
    // Asking the open descriptor, not the path, ties type and size to the very file that is read
    // below, even if the name is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0) return not_produced(std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return not_produced("not a regular file");
    const auto size = static_cast<std::size_t>(info.st_size);
    // One byte over the limit is enough to show excess: a 20 MiB file costs a buffer of 8388609
    // bytes, a 500-byte file one of 500.
    std::string bytes(std::min(size, kMaxPreviewBytes + 1), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return not_produced(std::strerror(errno));
        // The file may have shrunk since fstat. The loop then ends early and the resize below
        // drops the zero bytes that were never filled.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    // The length goes first, because memcmp would read past the end of a shorter buffer. An empty
    // file ends here too.
    if (bytes.size() < kPngSignature.size() ||
        std::memcmp(bytes.data(), kPngSignature.data(), kPngSignature.size()) != 0) {
        return fail("Preview is not a PNG");
    }
    // A file of exactly 8388608 bytes passes and one byte more is refused.
    if (size > kMaxPreviewBytes || got > kMaxPreviewBytes) return fail("Preview exceeds 8 MB");
    return bytes;
}

// Both folders must exist and be open to the account before this is called. The caller removes
// them, so the early returns here have nothing to tidy up.
Result<std::string> render_preview_png(const fs::path& browser, std::string_view inscription_id,
                                       const fs::path& work, const fs::path& browser_temporary,
                                       const std::optional<platform::ChildAccount>& account,
                                       std::chrono::milliseconds deadline) {
    auto origin = endpoints::base_url(endpoints::kInscriptions);
    if (!origin) return std::move(origin).take_error();
    // The id goes in unescaped. That holds because the caller has passed it through
    // is_inscription_id, whose form allows only letters and digits.
    const std::string page = *origin + "/api/inscription/" + std::string(inscription_id) + "?embed=1";
    const fs::path screenshot = work / kScreenshotName;

    // Profile and screenshot both lie in the work folder, so a run starts with a new profile and
    // both vanish with that folder. The virtual time budget counts on the page's own clock, apart
    // from the deadline, which limits the process.
    platform::SpawnOptions spawn{
        .program = browser,
        .arguments =
            {
                "--headless=new",
                "--default-background-color=00000000",
                "--no-first-run",
                "--no-default-browser-check",
                "--disable-extensions",
                "--hide-scrollbars",
                "--disable-background-networking",
                "--window-size=480,480",
                "--virtual-time-budget=3000",
                "--user-data-dir=" + (work / kProfileName).string(),
                "--screenshot=" + screenshot.string(),
                page,
            },
        .working_folder = work,
        // Nothing of ours reaches the page's process: its home stays in the
        // work folder, its temporary files in a short folder of its own (the
        // browser's single-instance socket lives there, and a socket path
        // holds at most 107 bytes).
        .set_environment = {{"HOME", work.string()},
                            {"TMPDIR", browser_temporary.string()},
                            {"PATH", std::string(kBrowserPath)}},
        .inherit_environment = false,
        .run_as = account,
        .discard_output = true,
        .end_group_at_exit = true,
        .deadline = deadline,
        .poll_interval = kPollInterval,
    };
    auto run = platform::run_child(spawn);
    if (!run) return make_error("Preview browser launch failed: " + run.error());
    // The first two ends answer at once. The other three go on to the exit code: two of them
    // concern output and input, and this run discards the one and sets none of the other.
    switch (run->end) {
    case platform::ChildEnd::timed_out: return fail("Browser preview timed out");
    case platform::ChildEnd::inspect_failed: return fail("The preview browser's state could not be queried");
    case platform::ChildEnd::exited:
    case platform::ChildEnd::output_unavailable:
    case platform::ChildEnd::input_failed: break;
    }
    if (run->exit_code != 0) {
        return make_error("Browser preview failed: exit status: " + std::to_string(run->exit_code));
    }
    // Exit code 0 does not prove that a picture was written. A missing file is reported from here.
    return read_screenshot(screenshot);
}

}  // namespace

std::optional<fs::path> find_preview_browser(std::string_view search_path) {
    const auto folders = platform::split_search_path(search_path);
    // Names are the outer loop, so rank beats folder order: with "/a:/b", /b/microsoft-edge is
    // chosen before /a/chromium.
    for (std::string_view name : kBrowserNames) {
        for (const auto& folder : folders) {
            const fs::path candidate = folder / name;
            // This overload reports through the error code instead of throwing, so a missing or
            // closed folder is simply no match. Links are followed, so a link to a regular file
            // counts.
            std::error_code ignored;
            if (fs::is_regular_file(candidate, ignored)) return candidate;
        }
    }
    return std::nullopt;
}

// Changes later calls of preview_deadline only; a PreviewOptions already built keeps its value.
void allow_preview_deadline_override(bool allowed) { g_deadline_override_allowed = allowed; }

std::chrono::milliseconds preview_deadline() {
    constexpr std::chrono::milliseconds kDeadline = std::chrono::seconds(18);
    if (!g_deadline_override_allowed) return kDeadline;
    const char* text = std::getenv(kPreviewDeadlineVariable);
    if (!text || !*text) return kDeadline;
    long long ms = 0;
    const char* end = text + std::strlen(text);
    const auto [rest, error] = std::from_chars(text, end, ms);
    // from_chars stops at the first character it cannot use, so comparing rest with end refuses
    // "45s". "45000" gives 45 seconds, while "0", "-5" and a number too large for long long fall
    // back to 18.
    if (error != std::errc{} || rest != end || ms <= 0) return kDeadline;
    return std::chrono::milliseconds(ms);
}

Result<std::string> render_ordinal_preview(std::string_view inscription_id, const PreviewOptions& options) {
    // Id and browser are settled before anything is created, so these failures leave nothing to
    // remove.
    if (!is_inscription_id(inscription_id)) return fail(kInvalidInscriptionId);
    std::string search_path;
    if (options.search_path) {
        search_path = *options.search_path;
    } else if (const char* path = std::getenv("PATH")) {
        search_path = path;
    }
    const auto browser = find_preview_browser(search_path);
    if (!browser) return fail(kBrowserNotFound);

    std::error_code error;
    fs::path temporary = options.temporary_folder.empty() ? fs::temp_directory_path(error) : options.temporary_folder;
    if (error) return make_error(error.message());
    const auto account = browser_account();
    // A per-user temporary folder (mode 0700) is closed to the browser's
    // account; its work folder then goes where the account can reach it.
    if (account && platform::first_unreadable_path(temporary, *account)) temporary = kSharedTemporary;
    const fs::path work = temporary / (std::string(kFolderPrefix) + platform::new_uuid_v4());
    // mkdir fails when the name exists, so a folder made by someone else is not taken over. The
    // mode is set at creation, which leaves no moment when other accounts could enter.
    if (::mkdir(work.c_str(), 0700) != 0) return system_error(errno);
    // From here on outcomes are stored in png, not returned, so that control reaches the removal
    // below. Each branch replaces this empty error.
    Result<std::string> png = make_error(std::string());
    // Root made the folder with mode 0700, so the browser's account cannot enter it until it owns
    // it.
    if (account && ::chown(work.c_str(), account->uid, account->gid) != 0) {
        png = system_error(errno);
    } else if (auto browser_temporary = platform::make_private_folder(kBrowserTemporaryPrefix, account);
               !browser_temporary) {
        png = make_error("Preview browser launch failed: " + browser_temporary.error());
    } else {
        // The picture is in memory once this returns, so removing the folders loses nothing. The
        // browser's temporary folder exists only in this branch and is removed here.
        png = render_preview_png(*browser, inscription_id, work, *browser_temporary, account, options.deadline);
        (void)platform::remove_tree(*browser_temporary);
    }
    // Whatever happened, the folder goes; a removal that fails changes nothing
    // of the reply.
    (void)platform::remove_tree(work);
    return png;
}

}  // namespace zantro::market
