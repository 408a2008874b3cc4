// Listing, folder creation and image previews.
#include "common/base64.h"
#include "files_box/files_box_ops.h"
#include "files_box/files_box_paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace zantro::files_box {

// Replies keep the member order in which they are built.
using Json = ReplyValue;
namespace {

// Previews larger than this are not sent to the page (base64 of 16 MiB is
// already about 22 million characters over IPC).
constexpr std::uint64_t kMaxPreviewBytes = 16 * 1024 * 1024;

// Extensions are written in lower case and without the dot, because the preview compares them with
// the lowered extension of the entry's name.
struct ImageType {
    std::string_view extension;
    std::string_view mime;
};
constexpr std::array<ImageType, 6> kImageTypes{{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
}};

// Full Unicode lower-casing without locale tailoring, so the order does not
// depend on the user's language settings. For an ASCII name that is plain
// A-Z to a-z, without a round trip through UTF-16.
std::string sort_key(const std::string& name) {
    // Names that differ only in case get the same key: "A.txt" and "a.txt" both become "a.txt".
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return ascii_lower(name);
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), name.size()));
    text.toLower(icu::Locale::getRoot());
    std::string key;
    text.toUTF8String(key);
    return key;
}

// Times before 1970 are clamped to 0, because the cast alone would turn -1 into
// 18446744073709551615.
std::uint64_t seconds_since_epoch(std::int64_t modified) {
    return modified < 0 ? 0 : static_cast<std::uint64_t>(modified);
}

using DirHandle = Handle<DIR, ::closedir>;

// One entry that passed the listing's filters. The key stays empty until the rows are sorted, and
// is not filled in at all for a single row.
struct Row {
    std::string name;
    EntryMetadata metadata;
    std::string key;
};

}  // namespace

// Reads the whole folder first, then sorts, then builds the reply, with the lock in box held until
// the return. One unreadable entry is skipped, but a failing readdir or a name that is not UTF-8
// fails the whole listing.
Result<ReplyValue> list_files_box_folder(const AppHandle& app, std::string_view path) {
    auto box = lock_files_box_root(app);
    if (!box) return std::move(box).take_error();
    auto resolved = resolve_files_box_path(box->root, path, LastComponent::MustExist);
    if (!resolved) return to_error(std::move(resolved).take_error());

    // The resolved entry is an O_PATH descriptor, which cannot be enumerated, so a readable one is
    // opened from it. A path that names a file passes the resolution and is refused here or, at
    // the latest, by fdopendir.
    auto listing_fd = open_folder_for_listing(resolved->entry.get());
    if (!listing_fd) return to_error(std::move(listing_fd).take_error());
    DirHandle dir(::fdopendir(listing_fd->get()));
    if (!dir) return to_error(last_os_error());
    // After a successful fdopendir the stream owns the descriptor and closedir closes it. Without
    // the release it would be closed twice. On the failure path above, listing_fd still owns it.
    listing_fd->release();
    const int dir_fd = ::dirfd(dir.get());

    std::vector<Row> rows;
    while (true) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It must be cleared before each call, since the metadata lookup of the previous round may
        // have left a value in it.
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (!item) {
            if (errno != 0) return to_error(last_os_error());
            break;
        }
        const std::string name(item->d_name);
        if (name == "." || name == "..") continue;
        if (!is_valid_utf8(name)) return make_error("Unsupported file name");
        if (name.starts_with(kStagingPrefix)) continue;
        // Looked up relative to the open folder and without following links, so a link is seen as
        // a link and dropped by the next check.
        auto metadata = metadata_at(dir_fd, name);
        // Entries that cannot be read, links, special files and mount points
        // are simply not part of the File Box.
        if (!metadata || (!metadata->is_file() && !metadata->is_folder())) continue;
        // A folder on which another file system is mounted is left out, which matches
        // resolve_files_box_path refusing to enter it.
        if (!metadata->same_mount(box->root.metadata)) continue;
        rows.push_back(Row{name, *metadata, {}});
    }

    // Keys are computed once per row rather than inside the comparator, which runs many times per
    // row.
    if (rows.size() >= 2) {
        for (Row& row : rows) row.key = sort_key(row.name);
        // Folders come before files, and each group is ordered by key: "b.txt", "A.txt" and the
        // folder "Zeta" become Zeta, A.txt, b.txt. Rows with equal keys keep the order in which
        // readdir gave them.
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            if (a.metadata.is_folder() != b.metadata.is_folder()) return a.metadata.is_folder();
            return a.key < b.key;
        });
    }

    // Created explicitly as an array so that an empty folder is answered with an empty array.
    ReplyValue reply = ReplyValue::array();
    for (const Row& row : rows) {
        ReplyValue entry;
        entry["name"] = row.name;
        // The path has the form the File Box functions accept: "docs" and "a.txt" give
        // "docs/a.txt", while in the root it is just "a.txt".
        entry["path"] = child_path(path, row.name);
        entry["folder"] = row.metadata.is_folder();
        entry["size"] = row.metadata.size;
        entry["modified"] = seconds_since_epoch(row.metadata.modified);
        reply.push_back(std::move(entry));
    }
    return reply;
}

Result<ReplyValue> create_files_box_folder(const AppHandle& app, std::string_view path) {
    auto box = lock_files_box_root(app);
    if (!box) return std::move(box).take_error();
    // The empty path would resolve to the root and be reported as existing, so it gets its own
    // sentence first.
    if (path.empty()) return make_error("Enter a folder name.");
    // Only the last component may be missing: "a/b/c" fails when "a/b" does not exist.
    auto resolved = resolve_files_box_path(box->root, path, LastComponent::MayBeMissing);
    if (!resolved) return to_error(std::move(resolved).take_error());
    if (resolved->exists()) return to_error(IoError::os(EEXIST));
    // Created relative to the parent descriptor that was checked, so renaming or replacing the
    // parent's path meanwhile cannot redirect it. The process umask narrows the mode 0777.
    if (::mkdirat(resolved->folder.get(), resolved->name.c_str(), 0777) != 0) return to_error(last_os_error());
    return Json(nullptr);
}

Result<ReplyValue> preview_files_box_image(const AppHandle& app, std::string_view path) {
    auto box = lock_files_box_root(app);
    if (!box) return std::move(box).take_error();
    auto resolved = resolve_files_box_path(box->root, path, LastComponent::MustExist);
    if (!resolved) return to_error(std::move(resolved).take_error());

    // The type is judged by the name alone; the content is not examined. The root has an empty
    // name, thus no extension, and yields null.
    const auto extension = extension_of(resolved->name);
    if (!extension) return Json(nullptr);
    const std::string lowered = ascii_lower(*extension);
    const auto type = std::find_if(kImageTypes.begin(), kImageTypes.end(),
                                   [&](const ImageType& t) { return t.extension == lowered; });
    if (type == kImageTypes.end()) return Json(nullptr);

    // The resolution has refused links and special entries already.
    const EntryMetadata& metadata = *resolved->metadata;
    // Checked before opening so that an oversized file is not read at all.
    if (metadata.is_folder() || metadata.size > kMaxPreviewBytes) return Json(nullptr);

    auto file = open_file_for_reading(resolved->folder.get(), resolved->name, resolved->root);
    if (!file) return to_error(std::move(file).take_error());
    // One byte more than the limit is requested: a file of exactly 16777216 bytes still passes,
    // while a result of 16777217 bytes shows that the file is too large.
    auto bytes = read_up_to(file->get(), kMaxPreviewBytes + 1);
    if (!bytes) return to_error(std::move(bytes).take_error());
    // The file grew after its size was checked.
    if (bytes->size() > kMaxPreviewBytes) return Json(nullptr);

    std::string url = "data:";
    url += type->mime;
    url += ";base64,";
    url += base64::encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    return ReplyValue(std::move(url));
}

}  // namespace zantro::files_box
