// The configuration thread: it gets the stack it asks for, and a failure on it
// is reported instead of taking the process down.
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <stdexcept>

namespace {

using zantro::platform::run_on_thread;
using zantro::platform::ThreadOutcome;

TEST(ZantroThread, RunsTheWorkOnAThreadWithTheAskedStack) {
    std::size_t stack = 0;
    char name[16] = {};
    bool other_thread = false;
    const pthread_t caller = pthread_self();
    auto outcome = run_on_thread("zantro-config", 8u * 1024 * 1024, [&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        pthread_getname_np(pthread_self(), name, sizeof name);
        other_thread = !pthread_equal(caller, pthread_self());
    });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, ThreadOutcome::Completed);
    EXPECT_EQ(stack, 8u * 1024 * 1024);
    EXPECT_STREQ(name, "zantro-config");
    EXPECT_TRUE(other_thread);
}

TEST(ZantroThread, AFailureOnTheThreadIsReported) {
    auto outcome = run_on_thread("zantro-config", 8u * 1024 * 1024, [] { throw std::runtime_error("broken"); });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, ThreadOutcome::Failed);
}

TEST(ZantroThread, AThreadThatCannotBeCreatedIsAnError) {
    // A stack smaller than the system's minimum cannot be set.
    auto outcome = run_on_thread("zantro-config", 1, [] {});
    EXPECT_FALSE(outcome);
}

}  // namespace
