// Real children through run_child: what reaches them (arguments, descriptors,
// environment, input) and how they end (exit codes, signals, the deadline,
// caps, streams held open by a grandchild).
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace zantro::platform {
namespace {

using namespace std::chrono_literals;

// Runs a child that is expected to start. A failed start is recorded as a test failure, and an
// empty result is returned so that the caller can go on without reading a missing value.
ChildResult run(SpawnOptions options) {
    auto result = run_child(options);
    EXPECT_TRUE(result) << result.error();
    return result ? std::move(*result) : ChildResult{};
}

// Wraps a script for /bin/sh with a deadline generous enough that only tests setting a shorter one
// run into it.
SpawnOptions shell(std::string script) {
    return SpawnOptions{.program = "/bin/sh", .arguments = {"-c", std::move(script)}, .deadline = 20s};
}

// A process that is gone or a zombie about to be reaped counts as ended.
bool process_ended(pid_t pid) {
    // Polls 3000 times at 10 ms, about 30 seconds, since a killed process may take a moment to
    // disappear.
    for (int i = 0; i < 3000; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!stat || !std::getline(stat, text)) return true;
        // The program name stands in parentheses and may itself contain spaces or parentheses, so
        // the search is for the last one. The state letter follows two characters later: in "12
        // (sleep) Z" the parenthesis is at 9 and the Z at 11.
        const auto close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(ChildProcess, ArgumentsReachTheChildAsTheyAreWithoutAShell) {
    // A shell would split the space, expand $HOME, run the echo and replace the star. The bars in
    // the format show where each argument ends.
    auto result =
        run({.program = "/usr/bin/printf", .arguments = {"%s|%s|%s", "a b", "$HOME; echo no", "*"}, .deadline = 20s});
    EXPECT_EQ(result.end, ChildEnd::exited);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, "a b|$HOME; echo no|*");
}

TEST(ChildProcess, OnlyTheThreeStandardStreamsAreOpenInTheChild) {
    // A descriptor of ours without close-on-exec must not leak into the child.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    // dup2 leaves close-on-exec off on the new descriptor, so 77 would stay open in the child
    // unless it is closed on purpose.
    ASSERT_EQ(::dup2(leaky, 77), 77);
    // ls opens the folder it lists as fd 3 itself.
    auto result = run({.program = "/bin/ls", .arguments = {"/proc/self/fd"}, .deadline = 20s});
    ::close(77);
    ::close(leaky);
    EXPECT_EQ(result.output, "0\n1\n2\n3\n");
}

TEST(ChildProcess, StandardInputIsTheNullDeviceWithoutInputAndAPipeWithIt) {
    auto without = run({.program = "/bin/readlink", .arguments = {"/proc/self/fd/0"}, .deadline = 20s});
    EXPECT_EQ(without.output, "/dev/null\n");

    // Empty input is not the same as no input: the child gets a pipe that ends at once, and cat
    // finishes normally.
    auto empty = run({.program = "/bin/cat", .input = "", .deadline = 20s});
    EXPECT_EQ(empty.end, ChildEnd::exited);
    EXPECT_EQ(empty.output, "");

    // Far more than a pipe holds, so input must be written while output is being read. Otherwise
    // cat would block on its output while we block on its input. The size also just fits under the
    // output cap.
    std::string large(2'000'000, 'x');
    auto echoed = run({.program = "/bin/cat", .input = large, .deadline = 20s});
    EXPECT_EQ(echoed.end, ChildEnd::exited);
    EXPECT_EQ(echoed.output.size(), large.size());
}

TEST(ChildProcess, EnvironmentIsInheritedWithTheCallersChanges) {
    ::setenv("ZANTRO_CHILD_KEPT", "kept", 1);
    ::setenv("ZANTRO_CHILD_DROPPED", "dropped", 1);
    ::setenv("ZANTRO_CHILD_REPLACED", "old", 1);
    // One variable is both set and removed, and removal wins. The replaced one must appear only
    // with its new value, not as a second entry beside the old one.
    auto result = run({.program = "/usr/bin/env",
                       .set_environment = {{"ZANTRO_CHILD_REPLACED", "new"}, {"ZANTRO_CHILD_SET_AND_REMOVED", "x"}},
                       .remove_environment = {"ZANTRO_CHILD_DROPPED", "ZANTRO_CHILD_SET_AND_REMOVED"},
                       .deadline = 20s});
    EXPECT_NE(result.output.find("ZANTRO_CHILD_KEPT=kept\n"), std::string::npos);
    EXPECT_NE(result.output.find("ZANTRO_CHILD_REPLACED=new\n"), std::string::npos);
    EXPECT_EQ(result.output.find("ZANTRO_CHILD_REPLACED=old"), std::string::npos);
    EXPECT_EQ(result.output.find("ZANTRO_CHILD_DROPPED"), std::string::npos);
    EXPECT_EQ(result.output.find("ZANTRO_CHILD_SET_AND_REMOVED"), std::string::npos);
    ::unsetenv("ZANTRO_CHILD_KEPT");
    ::unsetenv("ZANTRO_CHILD_DROPPED");
    ::unsetenv("ZANTRO_CHILD_REPLACED");
}

TEST(ChildProcess, RunsInTheGivenWorkingFolder) {
    auto result = run({.program = "/bin/pwd", .working_folder = "/usr/share", .deadline = 20s});
    EXPECT_EQ(result.output, "/usr/share\n");
}

TEST(ChildProcess, AProgramThatCannotBeStartedIsAnError) {
    // Calls run_child directly, because a failed start is the expected outcome here and the helper
    // would count it as a failure.
    auto result = run_child({.program = "/nonexistent/zantro-node", .deadline = 20s});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No such file or directory");
}

TEST(ChildProcess, ExitCodesAndSignalsAsAShellReportsThem) {
    struct Case {
        const char* script;
        int code;
    } cases[] = {
        {"exit 0", 0}, {"exit 3", 3}, {"echo oops >&2; exit 255", 255}, {"kill -9 $$", 137}, {"kill -15 $$", 143}};
    for (const auto& c : cases) {
        auto result = run(shell(c.script));
        EXPECT_EQ(result.end, ChildEnd::exited) << c.script;
        EXPECT_EQ(result.exit_code, c.code) << c.script;
    }
    auto failed = run(shell("echo out; echo err >&2; exit 1"));
    EXPECT_EQ(failed.output, "out\n");
    EXPECT_EQ(failed.error_output, "err\n");
    EXPECT_TRUE(failed.error_output_complete);
}

TEST(ChildProcess, OutputBeyondTheCapIsDroppedInWholeChunksWithoutBlockingTheChild) {
    auto options = shell("head -c 3000000 /dev/zero; echo done >&2; exit 0");
    auto result = run(options);
    EXPECT_EQ(result.end, ChildEnd::exited);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_LE(result.output.size(), 2'000'000u);
    // A chunk that would cross the cap is dropped whole, so the kept size may fall short of
    // 2,000,000, but by less than one chunk of 8192 bytes.
    EXPECT_GT(result.output.size(), 2'000'000u - 8192u);
    // Complete means that the stream was read to its end, not that every byte was kept.
    EXPECT_TRUE(result.output_complete);
}

TEST(ChildProcess, AChildThatWritesWithoutPauseStillMeetsItsDeadline) {
    // yes never pauses, so the deadline has to be checked between reads and not only when no data
    // is waiting. Its lines are two bytes long, hence the even size below.
    auto result = run({.program = "/usr/bin/yes", .deadline = 300ms});
    EXPECT_EQ(result.end, ChildEnd::timed_out);
    EXPECT_EQ(result.output.size() % 2, 0u);
    EXPECT_LE(result.output.size(), 2'000'000u);
}

TEST(ChildProcess, AGrandchildHoldingStandardOutputMakesItUnavailable) {
    // The background sleep inherits standard output, so the stream stays open after the shell has
    // exited. Only output_wait ends the reading, and the exit code is known all the same.
    auto options = shell("sleep 30 & echo $!; exit 0");
    options.output_wait = 300ms;
    auto result = run(options);
    EXPECT_EQ(result.end, ChildEnd::output_unavailable);
    EXPECT_EQ(result.exit_code, 0);
    // Guards the kill below: with a pid of 0, the negated value would signal our own process
    // group.
    ASSERT_GT(result.pid, 0);
    ::kill(-result.pid, SIGKILL);
}

TEST(ChildProcess, ARunOfExactlyTheDeadlineIsInTimeAndAnyLaterOneIsNot) {
    const auto origin = std::chrono::steady_clock::now();
    for (const auto late : {0ns, 1ns}) {
        int calls = 0;
        auto options = shell("sleep 0.3; echo finished");
        options.deadline = 10s;
        // The first reading starts the clock; every later one stands at the
        // deadline (plus `late`) while the child still runs.
        options.clock = [&] { return calls++ == 0 ? origin : origin + 10s + late; };
        auto result = run(options);
        // Exactly at the deadline the child may still finish and its output is kept. One
        // nanosecond later it is ended during its sleep, before it has printed anything.
        if (late == 0ns) {
            EXPECT_EQ(result.end, ChildEnd::exited);
            EXPECT_EQ(result.output, "finished\n");
        } else {
            EXPECT_EQ(result.end, ChildEnd::timed_out);
            EXPECT_EQ(result.output, "");
        }
    }
}

TEST(ChildProcess, TheDeadlineEndsTheWholeProcessGroup) {
    auto options = shell("sleep 30 & echo $!; sleep 30");
    options.deadline = 300ms;
    auto result = run(options);
    EXPECT_EQ(result.end, ChildEnd::timed_out);
    // The script prints the background process's id first. atoi gives 0 when nothing was printed,
    // which the next line catches before the id is looked up.
    const pid_t grandchild = std::atoi(result.output.c_str());
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(process_ended(grandchild));
    EXPECT_TRUE(process_ended(result.pid));
}

TEST(ChildProcess, InputLargerThanAPipeToAChildThatNeverReadsIsCoveredByTheDeadline) {
    auto options = shell("sleep 30");
    // The pipe fills up and the child never empties it, so writing the input must not block past
    // the deadline.
    options.input = std::string(2'000'000, 'p');
    options.deadline = 300ms;
    EXPECT_EQ(run(options).end, ChildEnd::timed_out);
}

TEST(ChildProcess, AChildThatEndsBeforeTakingItsInputFailsTheInputWithoutSigpipe) {
    auto options = shell("exit 0");
    options.input = std::string(2'000'000, 'p');
    // Reaching the next line at all shows that SIGPIPE did not end us.
    EXPECT_EQ(run(options).end, ChildEnd::input_failed);
    // A SIGPIPE that was blocked during the write could still be waiting to be delivered, so
    // surviving the call is not enough and the pending set is checked too.
    sigset_t pending;
    ASSERT_EQ(::sigpending(&pending), 0);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

// A write to a pipe whose reader has gone fails instead of raising SIGPIPE,
// and neither that nor a write that succeeds leaves the thread's signal mask
// changed or a SIGPIPE pending.
TEST(ChildProcess, WritesToAChildsInputLeaveNoSigpipeAndTheMaskAsItWas) {
    const auto sigpipe_blocked = [] {
        sigset_t mask;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        return sigismember(&mask, SIGPIPE) == 1;
    };
    const auto sigpipe_pending = [] {
        sigset_t pending;
        ::sigpending(&pending);
        return sigismember(&pending, SIGPIPE) == 1;
    };
    // With a reader, the short line fits into the pipe and the write succeeds. Without one it
    // fails, and the mask and the pending set must look the same in both cases.
    for (const bool reader_open : {true, false}) {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        Fd read_end(ends[0]);
        Fd write_end(ends[1]);
        if (!reader_open) read_end.reset();
        const Status written = write_to_child(write_end.get(), "line\n");
        EXPECT_EQ(written.ok(), reader_open) << reader_open;
        EXPECT_FALSE(sigpipe_blocked()) << reader_open;
        EXPECT_FALSE(sigpipe_pending()) << reader_open;
    }
}

TEST(ChildProcess, SearchPathsSplitAtColonsAndSkipEmptyEntries) {
    using Paths = std::vector<std::filesystem::path>;
    // The double colon and the trailing colon each produce an empty entry. A shell would take such
    // an entry as the current folder, so they are dropped, both when splitting and when joining.
    EXPECT_EQ(split_search_path("/a:/b c::/d:"), (Paths{"/a", "/b c", "/d"}));
    EXPECT_EQ(split_search_path(""), Paths{});
    EXPECT_EQ(split_search_path(":"), Paths{});
    EXPECT_EQ(join_search_path({"/node", "/a", "", "/b"}), "/node:/a:/b");
}

}  // namespace
}  // namespace zantro::platform
