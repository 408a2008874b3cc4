/*
 * Runs a callable on a new pthread and blocks until it ends. The caller's stack holds the
 * ThreadStart that carries the work and name in and the outcome back, which is valid only because
 * run_on_thread joins before it returns.
 */
#include "platform/thread.h"

#include <cstring>
#include <pthread.h>

namespace zantro::platform {
namespace {

struct ThreadStart {
    const std::function<void()>* work;
    std::string name;
    ThreadOutcome outcome = ThreadOutcome::Failed;
};

void* thread_main(void* raw) {
    auto* start = static_cast<ThreadStart*>(raw);
    // Linux limits thread names to 15 bytes.
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    // An exception leaving a thread's start function would end the whole process, so it becomes an
    // outcome.
    try {
        (*start->work)();
        start->outcome = ThreadOutcome::Completed;
    } catch (...) {
        start->outcome = ThreadOutcome::Failed;
    }
    return nullptr;
}

}  // namespace

Result<ThreadOutcome> run_on_thread(const std::string& name, std::size_t stack_size,
                                    const std::function<void()>& work) {
    ThreadStart start{&work, name};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // A refused size, such as one below the system's minimum, skips the creation; pthread calls
    // return their error code instead of setting errno.
    int rc = pthread_attr_setstacksize(&attr, stack_size);
    pthread_t thread;
    if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &start);
    pthread_attr_destroy(&attr);
    if (rc != 0) return make_error(std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")");
    pthread_join(thread, nullptr);
    return start.outcome;
}

}  // namespace zantro::platform
