// The File Box root ("Files" in the application data folder), the entry-name
// rule and the resolution of File Box paths ("a/b/c", "" for the root). File
// Box commands call these under lock_files_box; subsystems 7 and 8 call
// open_files_box_root, resolve_files_box_path and checked_metadata without the
// lock. Errors: the fixed sentences of files_box_errors.h and os errors.
#pragma once

#include "common/command_message.h"
#include "common/handle.h"
#include "common/result.h"
#include "files_box/files_box_errors.h"
#include "files_box/files_box_fs.h"
#include "files_box/files_box_lock.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zantro::files_box {

// Longest entry name, in UTF-8 bytes.
inline constexpr std::size_t kMaxEntryNameBytes = 240;

// True when name may be an entry of the File Box: 1 to 240 UTF-8 bytes, not
// "." or "..", no trailing blank or dot, no control character, none of
// < > : " / \ | ? *, and no reserved device stem (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, any case). The rule keeps the tree portable to Windows.
bool is_valid_entry_name(std::string_view name);

// The root folder, open and checked. fd is an O_PATH descriptor of the folder;
// path its canonical path (for messages and for path-based callers).
struct FilesBoxRoot {
    Fd fd;
    std::filesystem::path path;
    EntryMetadata metadata;
};

enum class CreateRoot { IfMissing, Never };

// Finds (and, for File Box commands, creates) the root. Fails with the shell's
// text when the data folder is unknown, an os error, or a link refusal when
// "Files" itself is a link or a special entry.
Result<FilesBoxRoot> files_box_root(const AppHandle& app, CreateRoot create = CreateRoot::IfMissing);

// The File Box lock and then the root (created when missing): how a File Box
// command opens when it checks nothing in between. The lock is held for as
// long as the value lives.
struct LockedRoot {
    FilesBoxLock lock;
    FilesBoxRoot root;
};
Result<LockedRoot> lock_files_box_root(const AppHandle& app);

enum class LastComponent { MustExist, MayBeMissing };

// A resolved File Box path. folder is the O_PATH descriptor of the folder that
// holds the entry (the root for a one-component path; for the empty path the
// root itself with an empty name); entry is the entry's own O_PATH descriptor
// and metadata, both absent when the last component may be missing and is.
// Act on the entry only through these descriptors, never through path.
struct ResolvedPath {
    std::filesystem::path path;  // the root path and the components as written
    Fd folder;
    std::string name;
    Fd entry;
    std::optional<EntryMetadata> metadata;
    EntryMetadata root;  // the root's metadata, for mount checks of later opens

    bool exists() const { return metadata.has_value(); }
};

// Walks path from the root one component at a time: each component must obey
// is_valid_entry_name ("Invalid File Box path.") and each existing one must be
// a file or folder on the root's mount (links and the rest refused) before the
// next is opened inside it. A missing last component is an os not-found
// error unless MayBeMissing. Reads only; touches nothing.
IoResult<ResolvedPath> resolve_files_box_path(const FilesBoxRoot& root, std::string_view path, LastComponent last);

// Metadata of the entry at a full path, the last component not followed; links
// and special entries refused. For callers outside the File Box commands.
IoResult<EntryMetadata> checked_metadata(const std::filesystem::path& path);

// Opens a path that checked_metadata or resolve_files_box_path checked earlier
// (links not followed, non-blocking) and makes sure it is still that entry by
// device and inode; else "Path leaves the File Box.". flags: O_RDONLY or
// O_WRONLY and the like.
IoResult<Fd> reopen_checked(const std::filesystem::path& path, const EntryMetadata& checked, int flags);

// A name in the folder that no entry has yet: name itself, else "stem (n).ext"
// (or "name (n)" without an extension) for n = 1..9999. "Unsupported file
// name." when name breaks the rule, "Too many duplicate file names." when all
// are taken. The caller still creates the file create-new.
IoResult<std::string> unique_entry_path(int folder_fd, std::string_view name);

// The extension of a final component: the text after its last dot; none when
// there is no dot or the only dot is the first character.
std::optional<std::string_view> extension_of(std::string_view name);

// text with A-Z turned to a-z and every other byte kept; for extensions and
// suffixes, which compare without case.
std::string ascii_lower(std::string_view text);

// True when text is well-formed UTF-8 (no overlongs, surrogates or values
// past U+10FFFF).
bool is_valid_utf8(std::string_view text);
// A C0 or C1 control other than tab, line feed and carriage return: what
// marks a file as binary rather than text.
bool is_text_control(std::int32_t code_point);
// The index just past the run of plain ASCII that starts at `from`:
// printable characters, tab, line feed and carriage return, none of which
// needs decoding or is a text control. Text is mostly such runs, so they are
// checked eight bytes at a time instead of one code point at a time.
std::size_t plain_ascii_run_end(std::string_view text, std::size_t from);
// True when text is well-formed UTF-8 and accept(code point) holds for every
// code point in it.
bool every_code_point(std::string_view text, bool (*accept)(std::int32_t code_point));

// The File Box path of a child: "folder/name", or name for the root.
std::string child_path(std::string_view folder, std::string_view name);

}  // namespace zantro::files_box
