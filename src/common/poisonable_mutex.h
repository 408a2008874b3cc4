// A blocking mutex that remembers a holder that failed. Process-wide locks of
// the back end (the File Box lock, the agent wallet service lock, settings
// locks) use it: once a holder unwinds by an exception while holding it, every
// later taker fails at once with the owner's fixed sentence ("... are busy.",
// "Wallet service unavailable."). Any thread.
#pragma once

#include "common/result.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace zantro {

// A blocking mutex with a failed flag that is never cleared. The fixed text is
// what a waiter gets once an earlier holder failed.
class PoisonableMutex {
public:
    class Guard {
    public:
        Guard(Guard&&) noexcept = default;
        Guard& operator=(Guard&&) noexcept = default;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        // Marks the mutex failed when the guard is destroyed by an exception
        // that was thrown after it was taken.
        ~Guard() {
            if (m_lock.owns_lock() && std::uncaught_exceptions() > m_exceptions) m_owner->m_failed = true;
        }

    private:
        friend class PoisonableMutex;
        Guard(PoisonableMutex* owner, std::unique_lock<std::mutex> lock)
            : m_owner(owner), m_lock(std::move(lock)), m_exceptions(std::uncaught_exceptions()) {}
        PoisonableMutex* m_owner;
        std::unique_lock<std::mutex> m_lock;
        int m_exceptions;
    };

    explicit PoisonableMutex(std::string failed_text) : m_failed_text(std::move(failed_text)) {}

    // Waits without a time-out. Any thread.
    Result<Guard> lock() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_failed) return make_error(m_failed_text);
        return Guard(this, std::move(lock));
    }

    // Does not wait: none while another holder has it or once it is poisoned.
    std::optional<Guard> try_lock() {
        std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock() || m_failed) return std::nullopt;
        return Guard(this, std::move(lock));
    }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_failed{false};
    std::string m_failed_text;
};

}  // namespace zantro
