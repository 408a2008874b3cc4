/*
 * Stores plugin packages below the plugins folder and tells the page where they are. A save runs
 * under one process-wide lock: it checks the names and the decoded size, opens the root and the
 * kind's subfolder as descriptors, and works relative to those from then on. A target that already
 * holds the same bytes is left alone; otherwise a temporary file is written in the same folder and
 * renamed over it. Paths go back to the page only after path_text has made them valid UTF-8.
 */
#include "plugins/plugin_files.h"

#include "common/base64.h"
#include "common/handle.h"
#include "platform/browser_launch.h"
#include "platform/data_folders.h"
#include "platform/uuid.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zantro::plugins {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxIdLength = 100;

std::string os_error_text(int code) {
    char buffer[256];
    // This is the GNU strerror_r, which may return a text of its own and leave the buffer unused,
    // so the returned pointer is what counts.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(code) + ")";
}

// Call this straight after the failing call, since any later system call may change errno.
Error last_os_error() { return make_error(os_error_text(errno)); }

// Paths from the system may hold bytes that are not UTF-8; the page gets text.
std::string path_text(const fs::path& path) {
    const std::string& raw = path.native();
    std::string text;
    text.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        const auto lead = static_cast<unsigned char>(raw[i]);
        // The lead byte gives the sequence length: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3, 0xF0
        // gives 4. A continuation byte such as 0x80 in this place gives 0 and is invalid.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // A sequence cut off by the end of the path is invalid, which also keeps the loop below
        // inside the string.
        bool valid = length != 0 && i + length <= raw.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (static_cast<unsigned char>(raw[i + k]) & 0xC0) == 0x80;
        }
        if (valid && length > 1) {
            // Overlong forms and surrogates are not text either.
            const auto second = static_cast<unsigned char>(raw[i + 1]);
            // Examples of what is refused: C0 AF (an overlong slash), ED A0 80 (a surrogate) and
            // F4 90 80 80 (beyond U+10FFFF).
            if ((length == 2 && lead < 0xC2) || (length == 3 && lead == 0xE0 && second < 0xA0) ||
                (length == 3 && lead == 0xED && second >= 0xA0) || (length == 4 && lead == 0xF0 && second < 0x90) ||
                (length == 4 && (lead > 0xF4 || (lead == 0xF4 && second >= 0x90)))) {
                valid = false;
            }
        }
        if (!valid) {
            // U+FFFD stands in for one bad byte and reading resumes at the next, so C3 28 becomes
            // U+FFFD followed by "(".
            text += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        text.append(raw, i, length);
        i += length;
    }
    return text;
}

// Creates `name` inside folder_fd when missing and opens it as a folder
// without following a link; a link there gives link_text.
Result<Fd> open_subfolder(int folder_fd, const std::string& name, std::string_view link_text) {
    // EEXIST says only that the name is taken, perhaps by a file or a link, so the checks below
    // run in either case.
    if (::mkdirat(folder_fd, name.c_str(), 0777) != 0 && errno != EEXIST) return last_os_error();
    struct stat info{};
    if (::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return last_os_error();
    if (S_ISLNK(info.st_mode)) return make_error(std::string(link_text));
    Fd folder(::openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) {
        // Swapped for a link between the check and the open.
        if (errno == ELOOP) return make_error(std::string(link_text));
        return last_os_error();
    }
    return folder;
}

// True when the target is a regular file holding exactly `bytes`. The size is
// compared first, so at most one package's worth is ever read.
bool holds_same_bytes(int folder_fd, const std::string& name, std::span<const std::uint8_t> bytes) {
    // O_NONBLOCK keeps a FIFO under this name from blocking the save. Any failure here answers
    // false, which leads to a fresh write and not to an error.
    Fd file(::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) return false;
    struct stat info{};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (static_cast<std::uint64_t>(info.st_size) != bytes.size()) return false;
    // The extra byte reveals a file that grew after the size check: with 10 bytes expected, an
    // eleventh makes filled 11 and the comparison fails.
    std::string content(bytes.size() + 1, '\0');
    std::size_t filled = 0;
    while (filled < content.size()) {
        const ssize_t got = ::read(file.get(), content.data() + filled, content.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return filled == bytes.size() && std::memcmp(content.data(), bytes.data(), bytes.size()) == 0;
}

// Writes a new temporary file beside the target, flushes it and renames it
// over the target; a failed write leaves the target as it was.
Status install_plugin_archive_file(int folder_fd, const std::string& temporary, std::span<const std::uint8_t> bytes,
                                   const std::string& target) {
    // O_EXCL makes the open fail if the name exists, so nothing already there is written into.
    Fd file(::openat(folder_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.valid()) return last_os_error();
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return last_os_error();
        written += static_cast<std::size_t>(put);
    }
    // The data is flushed before the rename, so that after a crash the target's name does not
    // point at a file whose content never reached the disk.
    if (::fsync(file.get()) != 0) return last_os_error();
    // Closed by hand because close can still report a write error, and that must stop the rename.
    if (::close(file.release()) != 0) return last_os_error();
    if (::renameat(folder_fd, temporary.c_str(), folder_fd, target.c_str()) != 0) return last_os_error();
    return {};
}

}  // namespace

// The kind is used as a subfolder name, so only these two exact spellings pass; "built" is
// refused.
bool is_plugin_kind(std::string_view kind) { return kind == "Built" || kind == "Installed"; }

// The id becomes part of a file name. With no slash, no leading dot and no "..", it cannot leave
// its folder or look like the hidden temporary files: "a.b-1" passes, while ".a", "a..b" and "A"
// do not.
bool is_package_id(std::string_view id) {
    if (id.empty() || id.size() > kMaxIdLength || id.front() == '.' || id.find("..") != std::string_view::npos) {
        return false;
    }
    for (char c : id) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

// Creates the folder when missing, then checks it with lstat, because create_directories accepts a
// link to a folder as already present. Only the last component is checked for being a link.
Result<fs::path> plugins_root(const AppHandle& app) {
    auto data = app.app_data_folder();
    if (!data) return make_error(data.error());
    fs::path root = *data / platform::kPluginsFolder;
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return make_error(os_error_text(ec.value()));
    struct stat info{};
    if (::lstat(root.c_str(), &info) != 0) return last_os_error();
    if (S_ISLNK(info.st_mode)) return make_error(std::string(kFolderIsLink));
    return root;
}

// The folder is created even when `open` is false, so the path returned names one that exists. A
// failed opener fails the whole call.
Result<std::string> open_plugin_folder(const AppHandle& app, bool open) {
    auto root = plugins_root(app);
    if (!root) return make_error(root.error());
    if (open) {
        if (Status opened = platform::open_folder_with_desktop_opener(root->string()); !opened) {
            return make_error(opened.error());
        }
    }
    return path_text(*root);
}

Result<PoisonableMutex::Guard> lock_plugin_saves() {
    // Orders whole saves: two saves of one id never interleave their checks,
    // comparison and rename.
    static PoisonableMutex mutex{std::string(kPoisonedSaveLock)};
    return mutex.lock();
}

Result<PluginFileRecord> save_plugin_file(const AppHandle& app, std::string_view kind, std::string_view id,
                                          std::string_view content) {
    // Held until the function returns, so the comparison and the rename below belong to the same
    // save.
    auto lock = lock_plugin_saves();
    if (!lock) return make_error(lock.error());
    if (!is_plugin_kind(kind) || !is_package_id(id)) return make_error(std::string(kInvalidArchiveName));
    // The text's length is checked before decoding, so an oversized text costs no decoding; the
    // decoded size has its own limit below.
    if (content.size() > kMaxPackageText) return make_error(std::string(kArchiveTextTooLong));
    auto bytes = base64::decode(content);
    if (!bytes) return make_error(std::string(kInvalidArchiveBytes));
    if (bytes->empty() || bytes->size() > kMaxPackageBytes) return make_error(std::string(kArchiveSize));

    auto root = plugins_root(app);
    if (!root) return make_error(root.error());
    // Everything below goes through the descriptor of the folder that was
    // checked, so a link swapped in afterwards is never followed.
    Fd root_fd(::open(root->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root_fd.valid()) {
        if (errno == ELOOP) return make_error(std::string(kFolderIsLink));
        return last_os_error();
    }
    const std::string kind_name(kind);
    auto folder = open_subfolder(root_fd.get(), kind_name, kSubfolderIsLink);
    if (!folder) return make_error(folder.error());

    const std::string file_name = std::string(id) + std::string(kPackageExtension);
    struct stat followed{};
    // The first lookup follows links and the second does not, so a link that resolves is refused.
    // One whose target is missing fails the first lookup and passes on; the rename then replaces
    // the link itself.
    if (::fstatat(folder->get(), file_name.c_str(), &followed, 0) == 0) {
        struct stat own{};
        if (::fstatat(folder->get(), file_name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) return last_os_error();
        if (S_ISLNK(own.st_mode)) return make_error(std::string(kArchiveIsLink));
    }

    const fs::path subfolder = *root / kind_name;
    PluginFileRecord record{path_text(subfolder / file_name), path_text(subfolder)};
    // Saving the same package again writes nothing, so the file keeps its modification time.
    if (holds_same_bytes(folder->get(), file_name, *bytes)) return record;

    // A fresh name for each save keeps a temporary file left by an interrupted one from blocking
    // the next. It sits in the target's folder because a rename cannot cross file systems.
    const std::string temporary = "." + platform::new_uuid_v4() + ".tmp";
    if (Status installed = install_plugin_archive_file(folder->get(), temporary, *bytes, file_name); !installed) {
        ::unlinkat(folder->get(), temporary.c_str(), 0);
        return make_error(installed.error());
    }
    return record;
}

}  // namespace zantro::plugins
