/*
 * Turns a File Box path and a set of text fields into one multipart form body held in memory. The
 * path is resolved and its extension looked up in a small table, then the recorded metadata is
 * checked, the entry reopened and its bytes read. Only then are the text parts and the file part
 * framed with a fresh boundary. A failed step returns its own message at once, so a caller gets
 * either a complete body or an error.
 */
#include "media/media_upload.h"

#include "files_box/files_box_paths.h"
#include "platform/uuid.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zantro::media {
namespace {

// Keys are lower case and have no dot, because the lookup compares them with the lowered
// extension.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kMediaTypes = {{
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"m4a", "audio/mp4"},
    {"ogg", "audio/ogg"},
    {"flac", "audio/flac"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
}};

Result<MediaUploadBody> fail(std::string_view text) { return make_error(std::string(text)); }

}  // namespace

Result<MediaUploadBody> attach_media_upload(const AppHandle& app, const nlohmann::json& fields,
                                            std::string_view file_box_path, std::string_view field) {
    auto root = files_box::files_box_root(app, files_box::CreateRoot::Never);
    if (!root) return fail("File Box unavailable.");
    auto resolved = files_box::resolve_files_box_path(*root, file_box_path, files_box::LastComponent::MustExist);
    if (!resolved || !resolved->metadata) return fail("Use an existing File Box media path.");

    const auto extension = files_box::extension_of(resolved->name);
    std::string lower;
    std::string_view media_type;
    if (extension) {
        lower = files_box::ascii_lower(*extension);
        for (const auto& [known, type] : kMediaTypes) {
            if (known == lower) media_type = type;
        }
    }
    // Catches a missing extension as well as an unknown one. Past this point `lower` is one of the
    // table's keys, so it can go into the filename header as it is.
    if (media_type.empty()) return fail("Upload an MP3, WAV, M4A, OGG, FLAC, MP4 or WebM file.");

    const files_box::EntryMetadata& checked = *resolved->metadata;
    // An empty file passes here and is refused after reading.
    if (!checked.is_file() || checked.size > kMaxUploadBytes) {
        return fail("Media uploads support regular files up to 16 MiB.");
    }
    // Read through the entry that was resolved: a link or FIFO swapped in
    // since is never followed or waited on while the settings lock is held.
    auto opened = files_box::reopen_checked(resolved->path, checked, O_RDONLY);
    if (!opened) return fail("Cannot open media file.");
    struct stat info {};
    if (::fstat(opened->get(), &info) != 0 || !S_ISREG(info.st_mode)) return fail("Cannot read media file.");

    std::string bytes;
    // One byte more than the limit, so a file that grew since the check is noticed: 16777216 bytes
    // leave one byte of room and pass, while 16777217 fill the buffer and are refused below.
    bytes.resize(kMaxUploadBytes + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(opened->get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail("Cannot read media file.");
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    if (bytes.empty() || bytes.size() > kMaxUploadBytes) return fail("Invalid media file size.");

    std::string boundary = "vorlix" + platform::new_uuid_v4();
    boundary.erase(std::remove(boundary.begin(), boundary.end(), '-'), boundary.end());

    if (!fields.is_object()) return fail("Invalid form fields.");
    MediaUploadBody upload;
    std::string& body = upload.body;
    // nlohmann keeps object members in ascending order of their names.
    for (const auto& [name, value] : fields.items()) {
        if (!value.is_string()) return fail("Invalid form value.");
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
        body += value.get<std::string>() + "\r\n";
    }
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + std::string(field) + "\"; filename=\"input." + lower + "\"\r\n";
    body += "Content-Type: " + std::string(media_type) + "\r\n\r\n";
    body += bytes;
    // The line break before the boundary belongs to the delimiter, so the file's bytes arrive
    // unchanged; the trailing "--" ends the form.
    body += "\r\n--" + boundary + "--\r\n";
    upload.content_type = "multipart/form-data; boundary=" + boundary;
    return upload;
}

}  // namespace zantro::media
