// Result<T>: a value or an error text. Every fallible function of the back end
// returns one; a command body's error text reaches the page unchanged, so the
// error side is a plain string, never a code. A module whose callers need more
// than the text names its own error type as E (the File Box's IoError).
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace zantro {

struct Error {
    std::string text;
};

inline Error make_error(std::string text) { return Error{std::move(text)}; }

// What error() shows: the text of an Error, any other error type whole.
inline const std::string& error_view(const Error& error) { return error.text; }
template <typename E>
const E& error_view(const E& error) {
    return error;
}

template <typename T, typename E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }

    decltype(auto) error() const { return error_view(std::get<1>(m_state)); }
    E take_error() && { return std::get<1>(std::move(m_state)); }

private:
    std::variant<T, E> m_state;
};

// Result<void>: success carries nothing (and error() of a success is empty).
template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : m_error(std::move(error)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    decltype(auto) error() const { return error_view(m_error); }
    E take_error() && { return std::move(m_error); }

private:
    E m_error{};
    bool m_failed = false;
};

using Status = Result<void>;

}  // namespace zantro
