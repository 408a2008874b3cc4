// A single worker thread that runs work items one after another in the order
// they were queued. The shell's IPC thread is one: synchronous commands run
// there in arrival order, so the window never waits on a command.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zantro::shell {

class SerialQueue {
public:
    explicit SerialQueue(std::string name);
    ~SerialQueue();  // finishes the queued work, then joins
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Any thread.
    void post(std::function<void()> work);

private:
    void loop();

    std::mutex m_mutex;  // guards m_work and m_stopping
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    bool m_stopping = false;
    std::string m_name;
    std::thread m_thread;
};

}  // namespace zantro::shell
