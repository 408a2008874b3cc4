/*
 * Callers append work under a mutex and signal; the worker sleeps until there is work or a stop,
 * then runs one item at a time with the mutex released, so an item may itself post.
 */
#include "shell/serial_queue.h"

#include <pthread.h>

namespace zantro::shell {

// m_thread is declared last, so all that loop() uses exists before it starts.
SerialQueue::SerialQueue(std::string name) : m_name(std::move(name)), m_thread([this] { loop(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SerialQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void SerialQueue::loop() {
    // Linux rejects thread names over 15 bytes.
    pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_work.empty(); });
            // A stop ends the loop only once the queue is empty.
            if (m_work.empty()) return;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        work();
    }
}

}  // namespace zantro::shell
