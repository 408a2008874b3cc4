// The Chrome launcher and the desktop opener with recording programs first on
// PATH: which program is found, what it receives, what it inherits and that
// it is reaped.
#include "bridge_test_support.h"

#include "platform/browser_launch.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>

namespace {

using namespace zantro;
using namespace zantro::testing;

TEST(BrowserLaunch, FindsTheFirstNameInOrderAndSkipsFolders) {
    FakePrograms programs;
    // Folder a comes first on PATH but holds just chromium, while google-chrome sits in b. The
    // launcher has to try one name in all folders before going on to the next name.
    FakePrograms::set_path(programs.folder().string() + "/a:" + programs.folder().string() + "/b");
    programs.add("chromium", {}, programs.folder() / "a");
    programs.add("google-chrome", {}, programs.folder() / "b");
    // A folder named like the first candidate does not count.
    std::filesystem::create_directories(programs.folder() / "a" / "google-chrome-stable");
    ASSERT_TRUE(platform::launch_chrome("https://example.org/a?b=c#d"));
    EXPECT_EQ(programs.log("google-chrome", 2), (std::vector<std::string>{"1", "https://example.org/a?b=c#d"}));
    // A search that went folder by folder would have started chromium from a, so its log has to
    // stay empty.
    EXPECT_TRUE(programs.log("chromium", 1, std::chrono::milliseconds(100)).empty());
}

TEST(BrowserLaunch, PassesOnlyLoopbackBridgeAndHttpsAddresses) {
    FakePrograms programs;
    programs.add("google-chrome-stable");
    // The refused values cover a leading dash, which a browser would read as an option, then a
    // space, tab or newline inside the address, other schemes, localhost by name, a missing port,
    // a six-digit port, an https address without a host and the empty string.
    for (const char* url : {"--no-sandbox", "-https://x", "http://127.0.0.1:8080/ --incognito", "https://a\tb",
                            "https://a\nb", "file:///etc/passwd", "http://localhost:80/", "http://127.0.0.1/",
                            "http://127.0.0.1:123456/", "https://", "javascript:alert(1)", ""}) {
        Status launched = platform::launch_chrome(url);
        ASSERT_FALSE(launched) << url;
        EXPECT_TRUE(launched.error().starts_with("Failed to launch Chrome: ")) << launched.error();
    }
    // One look at the log after the loop covers the whole list. It has to come before the accepted
    // launch below, which writes to the same log.
    EXPECT_TRUE(programs.log("google-chrome-stable", 1, std::chrono::milliseconds(100)).empty());
    ASSERT_TRUE(platform::launch_chrome("http://127.0.0.1:41234/#token:1"));
    EXPECT_EQ(programs.log("google-chrome-stable", 2).at(1), "http://127.0.0.1:41234/#token:1");
}

TEST(BrowserLaunch, ChildInheritsOnlyTheStandardStreamsAndIsReaped) {
    FakePrograms programs;
    const auto fds = programs.folder() / "fds.txt";
    const auto pid = programs.folder() / "pid.txt";
    // The script lists its own descriptors into a .tmp file and renames it, so the test cannot
    // read a half-written listing. The process id is written afterwards.
    programs.add("google-chrome", "ls /proc/$$/fd > '" + fds.string() + ".tmp'; mv '" + fds.string() + ".tmp' '" +
                                      fds.string() + "'; echo $$ > '" + pid.string() + "'");
    // A descriptor without close-on-exec, as a listening socket would be.
    int leaked[2];
    // The pipe must exist before the launch, or the child could not inherit it.
    ASSERT_EQ(::pipe(leaked), 0);
    ASSERT_TRUE(platform::launch_chrome("https://example.org/"));
    programs.log("google-chrome");
    std::string listed;
    // Up to 1500 tries of 20 ms give the child about 30 seconds. The listing holds no NUL, so
    // getline with that delimiter takes in the whole file.
    for (int i = 0; i < 1500 && listed.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(fds);
        std::getline(in, listed, '\0');
    }
    ::close(leaked[0]);
    ::close(leaked[1]);
    // The shell holds its script open, and ls its listing.
    std::istringstream entries(listed);
    std::vector<int> open;
    for (std::string entry; entries >> entry;) open.push_back(std::stoi(entry));
    // ls sorts names as text, which would put 10 before 2, so the numbers are sorted again. The
    // size check guards the three index reads that follow.
    std::sort(open.begin(), open.end());    ASSERT_GE(open.size(), 3u);
    EXPECT_EQ(open[0], 0);
    EXPECT_EQ(open[1], 1);
    EXPECT_EQ(open[2], 2);
    // Further descriptors may be open, so the list is not compared as a whole. Both pipe ends are
    // closed by now, but the array still holds their numbers.
    for (int fd : open) EXPECT_NE(fd, leaked[0]);
    for (int fd : open) EXPECT_NE(fd, leaked[1]);

    std::string child;
    for (int i = 0; i < 1500 && child.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream(pid) >> child;
    }
    ASSERT_FALSE(child.empty());
    // Reaped: no zombie stays behind.
    bool gone = false;
    // A finished child keeps its /proc entry until its parent waits for it, so the entry's
    // disappearance shows that it was reaped.
    for (int i = 0; i < 1500 && !gone; ++i) {
        gone = !std::filesystem::exists("/proc/" + child);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone);
}

}  // namespace
