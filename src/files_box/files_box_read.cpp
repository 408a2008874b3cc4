// Reading a slice of a File Box text file, counted in code points.
#include "files_box/files_box_lock.h"
#include "files_box/files_box_ops.h"
#include "files_box/files_box_paths.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <limits>

namespace zantro::files_box {
namespace {

// The assistant pages through files; one slice stays well inside a model's
// context and one whole file well inside memory.
constexpr std::uint64_t kMaxSliceCharacters = 20'000;
constexpr std::uint64_t kMaxTextFileBytes = 2 * 1024 * 1024;

// Kinds that are never text, so reading them would only feed noise onward.
constexpr std::array<std::string_view, 22> kBinaryExtensions{
    "7z",  "pdf", "doc", "xls", "ppt", "zip", "rar", "mp3",  "mp4",  "wav",  "avi",
    "mov", "png", "jpg", "gif", "exe", "dll", "docx", "xlsx", "pptx", "jpeg", "webp"};

bool is_binary_extension(std::string_view name) {
    const auto extension = extension_of(name);
    if (!extension) return false;
    const std::string lowered = ascii_lower(*extension);
    return std::find(kBinaryExtensions.begin(), kBinaryExtensions.end(), lowered) != kBinaryExtensions.end();
}

struct DecodedText {
    std::uint64_t characters = 0;
    std::size_t slice_begin = 0;  // byte index of the slice's first character
    std::size_t slice_end = 0;    // byte index just after the slice
};

// One pass: strict UTF-8 (no overlongs, surrogates or values past U+10FFFF),
// the control check and the byte bounds of [begin, end) in characters. Runs
// of plain ASCII are taken whole: a byte each, one character each, no control
// among them.
Result<DecodedText> decode(const std::string& bytes, std::uint64_t begin, std::uint64_t end) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    DecodedText decoded;
    decoded.slice_begin = decoded.slice_end = bytes.size();
    // Places the bounds that fall among the next `count` one-byte characters
    // starting at byte `at`.
    const auto mark_run = [&](std::size_t at, std::uint64_t count) {
        const std::uint64_t first = decoded.characters;
        if (begin >= first && begin - first < count) decoded.slice_begin = at + (begin - first);
        if (end >= first && end - first < count) decoded.slice_end = at + (end - first);
    };
    bool has_control = false;
    for (std::int32_t i = 0; i < length;) {
        const std::size_t run_end = plain_ascii_run_end(bytes, static_cast<std::size_t>(i));
        if (run_end > static_cast<std::size_t>(i)) {
            const std::uint64_t count = run_end - static_cast<std::size_t>(i);
            mark_run(static_cast<std::size_t>(i), count);
            decoded.characters += count;
            i = static_cast<std::int32_t>(run_end);
            continue;
        }
        mark_run(static_cast<std::size_t>(i), 1);
        UChar32 c = data[i];
        if (c < 0x80) {
            ++i;
        } else {
            U8_NEXT(data, i, length, c);
        }
        if (c < 0) return make_error("This is not a UTF-8 text file. A format-specific reader is required.");
        has_control = has_control || is_text_control(c);
        ++decoded.characters;
    }
    if (has_control) return make_error("This appears to be a binary file; a format-specific reader is required.");
    return decoded;
}

}  // namespace

Result<ReplyValue> read_files_box_text(const AppHandle& app, std::string_view path, std::uint64_t offset,
                                           std::uint64_t limit) {
    auto lock = lock_files_box();
    if (!lock) return std::move(lock).take_error();
    if (limit == 0 || limit > kMaxSliceCharacters) {
        return make_error("Read between 1 and 20,000 characters at a time.");
    }
    auto root = files_box_root(app);
    if (!root) return std::move(root).take_error();
    auto resolved = resolve_files_box_path(*root, path, LastComponent::MustExist);
    if (!resolved) return to_error(std::move(resolved).take_error());
    if (is_binary_extension(resolved->name)) {
        return make_error("This binary format requires an image or format-specific reader.");
    }
    const EntryMetadata& metadata = *resolved->metadata;
    if (metadata.is_folder() || metadata.size > kMaxTextFileBytes) {
        return make_error("Text reading supports regular UTF-8 files up to 2 MiB.");
    }

    auto file = open_file_for_reading(resolved->folder.get(), resolved->name, resolved->root);
    if (!file) return to_error(std::move(file).take_error());
    auto bytes = read_up_to(file->get(), kMaxTextFileBytes + 1);
    if (!bytes) return to_error(std::move(bytes).take_error());
    if (bytes->size() > kMaxTextFileBytes) return make_error("Text file exceeds 2 MiB.");

    const std::uint64_t sum =
        limit > std::numeric_limits<std::uint64_t>::max() - offset ? std::numeric_limits<std::uint64_t>::max()
                                                                    : offset + limit;
    auto decoded = decode(*bytes, offset, sum);
    if (!decoded) return std::move(decoded).take_error();
    if (offset > decoded->characters) return make_error("Read offset exceeds file length.");

    ReplyValue reply;
    reply["path"] = std::string(path);
    reply["text"] = bytes->substr(decoded->slice_begin, decoded->slice_end - decoded->slice_begin);
    reply["offset"] = offset;
    reply["nextOffset"] = sum < decoded->characters ? ReplyValue(sum) : ReplyValue(nullptr);
    reply["totalCharacters"] = decoded->characters;
    return reply;
}

}  // namespace zantro::files_box
