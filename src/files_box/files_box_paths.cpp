/*
 * Turns a File Box path into open descriptors and holds the name and text rules that go with it.
 * lock_files_box_root takes the lock and then finds or opens the root; resolve_files_box_path
 * walks down from that root one validated component at a time, checking each descriptor after it
 * is opened. The result carries the parent folder, the last name and, if present, the entry
 * itself, so that callers act relative to a checked folder instead of a path string. Paths outside
 * the root go through checked_metadata first and reopen_checked afterwards. The remaining
 * functions work on names and text, most of them without touching the disk.
 */
#include "files_box/files_box_paths.h"

#include "platform/data_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace zantro::files_box {
namespace {

// Covers the C0 controls, DEL and the C1 range 0x80 to 0x9F.
bool is_control(UChar32 c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_forbidden_character(UChar32 c) {
    switch (c) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
        return true;
    default:
        return false;
    }
}

// Device names that Windows opens instead of a file, whatever the extension.
bool is_reserved_stem(std::string_view stem) {
    // Works on an upper-case copy, so "nul" and "Nul" match too.
    std::string upper(stem);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
    // COM1 to COM9 and LPT1 to LPT9 are reserved; COM0 has the wrong digit and COM10 the wrong
    // length, so both pass.
    if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT"))) {
        return upper[3] >= '1' && upper[3] <= '9';
    }
    return false;
}

}  // namespace

// Checks a single component, not a path: a slash is among the forbidden characters. The length
// limit counts bytes, so a name with non-ASCII letters reaches it with fewer characters.
bool is_valid_entry_name(std::string_view name) {
    if (name.empty() || name.size() > kMaxEntryNameBytes) return false;
    if (name == "." || name == "..") return false;
    if (name.back() == ' ' || name.back() == '.') return false;
    // Malformed UTF-8 fails here as well, because every_code_point returns false for it.
    if (!every_code_point(name, [](UChar32 c) { return !is_control(c) && !is_forbidden_character(c); })) {
        return false;
    }
    // The stem ends at the first dot, so "nul.tar.gz" is refused as "nul". Without a dot, find
    // returns npos and the whole name is tested.
    return !is_reserved_stem(name.substr(0, name.find('.')));
}

// The app's own folder function takes precedence over the platform's when it is set.
Result<FilesBoxRoot> files_box_root(const AppHandle& app, CreateRoot create) {
    auto data = app.app_data_folder ? app.app_data_folder() : platform::app_data_folder();
    if (!data) return std::move(data).take_error();
    if (create == CreateRoot::IfMissing) {
        std::error_code ec;
        std::filesystem::create_directories(*data, ec);
        if (ec) return to_error(IoError::os(ec.value()));
    }
    // The folders above the root belong to the user and may well be links;
    // from "Files" down nothing is followed.
    int data_fd = ::open(data->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (data_fd < 0) return to_error(last_os_error());
    Fd data_folder(data_fd);
    const std::string files(platform::kFilesFolder);
    // EEXIST is the normal case after the first run. It also occurs when a link or a file has the
    // name, which the checks on the opened descriptor below then refuse.
    if (create == CreateRoot::IfMissing && ::mkdirat(data_folder.get(), files.c_str(), 0777) != 0 && errno != EEXIST) {
        return to_error(last_os_error());
    }
    auto root = open_path_at(data_folder.get(), files);
    if (!root) return to_error(std::move(root).take_error());
    auto metadata = metadata_of(root->get());
    if (metadata) metadata = refuse_links(std::move(metadata).value());
    if (!metadata) return to_error(std::move(metadata).take_error());
    if (!metadata->is_folder()) return to_error(IoError::os(ENOTDIR));

    std::error_code ec;
    // Resolves links in the part above the root only. The root's name is appended afterwards,
    // since it has been opened without following and must not be resolved here.
    auto canonical = std::filesystem::canonical(*data, ec);
    if (ec) return to_error(IoError::os(ec.value()));
    return FilesBoxRoot{std::move(root).value(), canonical / files, *metadata};
}

// The lock is taken before the root is looked up or created, and both leave together in the
// result, so the lock lasts as long as the caller keeps it. If the root fails, returning releases
// the lock.
Result<LockedRoot> lock_files_box_root(const AppHandle& app) {
    auto lock = lock_files_box();
    if (!lock) return std::move(lock).take_error();
    auto root = files_box_root(app);
    if (!root) return std::move(root).take_error();
    return LockedRoot{std::move(*lock), std::move(*root)};
}

// In each round, folder is the checked parent of the component being opened. Every component must
// be a file or folder on the root's mount; a link or mount point anywhere in the path ends the
// walk with an error.
IoResult<ResolvedPath> resolve_files_box_path(const FilesBoxRoot& root, std::string_view path, LastComponent last) {
    ResolvedPath resolved;
    resolved.path = root.path;
    resolved.root = root.metadata;
    auto current = duplicate(root.fd);
    if (!current) return std::move(current).take_error();
    if (path.empty()) {
        // For the root, folder and entry are two descriptors of the same folder, each with its own
        // owner, and the name stays empty.
        auto entry = duplicate(root.fd);
        if (!entry) return std::move(entry).take_error();
        resolved.folder = std::move(current).value();
        resolved.entry = std::move(entry).value();
        resolved.metadata = root.metadata;
        return resolved;
    }

    Fd folder = std::move(current).value();
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const bool is_last = slash == std::string_view::npos;
        const std::string component(path.substr(start, is_last ? std::string_view::npos : slash - start));
        // Refusing empty names and ".." here keeps the walk below the root: "/a", "a//b", "a/" and
        // "a/../b" all fail as invalid paths.
        if (!is_valid_entry_name(component)) return IoError::message(kInvalidPath);
        resolved.path /= component;

        auto entry = open_path_at(folder.get(), component);
        if (!entry) {
            // A missing last component is a valid result where the caller allows it: folder and
            // name are set, entry and metadata are not. A missing component in the middle, or any
            // other error, still fails.
            if (is_last && last == LastComponent::MayBeMissing && entry.error().not_found()) {
                resolved.folder = std::move(folder);
                resolved.name = component;
                return resolved;
            }
            return std::move(entry).take_error();
        }
        // Taken from the opened descriptor, not from the name, so replacing the name afterwards
        // does not alter what was checked.
        auto metadata = metadata_of(entry->get());
        if (metadata) metadata = refuse_links(std::move(metadata).value());
        if (!metadata) return std::move(metadata).take_error();
        // A file system mounted inside the tree is somewhere else entirely.
        if (!metadata->same_mount(root.metadata)) return IoError::message(kReparsePoints);

        if (is_last) {
            resolved.folder = std::move(folder);
            resolved.name = component;
            resolved.entry = std::move(entry).value();
            resolved.metadata = *metadata;
            return resolved;
        }
        // A file here makes the next openat fail with "Not a directory".
        folder = std::move(entry).value();
        start = slash + 1;
    }
}

// AT_FDCWD makes a relative path start at the working directory; an absolute path ignores it. Only
// the last component is kept from being followed, so links in the folders above are allowed.
IoResult<EntryMetadata> checked_metadata(const std::filesystem::path& path) {
    auto metadata = metadata_at(AT_FDCWD, path.string());
    if (!metadata) return metadata;
    return refuse_links(std::move(metadata).value());
}

// Opens a path that was checked earlier and proves by device and inode that it is still the same
// entry. O_NONBLOCK keeps the open from waiting on a FIFO that has taken its place.
IoResult<Fd> reopen_checked(const std::filesystem::path& path, const EntryMetadata& checked, int flags) {
    int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // With O_NOFOLLOW, a link as the last component normally gives ELOOP. If flags contains
        // O_PATH, the link itself is opened and refuse_links rejects it below.
        if (errno == ELOOP) return IoError::message(kSymbolicLinks);
        return last_os_error();
    }
    Fd opened(fd);
    auto metadata = metadata_of(opened.get());
    if (metadata) metadata = refuse_links(std::move(metadata).value());
    if (!metadata) return std::move(metadata).take_error();
    if (!metadata->same_entry(checked)) return IoError::message(kLeavesFilesBox);
    return opened;
}

// The result has no dot: "a.tar.gz" gives "gz", "a." gives an empty extension, and ".png" has none
// because its only dot comes first.
std::optional<std::string_view> extension_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

// Finds the first free name: if "report.pdf" is taken, "report (1).pdf" is tried, then "report
// (2).pdf". The name is not reserved, so creating it must still fail if something else took it
// meanwhile.
IoResult<std::string> unique_entry_path(int folder_fd, std::string_view name) {
    // Highest numbered suffix tried before giving up.
    constexpr int kMaxDuplicateSuffix = 9999;
    if (!is_valid_entry_name(name)) return IoError::message(kUnsupportedFileName);
    const auto extension = extension_of(name);
    const std::string_view stem = extension ? name.substr(0, name.size() - extension->size() - 1) : name;

    // Links are not followed, so even a dangling link counts as taken. An error other than not
    // found stops the search instead of being read as free.
    auto is_free = [&](const std::string& candidate) -> IoResult<bool> {
        auto metadata = metadata_at(folder_fd, candidate);
        if (metadata) return false;
        if (metadata.error().not_found()) return true;
        return std::move(metadata).take_error();
    };
    std::string candidate(name);
    // Round 0 tests the name unchanged, so up to 10000 candidates are tried.
    for (int n = 0; n <= kMaxDuplicateSuffix; ++n) {
        if (n > 0) {
            candidate = std::string(stem) + " (" + std::to_string(n) + ")";
            if (extension) candidate += "." + std::string(*extension);
        }
        auto free = is_free(candidate);
        if (!free) return std::move(free).take_error();
        if (*free) return candidate;
    }
    return IoError::message(kTooManyDuplicates);
}

std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

// accept is a plain function pointer, so a lambda passed here cannot capture anything. Empty text
// returns true.
bool every_code_point(std::string_view text, bool (*accept)(std::int32_t code_point)) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        // Advances i past the sequence and sets c negative when it is malformed, so the test below
        // rejects both bad encoding and unwanted characters.
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || !accept(c)) return false;
    }
    return true;
}

// Tab, line feed and carriage return are allowed in text although they are control characters.
bool is_text_control(std::int32_t code_point) {
    if (code_point == '\t' || code_point == '\n' || code_point == '\r') return false;
    return is_control(code_point);
}

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether any of the eight bytes of word is below 0x20, 0x7F or above it.
bool may_hold_special_byte(std::uint64_t word) {
    // Subtracting 0x20 from each byte sets the high bit of smaller ones: 0x09 becomes 0xE9, while
    // 0x41 becomes 0x21. A borrow can mark the byte above wrongly, but only after a real hit, so
    // the yes or no stays right.
    const std::uint64_t below_space = (word - kEveryByte * 0x20) & ~word & kHighBits;
    // The XOR turns 0x7F into 0, and subtracting 1 from 0 sets its high bit.
    const std::uint64_t del = word ^ (kEveryByte * 0x7F);
    const std::uint64_t is_del = (del - kEveryByte) & ~del & kHighBits;
    return ((word & kHighBits) | below_space | is_del) != 0;
}

bool is_plain_ascii(unsigned char byte) {
    return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\r';
}

}  // namespace

// Returns the index of the first byte at or after from that is not plain ASCII, or the text's
// size. Eight bytes are tested at a time, and a flagged word is looked at again byte by byte.
std::size_t plain_ascii_run_end(std::string_view text, std::size_t from) {
    std::size_t i = from;
    while (i + sizeof(std::uint64_t) <= text.size()) {
        std::uint64_t word;
        // memcpy allows a read from any offset, where a cast pointer would need alignment. Byte
        // order does not matter, since the test asks only whether some byte matches.
        std::memcpy(&word, text.data() + i, sizeof word);
        if (!may_hold_special_byte(word)) {
            i += sizeof word;
            continue;
        }
        // Tabs and line ends land here too; they are plain.
        const std::size_t word_end = i + sizeof word;
        while (i < word_end && is_plain_ascii(static_cast<unsigned char>(text[i]))) ++i;
        // Stopping inside the word means a byte that is not plain. Otherwise tabs or line ends
        // raised the flag, and the loop goes on with the next word.
        if (i < word_end) return i;
    }
    while (i < text.size() && is_plain_ascii(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

bool is_valid_utf8(std::string_view text) {
    return every_code_point(text, [](std::int32_t) { return true; });
}

// Joins without validating; an empty folder stands for the root and adds no leading slash, which
// the resolution would refuse.
std::string child_path(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string path(folder);
    path += '/';
    path += name;
    return path;
}

}  // namespace zantro::files_box
