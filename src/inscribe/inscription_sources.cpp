/*
 * Turns a list of File Box paths into JSON rows that hold each file's bytes in base64, and maps
 * file names to MIME types. Each path passes through the same steps in order: text and duplicate
 * checks, resolution under the root, a metadata check, opening, an identity check against that
 * metadata and a bounded read. A running total spans the files of one request. A failure at any
 * step returns at once and drops the rows built so far, so the caller gets either every file or
 * one error.
 */
#include "inscribe/inscription_sources.h"

#include "common/base64.h"
#include "files_box/files_box_paths.h"

#include <array>
#include <set>
#include <string>
#include <utility>

namespace zantro::inscribe {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes = {{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
    {"htm", "text/html;charset=utf-8"},
    {"html", "text/html;charset=utf-8"},
    {"txt", "text/plain;charset=utf-8"},
    {"json", "application/json"},
    {"mp4", "video/mp4"},
    {"mp3", "audio/mpeg"},
    {"pdf", "application/pdf"},
    {"", ""},
}};
constexpr std::string_view kOctetStream = "application/octet-stream";

constexpr std::string_view kInvalidSourceRequest = "Invalid File Box inscription request.";
constexpr std::string_view kPathCount = "Select 1\u2013100 File Box paths.";
constexpr std::string_view kUnavailable = "File Box unavailable.";
constexpr std::string_view kExactPaths = "Use exact relative File Box paths.";
constexpr std::string_view kDuplicate = "Duplicate File Box path.";
constexpr std::string_view kMissing = "Invalid or missing File Box inscription file.";
constexpr std::string_view kRegularFiles = "Inscription sources must be regular files containing 1\u2013380,000 bytes.";
constexpr std::string_view kCannotOpen = "Cannot open inscription source.";
constexpr std::string_view kCannotRead = "Cannot read inscription source.";
constexpr std::string_view kCombined = "Combined inscription content must be 1\u2013380,000 bytes.";
constexpr std::string_view kInvalidName = "Invalid file name.";

Error fail(std::string_view text) { return make_error(std::string(text)); }

}  // namespace

std::string_view inscription_content_type(std::string_view file_name) {
    const auto extension = files_box::extension_of(file_name);
    if (!extension || !files_box::is_valid_utf8(*extension)) return kOctetStream;
    const std::string lower = files_box::ascii_lower(*extension);
    for (const auto& [name, type] : kTypes) {
        // The table's last entry has an empty name. Without the emptiness test an empty extension
        // would match it and give an empty type instead of kOctetStream.
        if (!name.empty() && name == lower) return type;
    }
    return kOctetStream;
}

Result<nlohmann::json> load_inscription_files(const AppHandle& app, const nlohmann::json& request) {
    // With "paths" required below, two members leave room for just the action beside it, so a
    // request with any further member is refused.
    if (!request.is_object() || request.size() != 2) return fail(kInvalidSourceRequest);
    const auto paths = request.find("paths");
    if (paths == request.end() || !paths->is_array() || paths->empty() || paths->size() > kMaxSourcePaths) {
        return fail(kPathCount);
    }
    // The root must already exist; loading sources never creates it.
    auto root = files_box::files_box_root(app, files_box::CreateRoot::Never);
    if (!root) return fail(kUnavailable);

    nlohmann::json rows = nlohmann::json::array();
    std::set<std::string> seen;
    std::size_t total = 0;
    for (const nlohmann::json& element : *paths) {
        if (!element.is_string()) return fail(kExactPaths);
        const std::string& path = element.get_ref<const std::string&>();
        if (path.empty() || path.size() > kMaxSourcePathBytes) return fail(kExactPaths);
        if (!seen.insert(path).second) return fail(kDuplicate);

        // Resolution walks descriptors without following links and refuses
        // links, FIFOs, sockets and devices before anything is opened.
        auto resolved = files_box::resolve_files_box_path(*root, path, files_box::LastComponent::MustExist);
        if (!resolved || !resolved->exists()) return fail(kMissing);
        const files_box::EntryMetadata& checked = *resolved->metadata;
        // Refuses empty and oversized files before they are opened. The size can still change
        // afterwards, so the bytes really read are checked again below.
        if (!checked.is_file() || checked.size < 1 || checked.size > kMaxInscriptionContentBytes) {
            return fail(kRegularFiles);
        }
        auto file = files_box::open_file_for_reading(resolved->folder.get(), resolved->name, root->metadata);
        if (!file) return fail(kCannotOpen);
        // The opened file must be the entry that was checked, not one renamed
        // into its place since.
        auto opened = files_box::metadata_of(file->get());
        if (!opened || !opened->same_entry(checked)) return fail(kCannotOpen);
        // One byte over the limit makes growth visible: a file that has reached 400,000 bytes
        // since the check reads as 380,001 and fails below, where a read capped at 380,000 would
        // pass as a cut-off file.
        auto bytes = files_box::read_up_to(file->get(), kMaxInscriptionContentBytes + 1);
        if (!bytes) return fail(kCannotRead);
        // Counts bytes read, not the sizes in the metadata. Two files of 200,000 bytes each pass
        // their own check, but the second brings the total to 400,000 and fails the request.
        total += bytes->size();
        if (bytes->empty() || total > kMaxInscriptionContentBytes) return fail(kCombined);
        // The JSON library throws when it writes out a string that is not UTF-8, so such a name is
        // refused before it enters a row.
        if (!files_box::is_valid_utf8(resolved->name)) return fail(kInvalidName);

        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
        // The path is repeated as the caller wrote it, so rows can be matched to the request. The
        // size counts raw bytes, before base64 makes them about a third longer.
        rows.push_back(nlohmann::json{
            {"path", path},
            {"name", resolved->name},
            {"type", inscription_content_type(resolved->name)},
            {"size", bytes->size()},
            {"base64", base64::encode({data, bytes->size()})},
        });
    }
    return rows;
}

}  // namespace zantro::inscribe
