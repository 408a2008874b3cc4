// Text and JSON writes with optimistic checks, and stored base64 files.
#include "common/base64.h"
#include "common/json_decode.h"
#include "files_box/files_box_commands.h"
#include "files_box/files_box_lock.h"
#include "files_box/files_box_ops.h"
#include "files_box/files_box_paths.h"
#include "platform/uuid.h"
#include "files_box/files_box_store.h"

#include <fcntl.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <exception>

namespace zantro::files_box {

// Replies keep the member order in which they are built.
using Json = ReplyValue;

namespace {

// Writes are meant for notes, code and settings the assistant edits whole;
// the cap keeps every comparison and staging copy small.
constexpr std::size_t kMaxWriteBytes = 256 * 1024;

// The list has no "json", so a .json name is turned away by the text write and has to go through
// the JSON write, which parses the content first. Entries are lower case and carry no dot, because
// they are compared with the lowered extension.
constexpr std::array<std::string_view, 16> kTextExtensions{
    "txt", "md", "html", "htm", "css", "js", "mjs", "ts", "tsx", "jsx", "svg", "csv", "yml", "yaml", "toml", "xml"};

// The sentences that differ between the text and the JSON write.
struct WriteTexts {
    // Checks expectedContent once the target has resolved.
    Status (*check_expected)(const std::string& expected);
    // Given when the target of an update is a folder or its size is over the cap.
    std::string_view not_a_small_file;
    // Given by both comparisons, the one before staging and the one just before the rename.
    std::string_view changed;
    std::string_view exists;
};
// Size is the only test here. The previous text is never written, only compared byte for byte, and
// a longer one could not match a file within the cap.
Status check_previous_text(const std::string& expected) {
    if (expected.size() > kMaxWriteBytes) return make_error("Previous text exceeds 256 KiB.");
    return {};
}
// Declared ahead because kJsonTexts below stores its address.
Status validate_json_content(const std::string& text);

constexpr WriteTexts kTextTexts{
    check_previous_text,
    "text updates support regular files up to 256 KiB.",
    "The text file has changed. Read it again before updating.",
    "A file or folder with that name already exists. Use Write File Box Text for requested edits.",
};
constexpr WriteTexts kJsonTexts{
    // A file that is not a JSON object or array cannot be replaced here.
    validate_json_content,
    "JSON updates support regular files up to 256 KiB.",
    "The JSON file has changed. Read it again before updating.",
    "A file or folder with that name already exists. Use Update File Box JSON for requested edits.",
};

// Alternates between skipping a run of plain ASCII and decoding one other code point. For "a", a
// two-byte "é" and "b", the first run ends at 1, the decoder moves to 3 and the next run reaches
// the end at 4. Empty text passes without entering the loop.
bool is_clean_text(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        i = plain_ascii_run_end(text, i);
        if (i == text.size()) return true;
        // One code point that is not plain ASCII, then the next run.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        // U8_NEXT is used with 32-bit offsets. The caller tests the 256 KiB cap before calling, so
        // neither cast can overflow.
        auto at = static_cast<std::int32_t>(i);
        UChar32 c;
        U8_NEXT(bytes, at, static_cast<std::int32_t>(text.size()), c);
        // U8_NEXT leaves a negative value for an ill-formed or truncated sequence, so this one
        // test refuses both broken UTF-8 and unwanted controls.
        if (c < 0 || is_text_control(c)) return false;
        i = static_cast<std::size_t>(at);
    }
    return true;
}

// Serves both the new content and the expected previous text of an update. A bare value such as 42
// parses but is refused, since the top level must be an object or array.
Status validate_json_content(const std::string& text) {
    if (text.size() > kMaxWriteBytes) return make_error("JSON content exceeds 256 KiB.");
    // The shared parser also bounds nesting, so no text can exhaust the stack.
    const auto parsed = decode::parse(text);
    if (!parsed) return make_error("Content must be valid JSON.");
    if (!parsed->is_object() && !parsed->is_array()) return make_error("JSON must contain an object or array.");
    return {};
}

// Whether the file's bytes are exactly expected (no line-end or BOM folding).
IoResult<bool> file_equals(const ResolvedPath& target, const std::string& expected) {
    auto file = open_file_for_reading(target.folder.get(), target.name, target.root);
    if (!file) return std::move(file).take_error();
    // The extra byte exposes a file that grew after its size was checked: it yields 262,145 bytes,
    // which cannot equal an expected text of at most 262,144, instead of matching on its first
    // part.
    auto bytes = read_up_to(file->get(), kMaxWriteBytes + 1);
    if (!bytes) return std::move(bytes).take_error();
    return *bytes == expected;
}

// Writes content to "content" in the staging folder, then links it in (create)
// or, after a second comparison, renames it over the target (update).
Result<Json> stage_file(const ResolvedPath& target, int staging_fd, const std::string& content,
                        const std::optional<std::string>& expected, const WriteTexts& texts) {
    const std::string staged = "content";
    {
        // The inner block ends the handle's life before the staged file is renamed or linked.
        auto file = create_new_file_at(staging_fd, staged);
        if (!file) return to_error(std::move(file).take_error());
        auto written = write_all_and_sync(file->get(), content);
        if (!written) return to_error(std::move(written).take_error());
        // Closing can still report a write error, so its result is checked before the file is put
        // in place. release() gives up ownership first, so the handle does not close the
        // descriptor a second time.
        if (::close(file->release()) != 0) return to_error(last_os_error());
    }
    // Staging takes time, so the target is compared again here to catch an edit made since the
    // first comparison.
    if (expected) {
        auto same = file_equals(target, *expected);
        if (!same) return to_error(std::move(same).take_error());
        if (!*same) return make_error(std::string(texts.changed));
        // The staging folder sits beside the target, so both names are normally on one file system
        // and the rename swaps the whole file in one step. Readers see the old content or the new,
        // not a mixture.
        if (::renameat(staging_fd, staged.c_str(), target.folder.get(), target.name.c_str()) != 0) {
            return to_error(last_os_error());
        }
    } else if (::linkat(staging_fd, staged.c_str(), target.folder.get(), target.name.c_str(), 0) != 0) {
        // A link never replaces: whatever took the name since the check stays.
        return to_error(last_os_error());
    }
    // Null only signals success; write_checked builds the real reply.
    return Json(nullptr);
}

Result<Json> write_checked(const FilesBoxRoot& root, std::string_view path, const std::string& content,
                           const std::optional<std::string>& expected, const WriteTexts& texts) {
    // The presence of expected selects the mode: with it the target has to exist, without it the
    // name has to be free. An empty expected string still means an update, and for text it matches
    // only an empty file.
    auto target = resolve_files_box_path(root, path, expected ? LastComponent::MustExist : LastComponent::MayBeMissing);
    if (!target) return to_error(std::move(target).take_error());
    if (expected) {
        if (auto valid = texts.check_expected(*expected); !valid) return std::move(valid).take_error();
        // Relies on MustExist having filled in the metadata.
        const EntryMetadata& metadata = *target->metadata;
        if (metadata.is_folder() || metadata.size > kMaxWriteBytes)
            return make_error(std::string(texts.not_a_small_file));
        // This first comparison refuses a stale update before anything is created on disk.
        auto same = file_equals(*target, *expected);
        if (!same) return to_error(std::move(same).take_error());
        if (!*same) return make_error(std::string(texts.changed));
    } else if (target->exists()) {
        return make_error(std::string(texts.exists));
    }

    // A fresh UUID keeps this staging folder apart from one left behind by an earlier write.
    const std::string staging_name = std::string(kStagingPrefix) + platform::new_uuid_v4();
    auto staging = create_folder_at(target->folder.get(), staging_name);
    if (!staging) return to_error(std::move(staging).take_error());
    auto staged = stage_file(*target, staging->get(), content, expected, texts);
    // Best effort: a staging folder left behind stays hidden from listings.
    (void)remove_tree_at(target->folder.get(), staging_name, target->root);
    // Tested only after the cleanup, so a failed write also has its staging folder removed.
    if (!staged) return staged;

    Json reply;
    reply["path"] = std::string(path);
    reply["created"] = !expected.has_value();
    reply["bytes"] = content.size();
    return reply;
}

}  // namespace

// The box is obtained first and stays in scope until return, so the checks and the replacement run
// under one lock.
Result<Json> write_files_box_text(const AppHandle& app, std::string_view path, const std::string& content,
                                  const std::optional<std::string>& expected) {
    auto box = lock_files_box_root(app);
    if (!box) return std::move(box).take_error();

    if (content.size() > kMaxWriteBytes || !is_clean_text(content)) {
        return make_error("Text must be UTF-8 without binary controls, at most 256 KiB.");
    }
    // Only the last path component counts, so "notes.md/readme" is judged by "readme" and the dot
    // in the folder name gives no extension. A path without a slash is used whole.
    const std::size_t slash = path.rfind('/');
    const std::string_view final_name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto extension = extension_of(final_name);
    if (!extension || std::find(kTextExtensions.begin(), kTextExtensions.end(), ascii_lower(*extension)) ==
                          kTextExtensions.end()) {
        return make_error("Use a supported text, HTML, code or document filename. Use JSON tools for .json files.");
    }
    return write_checked(box->root, path, content, expected, kTextTexts);
}

// Content is validated before the name, so bad JSON under a wrong name reports the JSON error. The
// suffix test ignores ASCII case, so "Config.JSON" is accepted.
Result<Json> write_files_box_json(const AppHandle& app, std::string_view path, const std::string& content,
                                  const std::optional<std::string>& expected) {
    auto box = lock_files_box_root(app);
    if (!box) return std::move(box).take_error();

    if (auto valid = validate_json_content(content); !valid) return std::move(valid).take_error();
    if (!ascii_lower(path).ends_with(".json")) return make_error("Use a .json filename.");
    return write_checked(box->root, path, content, expected, kJsonTexts);
}

namespace {

// Base64 of 64 MiB; longer text is refused before it is decoded.
constexpr std::size_t kMaxBase64Length = 89'478'488;
// Checked after decoding because the length limit alone is slightly loose: 89,478,488 characters
// are 22,369,622 groups of four, which can hold 67,108,866 bytes, two more than 64 MiB.
constexpr std::size_t kMaxStoredBytes = 64 * 1024 * 1024;

// Stores the bytes straight under a free name in an existing folder, without staging, and returns
// the name actually used, which may differ from the one asked for.
Result<std::string> put_files_box_file(const AppHandle& app, std::string_view folder, std::string_view name,
                                       std::string_view encoded) {
    auto lock = lock_files_box();
    if (!lock) return std::move(lock).take_error();
    if (encoded.size() > kMaxBase64Length) return make_error("Dropped file exceeds 64 MiB. Use Import Files.");

    auto bytes = base64::decode(encoded);
    if (!bytes) return std::move(bytes).take_error();
    if (bytes->size() > kMaxStoredBytes) return make_error("Dropped file exceeds 64 MiB.");

    auto root = files_box_root(app);
    if (!root) return std::move(root).take_error();
    // Here the resolved entry is itself the destination folder, so the calls below use
    // target->entry, whereas the checked writes work in target->folder.
    auto target = resolve_files_box_path(*root, folder, LastComponent::MustExist);
    if (!target) return to_error(std::move(target).take_error());
    auto chosen = unique_entry_path(target->entry.get(), name);
    if (!chosen) return to_error(std::move(chosen).take_error());
    auto file = create_new_file_at(target->entry.get(), *chosen);
    if (!file) return to_error(std::move(file).take_error());
    auto written = write_all_and_sync(
        file->get(), std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!written) {
        // The handle is closed and the partial file removed, so a failed store does not leave a
        // truncated file under the chosen name.
        file->reset();
        ::unlinkat(target->entry.get(), chosen->c_str(), 0);
        return to_error(std::move(written).take_error());
    }
    return std::move(chosen).value();
}

}  // namespace

// Turns an exception, such as running out of memory while decoding a large file, into an ordinary
// error, so none reaches the caller.
Result<std::string> files_box_store_file(const AppHandle& app, std::string_view folder, std::string_view name,
                                         std::string_view base64) {
    try {
        return put_files_box_file(app, folder, name, base64);
    } catch (...) {
        return make_error(error_to_string(std::current_exception()));
    }
}

}  // namespace zantro::files_box
