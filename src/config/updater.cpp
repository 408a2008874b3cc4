/*
 * Finds, downloads, verifies and stages a newer release, and swaps it in at a later step.
 * check_for_update turns the feed into an UpdateOffer, download_update turns the offer into a
 * VerifiedUpdate, and install_update takes only that type, so unpacking starts from bytes whose
 * signature was checked. Staging works under a ".update-partial" name and renames to
 * ".update-ready" at the end; apply_staged_update then trades the program folder for the ready one
 * with two renames. Between staging and swapping, the state lives in those sibling folders on
 * disk, not in memory.
 */
#include "config/updater.h"

#include "common/base64.h"
#include "common/endpoints.h"
#include "common/handle.h"
#include "common/http_client.h"
#include "common/json_decode.h"
#include "config/minisign.h"

#include <archive.h>
#include <archive_entry.h>

#include <chrono>
#include <sstream>

namespace zantro::config {
namespace {

namespace fs = std::filesystem;

// The feed is a few hundred bytes; the release is the whole program folder.
constexpr std::size_t kMaxFeedBytes = 1024 * 1024;
constexpr std::chrono::seconds kFeedTimeout{30};
// The response body is held in memory as one string through verification and unpacking, so this
// limit (512 MiB) bounds memory as well as traffic.
constexpr std::size_t kMaxReleaseBytes = 512ull * 1024 * 1024;
constexpr std::chrono::minutes kDownloadTimeout{10};
// Unpacking limits, so a small archive cannot fill the disk.
constexpr std::uint64_t kMaxUnpackedBytes = 2ull * 1024 * 1024 * 1024;
// Folders count too, so an archive made of nothing but empty folders, which adds nothing to the
// byte total, still meets a limit.
constexpr std::size_t kMaxEntries = 100'000;

// Must sit at the top of the archive as an executable regular file; install_update refuses the
// package otherwise.
constexpr std::string_view kProgramFile = "vorlix-zantro";

using ArchiveReader = Handle<archive, archive_read_free>;
using ArchiveWriter = Handle<archive, archive_write_free>;

Error feed_invalid(std::string_view why) { return make_error("The update feed is not valid: " + std::string(why)); }

// An absent key and an explicit null both give an empty string; a value of another type, such as a
// number, makes the whole feed invalid.
Result<std::string> optional_string(const nlohmann::json& feed, const char* key) {
    const auto found = feed.find(key);
    if (found == feed.end() || found->is_null()) return std::string();
    if (!found->is_string()) return feed_invalid(std::string(key) + " is not a string.");
    return found->get<std::string>();
}

// An empty optional means "nothing newer" and is a success; an error means the feed cannot be
// used. The checks run in order and the first failure names the reason.
Result<std::optional<UpdateOffer>> parse_feed(const UpdaterSettings& settings, const std::string& body) {
    const auto parsed = decode::parse(body);
    if (!parsed || !parsed->is_object()) return feed_invalid("it is not a JSON object.");
    const nlohmann::json& feed = *parsed;
    const auto version = feed.find("version");
    if (version == feed.end() || !version->is_string()) return feed_invalid("version is missing.");
    const auto announced = parse_semantic_version(version->get<std::string>());
    if (!announced) return feed_invalid("version is not a semantic version.");
    const auto current = parse_semantic_version(settings.current_version);
    if (!current) return feed_invalid("the running version is not a semantic version.");
    // Equal versions count as up to date: announced 1.4.0 against running 1.4.0 compares as 0 and
    // gives no offer, and an older announcement is ignored the same way. This comes before the
    // platform checks, so a feed that lacks this target is an error only when its version is
    // newer.
    if (compare_versions(*announced, *current) <= 0) return std::optional<UpdateOffer>();

    const auto platforms = feed.find("platforms");
    if (platforms == feed.end() || !platforms->is_object()) return feed_invalid("platforms is missing.");
    const auto release = platforms->find(settings.target);
    if (release == platforms->end()) return feed_invalid("it offers no release for " + settings.target + ".");
    if (!release->is_object()) return feed_invalid(settings.target + " is not an object.");
    const auto url = release->find("url");
    const auto signature = release->find("signature");
    if (url == release->end() || !url->is_string()) return feed_invalid("the release has no url.");
    if (signature == release->end() || !signature->is_string()) return feed_invalid("the release has no signature.");
    // The feed wraps the whole signature file in base64. It is unwrapped here, so a broken
    // encoding is reported while checking for updates rather than after a long download.
    const auto signature_text = base64::decode(signature->get<std::string>());
    if (!signature_text) return feed_invalid("the signature is not base64.");

    auto notes = optional_string(feed, "notes");
    if (!notes) return std::move(notes).take_error();
    auto date = optional_string(feed, "pub_date");
    if (!date) return std::move(date).take_error();

    return std::optional<UpdateOffer>(UpdateOffer{
        .version = version->get<std::string>(),
        .current_version = settings.current_version,
        .date = std::move(*date),
        .body = std::move(*notes),
        .raw_json = feed,
        .url = url->get<std::string>(),
        .signature = std::string(signature_text->begin(), signature_text->end()),
    });
}

// "version:<v>" among the trusted comment's tab- or space-separated fields.
std::string signed_version(std::string_view comment) {
    // Extraction with >> splits on any run of white space, so tabs and spaces both separate
    // fields. The prefix is 8 characters long: "version:1.4.0" yields "1.4.0". The first matching
    // field wins, and an empty result covers both a missing field and a bare "version:".
    std::istringstream fields{std::string(comment)};
    std::string field;
    while (fields >> field) {
        if (field.starts_with("version:")) return field.substr(8);
    }
    return {};
}

// Ties the signature to the announced version. Without it, an older release with a genuine
// signature could be offered under a higher version number and still pass verification. When the
// setting is off, the comment is not looked at.
Status check_signed_version(const UpdaterSettings& settings, std::string_view comment, const std::string& announced) {
    if (!settings.require_signed_version) return {};
    const std::string version = signed_version(comment);
    if (version.empty()) {
        return make_error(
            "The update signature does not specify the version it was signed for, which `requireSignedVersion` "
            "requires. Re-sign and re-publish this release, or disable `requireSignedVersion`.");
    }
    // Compared as text, not as versions: "1.4.0" and "1.4.0+1" differ here, so the signer must
    // write the version just as the feed does.
    if (version != announced) {
        return make_error("The update was signed for version " + version +
                          " but the update endpoint announced version " + announced +
                          ". The endpoint response may have been tampered with to force installing a different "
                          "release.");
    }
    return {};
}

Error package_invalid(std::string_view why) {
    return make_error("The update package is not valid: " + std::string(why));
}
Error not_staged(std::string_view why) { return make_error("The update could not be staged: " + std::string(why)); }

// libarchive may have no message for a failure, in which case the text pointer is null; building a
// string from it would be undefined, hence the fixed sentence.
std::string writer_error(archive* writer) {
    const char* text = archive_error_string(writer);
    return text ? std::string(text) + "." : "a file could not be written.";
}

// A member's path inside the release, or empty when it must not be unpacked.
fs::path member_path(const char* name) {
    if (!name) return {};
    // Normalising first resolves inner steps: "./vorlix-zantro" becomes "vorlix-zantro" and
    // "a/../b" becomes "b". A ".." that is still there afterwards climbs above the root, as in
    // "../x", and the loop below rejects it.
    fs::path path = fs::path(name).lexically_normal();
    if (path.empty() || path.is_absolute() || path == ".") return {};
    for (const auto& part : path) {
        if (part == "..") return {};
    }
    return path;
}

// Streams each member from the archive in memory to disk, checking its header before anything of
// it is written. On failure the members already written stay in the folder; install_update removes
// them.
Status unpack(const std::string& bytes, const fs::path& into) {
    ArchiveReader reader(archive_read_new());
    ArchiveWriter writer(archive_write_disk_new());
    if (!reader || !writer) return not_staged("out of memory.");
    // Enabling just gzip and tar keeps libarchive from accepting its other formats, so anything
    // else fails as an invalid package.
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    // A second guard behind member_path: the writer itself refuses ".." and paths through symbolic
    // links, and does not replace a file that an earlier member already created.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        return package_invalid("it is not a gzip-compressed tar archive.");
    }

    std::uint64_t unpacked = 0;
    std::size_t entries = 0;
    archive_entry* entry = nullptr;
    while (true) {
        const int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        // Warnings from the reader are tolerated, while a failed or fatal result ends the
        // unpacking. The writer's results are held to ARCHIVE_OK, so a warning there already stops
        // the staging.
        if (r < ARCHIVE_WARN) return package_invalid("the archive cannot be read.");
        if (++entries > kMaxEntries) return package_invalid("it has too many members.");
        const auto type = archive_entry_filetype(entry);
        // Links, devices and pipes have no place in a program folder.
        if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry)) {
            return package_invalid("it holds something other than files and folders.");
        }
        const fs::path relative = member_path(archive_entry_pathname(entry));
        // An empty path has two meanings. For a folder, the usual case is the archive's own root,
        // which already exists and is skipped; a file without a usable path makes the package
        // invalid.
        if (relative.empty()) {
            if (type == AE_IFDIR) continue;  // "./"
            return package_invalid("a member path leaves the program folder.");
        }
        if (type == AE_IFREG) {
            const auto size = archive_entry_size(entry);
            // Adds the size the header declares, before the data is written, so the member that
            // crosses the limit is refused without filling the disk first. A total of exactly 2
            // GiB still passes.
            unpacked += size > 0 ? static_cast<std::uint64_t>(size) : 0;
            if (unpacked > kMaxUnpackedBytes) return package_invalid("it unpacks to more than 2 GiB.");
        }
        const std::string target = (into / relative).string();
        archive_entry_set_pathname(entry, target.c_str());
        // The mask also drops write permission for group and others: 0664 becomes 0644, and 04777
        // becomes 0755. The owner's execute bit survives, which install_update relies on for the
        // program file.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);  // never set-id bits
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            return not_staged(writer_error(writer.get()));
        }
        if (type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            while (true) {
                // Blocks carry their own offset, which is passed on to the writer, so holes in a
                // sparse member stay in the right place.
                const int d = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (d == ARCHIVE_EOF) break;
                if (d < ARCHIVE_WARN) return package_invalid("a member is truncated.");
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
                    return not_staged(writer_error(writer.get()));
                }
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            return not_staged(writer_error(writer.get()));
        }
    }
    // Closing applies work that libarchive puts off to the end, such as folder permissions and
    // times, so its result has to be checked before the folder counts as complete.
    if (archive_write_close(writer.get()) != ARCHIVE_OK) return not_staged(writer_error(writer.get()));
    return {};
}

// Builds a hidden name in the same parent folder: "/opt/zantro" with ".update-ready" gives
// "/opt/.zantro.update-ready". Sharing the parent is what lets a finished folder be moved by a
// rename instead of a copy.
fs::path sibling(const fs::path& program_folder, std::string_view suffix) {
    fs::path folder = program_folder.lexically_normal();
    // A path ending in a slash has an empty file name after normalising. Without this step
    // "/opt/zantro/" would place the folder inside the program folder and lose its name.
    if (!folder.has_filename()) folder = folder.parent_path();
    return folder.parent_path() / ("." + folder.filename().string() + std::string(suffix));
}

}  // namespace

Result<UpdaterSettings> updater_settings(const AppConfig& config, fs::path program_folder) {
    auto base = endpoints::base_url(endpoints::kUpdates);
    if (!base) return std::move(base).take_error();
    return UpdaterSettings{
        .feed_url = *base + std::string(kUpdateFeedPath),
        .pubkey = config.updater.pubkey,
        .require_signed_version = config.updater.signed_versions_required,
        .current_version = config.version,
        .target = "linux-x86_64",
        .program_folder = std::move(program_folder),
    };
}

// The download address and signature get no members of their own; they appear only inside rawJson,
// which is the whole feed.
nlohmann::ordered_json offer_to_json(const UpdateOffer& offer) {
    nlohmann::ordered_json out;
    out["version"] = offer.version;
    out["currentVersion"] = offer.current_version;
    out["date"] = offer.date;
    out["body"] = offer.body;
    out["rawJson"] = offer.raw_json;
    return out;
}

Result<std::optional<UpdateOffer>> check_for_update(const UpdaterSettings& settings) {
    auto response = http::send({
        .method = "GET",
        .url = settings.feed_url,
        .headers = {{"Accept", "application/json"}},
        .timeout = kFeedTimeout,
        .max_response_bytes = kMaxFeedBytes,
    });
    if (!response) return make_error("The update feed could not be read: " + response.error());
    // 204 is the server's way to say there is no release, so it is a success without an offer.
    // Other statuses besides 200 are errors, and their bodies are not parsed.
    if (response->status == 204) return std::optional<UpdateOffer>();
    if (response->status != 200) {
        return make_error("The update feed answered with status " + std::to_string(response->status) + ".");
    }
    return parse_feed(settings, response->body);
}

Result<VerifiedUpdate> download_update(const UpdaterSettings& settings, const UpdateOffer& offer) {
    // The key is parsed before the request, so a bad key in the configuration fails at once
    // instead of after the download.
    const auto key = parse_minisign_public_key(settings.pubkey);
    if (!key) return make_error(key.error());
    auto response = http::send({
        .method = "GET",
        .url = offer.url,
        .timeout = kDownloadTimeout,
        .max_response_bytes = kMaxReleaseBytes,
        .follow_redirects = true,
    });
    if (!response) return make_error("The update could not be downloaded: " + response.error());
    if (response->status != 200) {
        return make_error("The update could not be downloaded: the server answered with status " +
                          std::to_string(response->status) + ".");
    }
    const auto& body = response->body;
    // Verification covers the bytes exactly as received, before any decompression. The result is
    // the signature's trusted comment, which the version check needs next.
    const auto comment = verify_minisign(
        *key, offer.signature, std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    if (!comment) return make_error(comment.error());
    if (Status s = check_signed_version(settings, *comment, offer.version); !s) return std::move(s).take_error();
    // Moves the body out of the response, so the reference `body` above must not be used after
    // this. The stored version is the announced one; it is known to match the signed one only when
    // signed versions are required.
    return VerifiedUpdate(offer.version, std::move(response->body));
}

// Leaves either a complete ready folder or an error. An earlier staged release is untouched until
// the new one has been unpacked and checked.
Status install_update(const UpdaterSettings& settings, const VerifiedUpdate& update) {
    const fs::path partial = sibling(settings.program_folder, ".update-partial");
    const fs::path ready = staged_update_folder(settings.program_folder);
    std::error_code ec;
    // A run that was cut short may have left its partial folder behind. Starting empty keeps its
    // files from mixing with this release; removing a folder that does not exist is not an error.
    fs::remove_all(partial, ec);
    if (ec) return not_staged(ec.message() + ".");
    fs::create_directory(partial, ec);
    if (ec) return not_staged(ec.message() + ".");

    Status unpacked = unpack(update.bytes(), partial);
    if (unpacked) {
        const fs::path program = partial / kProgramFile;
        // symlink_status does not follow links, so the program file itself must be regular. A file
        // with mode 0644 fails too, because the swapped-in program could not be started.
        const auto status = fs::symlink_status(program, ec);
        if (ec || !fs::is_regular_file(status) || (status.permissions() & fs::perms::owner_exec) == fs::perms::none) {
            unpacked = package_invalid("it does not hold the program file " + std::string(kProgramFile) + ".");
        }
    }
    if (!unpacked) {
        // The outcome of this clean-up is ignored so that the caller sees why unpacking failed.
        fs::remove_all(partial, ec);
        return unpacked;
    }
    // Only a completely unpacked folder ever carries the ready name.
    fs::remove_all(ready, ec);
    if (!ec) fs::rename(partial, ready, ec);
    if (ec) {
        // The text is saved first because the next call overwrites ec.
        const std::string why = ec.message();
        fs::remove_all(partial, ec);
        return not_staged(why + ".");
    }
    return {};
}

Status download_and_install(const UpdaterSettings& settings, const UpdateOffer& offer) {
    auto update = download_update(settings, offer);
    if (!update) return std::move(update).take_error();
    return install_update(settings, *update);
}

fs::path staged_update_folder(const fs::path& program_folder) { return sibling(program_folder, ".update-ready"); }

Result<bool> apply_staged_update(const fs::path& program_folder) {
    const fs::path ready = staged_update_folder(program_folder);
    const fs::path old = sibling(program_folder, ".update-old");
    std::error_code ec;
    // With nothing staged this is a normal start and returns false, not an error. A link under the
    // ready name is not followed and does not count as a staged folder.
    if (!fs::is_directory(fs::symlink_status(ready, ec))) return false;
    // The old name must be free, since renaming the program folder onto a folder with content
    // would fail.
    fs::remove_all(old, ec);
    if (ec) return make_error("The staged update could not be applied: " + ec.message() + ".");
    fs::rename(program_folder, old, ec);
    if (ec) return make_error("The staged update could not be applied: " + ec.message() + ".");
    // From the rename above until this one succeeds, nothing exists under the program folder's
    // name. If this one fails, the old folder is renamed back; that attempt has its own error
    // code, and the message reports the failed swap.
    fs::rename(ready, program_folder, ec);
    if (ec) {
        const std::string why = ec.message();
        std::error_code back;
        fs::rename(old, program_folder, back);
        return make_error("The staged update could not be applied: " + why + ".");
    }
    fs::remove_all(old, ec);  // a leftover is removed by the next update
    return true;
}

}  // namespace zantro::config
