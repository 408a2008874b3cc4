// The File Box's error value and its fixed sentences. Every File Box service
// fails with an IoError: either one of the fixed sentences below or an
// operating-system failure, shown as "<system message> (os error <code>)".
// Callers only ever test whether an error means "not found".
#pragma once

#include "common/result.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

namespace zantro::files_box {

inline constexpr std::string_view kInvalidPath = "Invalid File Box path.";
inline constexpr std::string_view kSymbolicLinks = "Symbolic links are not supported.";
inline constexpr std::string_view kReparsePoints = "Reparse points are not supported.";
inline constexpr std::string_view kLeavesFilesBox = "Path leaves the File Box.";
inline constexpr std::string_view kUnsupportedFileName = "Unsupported file name.";
inline constexpr std::string_view kTooManyDuplicates = "Too many duplicate file names.";
inline constexpr std::string_view kPoisonedLock = "poisoned lock: another task failed inside";

class IoError {
public:
    // No failure yet (the error side of a successful IoResult<void>).
    IoError() = default;
    // An operating-system failure; errno values only.
    static IoError os(int code);
    // One of this module's fixed sentences.
    static IoError message(std::string_view text) { return IoError(0, std::string(text)); }

    bool not_found() const { return m_code == ENOENT; }
    int os_code() const { return m_code; }
    const std::string& text() const { return m_text; }

private:
    IoError(int code, std::string text) : m_code(code), m_text(std::move(text)) {}
    int m_code = 0;
    std::string m_text;
};

// The error most recently reported by a failed system call.
inline IoError last_os_error() { return IoError::os(errno); }

// A value or an IoError; IoResult<void> is the File Box's Status.
template <typename T>
using IoResult = Result<T, IoError>;

// The command's error string for an I/O error.
inline std::string files_box_io_error(IoError error) { return error.text(); }
inline Error to_error(IoError error) { return make_error(files_box_io_error(std::move(error))); }

}  // namespace zantro::files_box
