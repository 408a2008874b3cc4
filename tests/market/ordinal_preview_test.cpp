// The preview renderer with stub browsers on PATH (shell scripts that report
// what they were given inside the "screenshot" they write) and once with the
// real Chromium against the fake inscription service.
#include "common/base64.h"
#include "fakes/ordinals_fake.h"
#include "market/ordinal_preview.h"
#include "market_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace zantro::market {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::Json;

const std::string kPreviewId = std::string(64, 'c') + "i5";
// Eight bytes without a NUL among them, so building the string from a C literal keeps them all.
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

// Writes the PNG signature, then `body`'s output, to the screenshot path.
constexpr const char* kStubHead = R"(#!/bin/sh
for a in "$@"; do case "$a" in --screenshot=*) out="${a#--screenshot=}";; esac; done
)";
// The same eight bytes in octal, which the shell's printf understands: 0x89 is \211 and 0x1a is
// \032. The raw string passes the backslashes on unchanged. ">" starts the file afresh, so bodies
// that add to it must use ">>".
constexpr const char* kSignature = R"(printf '\211PNG\r\n\032\n' > "$out"
)";

// Reads to the end of the stream without asking for the size, since files under /proc report a
// size of zero. A file that cannot be opened gives an empty string.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether any process runs with these bytes in its command line.
bool process_running(const std::string& marker) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit entries of /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process may exit between the listing and this read; its line is then empty and cannot
        // match.
        std::string line = slurp(entry.path() / "cmdline");
        // Arguments are separated by NUL bytes in cmdline. Markers such as "sleep 512.77" contain
        // a space and would not match without this.
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(marker) != std::string::npos) return true;
    }
    return false;
}

// Names only, so that a list taken before a call can be compared with one taken after it.
std::vector<std::string> system_work_folders() {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("vorlix-preview-")) out.push_back(name);
    }
    return out;
}

// A killed process lingers for a moment until the kernel has torn it down
// and its new parent has reaped it, longer on a loaded machine.
bool gone_soon(const std::string& marker) {
    // 600 tries 50 ms apart wait about 30 seconds at most, and the first try that finds nothing
    // returns at once.
    for (int i = 0; i < 600; ++i) {
        if (!process_running(marker)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class OrdinalPreview : public testing::MarketFixture {
protected:
    void SetUp() override {
        MarketFixture::SetUp();
        // The browser may run under another account: it must reach its work
        // folder and the stubs.
        fs::permissions(m_root, fs::perms(0755));
        // This folder is the whole search path given to the renderer, so an installed browser is
        // not picked up instead of a stub.
        m_bin = m_root / "bin";
        m_temp = m_root / "tmp";
        fs::create_directories(m_bin);
        fs::create_directories(m_temp);
        // The modes are set explicitly because the umask may have narrowed what create_directories
        // made.
        fs::permissions(m_bin, fs::perms(0755));
        fs::permissions(m_temp, fs::perms(0755));
        point_endpoints({{"inscriptions", m_fake.service_base()}, {"ordinals-content", m_fake.content_base()}});
    }

    // A second call with the same name replaces the script. The mode can be changed to make a
    // browser that is found but cannot be executed.
    void stub(const std::string& body, const std::string& name = "chromium", fs::perms mode = fs::perms(0755)) {
        const fs::path file = m_bin / name;
        // The temporary stream is closed at the end of this statement. A script still open for
        // writing could be refused by the kernel as busy when it is started.
        std::ofstream(file) << kStubHead << body;
        fs::permissions(file, mode);
    }

    PreviewOptions options(std::chrono::milliseconds deadline = 18s) {
        return {.temporary_folder = m_temp, .search_path = m_bin.string(), .deadline = deadline};
    }

    // The temporary folder belongs to this test alone, so whatever is in it after a render was
    // left behind.
    std::vector<std::string> work_folders_left() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(m_temp)) out.push_back(entry.path().filename().string());
        return out;
    }

    // Serves as both a sleep time and a text to search for: draws of 462 and 77 give "512.77". The
    // sleep lasts at least 50 seconds, longer than gone_soon waits, so its disappearance means it
    // was killed and did not simply finish.
    static std::string marker() {
        std::random_device random;
        return std::to_string(50 + random() % 1000) + "." + std::to_string(random() % 1000);
    }

    fakes::OrdinalsFake m_fake;
    fs::path m_bin;
    fs::path m_temp;
};

TEST_F(OrdinalPreview, BrowserLookupFollowsTheNameOrderThenThePath) {
    const fs::path first = m_root / "first";
    const fs::path second = m_root / "second";
    fs::create_directories(first / "microsoft-edge");  // a folder never counts
    fs::create_directories(second);
    // An empty file without execute permission is enough to be found: the lookup does not test
    // whether the file can run.
    std::ofstream(first / "chromium") << "";
    EXPECT_EQ(find_preview_browser(first.string() + ":" + second.string()), first / "chromium");
    std::ofstream(second / "google-chrome") << "";
    // The name outranks the folder: google-chrome in the second folder beats chromium in the
    // first.
    EXPECT_EQ(find_preview_browser(first.string() + ":" + second.string()), second / "google-chrome");
    std::ofstream(first / "google-chrome-stable") << "";
    // google-chrome-stable in turn comes before google-chrome. The leading colon adds an empty
    // path entry, which must not disturb the search.
    EXPECT_EQ(find_preview_browser(":" + first.string() + ":" + second.string()), first / "google-chrome-stable");
    EXPECT_EQ(find_preview_browser(""), std::nullopt);

    auto reply = render_ordinal_preview(kPreviewId, {.temporary_folder = m_temp, .search_path = (m_root / "none").string()});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), kBrowserNotFound);
    // No stub has been written, so the search path holds no browser. Getting the id error shows
    // that the id is checked before the lookup.
    auto invalid = render_ordinal_preview(kPreviewId + " ", options());
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error(), "Invalid inscription ID");
    EXPECT_TRUE(work_folders_left().empty());
}

TEST_F(OrdinalPreview, TheBrowserGetsItsArgumentsAndASealedStart) {
    // A descriptor of ours that is not close-on-exec must not reach it.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    // The stub prints its arguments one per line and then a report on its surroundings. The checks
    // joined with && print nothing when they fail, so a missing or extra line shows up in the
    // comparison of the whole report.
    stub(std::string(kSignature) + R"SH(for a in "$@"; do echo "$a"; done >> "$out"
echo "uid=$(id -u)" >> "$out"
echo "pwd=$(pwd)" >> "$out"
echo "home=$HOME tmp=$TMPDIR" >> "$out"
echo "folder=$(stat -c '%a %u' "$HOME")" >> "$out"
echo "tmp folder=$(stat -c '%a %u' "$TMPDIR")" >> "$out"
echo "secret=${ZANTRO_PREVIEW_SECRET:-none}" >> "$out"
[ -e /proc/$$/fd/)SH" + std::to_string(leaked) + R"SH( ] && echo "leaked" >> "$out"
[ "$(ps -o pgid= -p $$ | tr -d ' ')" = "$$" ] && echo "own group" >> "$out"
ls -l /proc/$$/fd/1 | grep -q /dev/null && echo "output discarded" >> "$out"
exit 0
)SH");
    ::setenv("ZANTRO_PREVIEW_SECRET", "from-the-program", 1);
    auto reply = render_ordinal_preview(kPreviewId, options());
    ::unsetenv("ZANTRO_PREVIEW_SECRET");
    ::close(leaked);
    ASSERT_TRUE(reply) << reply.error();
    // The signature itself contains newlines and would be split into false lines, so reading
    // starts after its eight bytes.
    std::istringstream lines(reply->substr(kPngSignature.size()));
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    // Guards the fixed positions used below: twelve arguments come first, and the profile folder
    // is the tenth.
    ASSERT_GE(got.size(), 12u);
    // The work folder's name differs between runs, so it is taken from this argument, and the
    // other paths are checked against it.
    const std::string work = got[9].substr(std::string("--user-data-dir=").size());
    const fs::path folder = fs::path(work).parent_path();
    EXPECT_EQ(folder.parent_path(), m_temp);
    EXPECT_TRUE(folder.filename().string().starts_with("vorlix-preview-"));
    EXPECT_EQ(folder.filename().string().size(), std::string("vorlix-preview-").size() + 36);
    const std::vector<std::string> arguments(got.begin(), got.begin() + 12);
    EXPECT_EQ(arguments, (std::vector<std::string>{
                             "--headless=new", "--default-background-color=00000000", "--no-first-run",
                             "--no-default-browser-check", "--disable-extensions", "--hide-scrollbars",
                             "--disable-background-networking", "--window-size=480,480",
                             "--virtual-time-budget=3000", "--user-data-dir=" + (folder / "profile").string(),
                             "--screenshot=" + (folder / "preview.png").string(),
                             m_fake.service_base() + "/api/inscription/" + kPreviewId + "?embed=1"}));
    std::vector<std::string> report(got.begin() + 12, got.end());
    // Skips the four characters of "uid=".
    const std::string uid = report.at(0).substr(4);
    // Temporary files go to a short folder of the browser's own, not the work
    // folder: its single-instance socket must fit in 107 bytes.
    ASSERT_GE(report.size(), 3u);
    const std::string tmp = report.at(2).substr(report.at(2).find(" tmp=") + 5);
    EXPECT_TRUE(tmp.starts_with("/tmp/zantro-preview-")) << tmp;
    // The six X's stand for the random characters that replace them, so only the length can be
    // compared.
    EXPECT_EQ(tmp.size(), std::string("/tmp/zantro-preview-XXXXXX").size());
    EXPECT_FALSE(fs::exists(tmp)) << "removed with the work folder";
    // When started as root, the browser must run under another account; otherwise it keeps the
    // caller's.
    if (::geteuid() == 0) {
        EXPECT_NE(uid, "0");
    } else {
        EXPECT_EQ(uid, std::to_string(::geteuid()));
    }
    // Both folders must have mode 700 and belong to the browser's account. "leaked" is absent from
    // the expected lines, and "secret=none" shows that the program's environment was not passed
    // on.
    EXPECT_EQ(report, (std::vector<std::string>{"uid=" + uid, "pwd=" + folder.string(),
                                                "home=" + folder.string() + " tmp=" + tmp, "folder=700 " + uid,
                                                "tmp folder=700 " + uid, "secret=none", "own group",
                                                "output discarded"}));
    EXPECT_TRUE(work_folders_left().empty());
}

TEST_F(OrdinalPreview, FailuresKeepTheirOrderAndTexts) {
    const std::string signature = kSignature;
    struct Case {
        const char* name;
        std::string body;
        std::string error;  // empty: success
    };
    // The order of checks shows in the cases with two faults: exit status 3 wins over the missing
    // screenshot, and 8388609 zero bytes are reported as not a PNG before their size counts. The
    // limit includes the signature: 8 + 8388600 = 8388608 bytes pass, and one more is refused. A
    // link in place of the screenshot is not followed.
    const Case cases[] = {
        {"exit status", "echo noise; echo more >&2; exit 3\n", "Browser preview failed: exit status: 3"},
        {"no screenshot", "exit 0\n", "No preview screenshot produced: No such file or directory"},
        {"a link in its place", "ln -s /etc/hostname \"$out\"\n",
         "No preview screenshot produced: Too many levels of symbolic links"},
        {"a folder in its place", "mkdir \"$out\"\n", "No preview screenshot produced: not a regular file"},
        {"not a PNG", "printf 'GIF89a..........' > \"$out\"\n", "Preview is not a PNG"},
        {"a short signature", "printf '\\211PNG\\r\\n\\032' > \"$out\"\n", "Preview is not a PNG"},
        {"the largest screenshot", signature + "head -c 8388600 /dev/zero >> \"$out\"\n", ""},
        {"one byte more", signature + "head -c 8388601 /dev/zero >> \"$out\"\n", "Preview exceeds 8 MB"},
        {"large and not a PNG", "head -c 8388609 /dev/zero > \"$out\"\n", "Preview is not a PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stub(c.body);
        auto reply = render_ordinal_preview(kPreviewId, options());
        if (c.error.empty()) {
            ASSERT_TRUE(reply) << reply.error();
            EXPECT_EQ(reply->size(), kMaxPreviewBytes);
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error(), c.error);
        }
        // The work folder must be gone after failures as well as after the success.
        EXPECT_TRUE(work_folders_left().empty());
    }
}

TEST_F(OrdinalPreview, ABrowserThatCannotStartIsReported) {
    // The lookup still finds this file, so the failure comes from starting it. Without any execute
    // bit even root is refused.
    stub("exit 0\n", "chromium", fs::perms(0644));
    auto reply = render_ordinal_preview(kPreviewId, options());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Preview browser launch failed: Permission denied");
    EXPECT_TRUE(work_folders_left().empty());
}

TEST_F(OrdinalPreview, TheDeadlineEndsTheWholeGroupAndTheFolderGoes) {
    const std::string left_behind = marker();
    // The stub leaves a link to a folder of ours in its work folder: the
    // removal must take the link, not what it points at.
    const fs::path outside = m_root / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "keep";
    // Deleting a file depends on write permission for its folder. With this open to everyone, a
    // removal that went through the link would succeed and keep.txt would be lost, whichever
    // account did it.
    fs::permissions(outside, fs::perms(0777));
    // Relative paths work because the browser starts inside its work folder. One link sits deep in
    // the profile and one at the top. The marked sleep runs in the background, so ending the shell
    // alone would leave it alive.
    stub("mkdir -p profile/a/b && ln -s " + outside.string() + " profile/a/b/link && ln -s " + outside.string() +
         " escape\nsleep " + left_behind + " &\nsleep 60\n");
    const auto started = std::chrono::steady_clock::now();
    auto reply = render_ordinal_preview(kPreviewId, options(1500ms));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Browser preview timed out");
    // The lower bound shows that the render really waited for its deadline and did not fail early
    // for another reason.
    EXPECT_GE(took, 1500ms);
    // Ended at the deadline, not when the stub's own sleep would have ended.
    EXPECT_LT(took, 60s);
    EXPECT_TRUE(gone_soon("sleep " + left_behind));
    EXPECT_TRUE(work_folders_left().empty());
    EXPECT_EQ(slurp(outside / "keep.txt"), "keep");
}

TEST_F(OrdinalPreview, WhatTheBrowserLeavesRunningEndsWithIt) {
    const std::string left_behind = marker();
    // The shell exits with success right after writing the signature while its background sleep
    // goes on, so the cleanup has to reach beyond the process that was waited for.
    stub("sleep " + left_behind + " &\n" + kSignature);
    auto reply = render_ordinal_preview(kPreviewId, options());
    ASSERT_TRUE(reply) << reply.error();
    // The signature alone passes: the renderer checks the first eight bytes and the size, not
    // whether an image follows.
    EXPECT_EQ(*reply, kPngSignature);
    EXPECT_TRUE(gone_soon("sleep " + left_behind));
}

TEST_F(OrdinalPreview, TheCommandRendersTheEmbeddablePageWithChromium) {
    if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "scripts/setup installs chromium";
    m_fake.add_inscription(kPreviewId, "<p>hello</p>", "text/html");
    // Copied into a string before the change, because setenv may invalidate the pointer that
    // getenv returned.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", "/usr/bin:/bin", 1);
    // The command works in the system's temporary folder, which other runs
    // may share: only a work folder that appeared during this call counts.
    const auto before = system_work_folders();
    // The command takes only the id, so the browser comes from PATH and the deadline from the
    // default options.
    auto reply = call("render_ordinal_preview", {{"inscriptionId", kPreviewId}});
    ::setenv("PATH", path.c_str(), 1);
    std::vector<std::string> left;
    for (const auto& name : system_work_folders()) {
        if (std::find(before.begin(), before.end(), name) == before.end()) left.push_back(name);
    }
    // Checked before the reply, so leftovers are reported even when the render failed.
    EXPECT_TRUE(left.empty());
    ASSERT_TRUE(reply) << reply.error();
    auto bytes = base64::decode(reply->get<std::string>());
    ASSERT_TRUE(bytes);
    const std::string png(bytes->begin(), bytes->end());
    // Keeps the reads below in range. The expected width and height are 0x01e0 each, 256 + 224 =
    // 480, matching the window size passed to the browser.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), kPngSignature);
    // IHDR: width and height, big-endian, at bytes 16 to 23.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x01\xe0\0\0\x01\xe0", 8));
    const auto asked = m_fake.service_requests();
    ASSERT_FALSE(asked.empty());
    // Only the first request is compared: the page itself must be the embeddable one.
    EXPECT_EQ(asked[0].target, "/api/inscription/" + kPreviewId + "?embed=1");
}

}  // namespace
}  // namespace zantro::market

// Only a run driven by tests may give the browser longer, and only with a
// whole positive number of milliseconds.
TEST(OrdinalPreviewDeadline, TestRunsMayLengthenItAndNothingElseCan) {
    // 90000 counts only when the override is allowed. Zero, a negative number and "12s" all give
    // the default of 18000; the last shows that a number with a unit is refused whole and not read
    // as 12.
    const struct {
        bool allowed;
        const char* value;
        long long expected_ms;
    } cases[] = {
        {false, nullptr, 18000}, {false, "90000", 18000}, {true, nullptr, 18000}, {true, "90000", 90000},
        {true, "", 18000},       {true, "0", 18000},      {true, "-5", 18000},    {true, "12s", 18000},
    };
    for (const auto& c : cases) {
        if (c.value) {
            ::setenv(zantro::market::kPreviewDeadlineVariable, c.value, 1);
        } else {
            ::unsetenv(zantro::market::kPreviewDeadlineVariable);
        }
        // Set anew for every case, because the permission outlives the call and would carry over
        // from the case before.
        zantro::market::allow_preview_deadline_override(c.allowed);
        EXPECT_EQ(zantro::market::preview_deadline().count(), c.expected_ms) << c.allowed << " " << (c.value ? c.value : "unset");
        // The default is worked out each time a PreviewOptions is built, so a new object follows
        // the current variable and permission.
        EXPECT_EQ(zantro::market::PreviewOptions{}.deadline.count(), c.expected_ms);
    }
    // Both settings belong to the process; left on, they could change the deadline for tests that
    // run later.
    zantro::market::allow_preview_deadline_override(false);
    ::unsetenv(zantro::market::kPreviewDeadlineVariable);
}
