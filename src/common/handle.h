// Handle<T, Deleter>: one owner for every C handle (GObject, GError, sqlite3
// statements, CURL easy handles, file descriptors), so no path forgets a free.
#pragma once

#include <memory>
#include <unistd.h>
#include <utility>

namespace zantro {

template <typename T, auto Deleter>
struct HandleDeleter {
    void operator()(T* p) const {
        if (p) Deleter(p);
    }
};

template <typename T, auto Deleter>
using Handle = std::unique_ptr<T, HandleDeleter<T, Deleter>>;

// An owned file descriptor; -1 means none.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

}  // namespace zantro
