// The media store: binary media of the workspace, one record per key in
// zantro_media, records staged per batch in zantro_media_stage until a project
// replace moves them in, and the one-time marker of the older browser-stored
// media. Called by the media commands. Errors: the base64 decoder's four
// texts, the project store's texts on replace, the store database's errors.
#pragma once

#include "common/command_message.h"
#include "common/result.h"
#include "stores/store_database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zantro::stores {

// Marker row in zantro_migrations: the older browser-stored media were copied.
inline constexpr std::string_view kMediaMigrationName = "zantro-media-indexeddb-v2";

// One stored medium; keys, types and versions are the caller's, kept as given.
struct MediaRecord {
    std::string key;
    std::string mime;
    std::string version;
    std::int64_t updated_at = 0;  // milliseconds since the Unix epoch, as the page set it
    std::vector<std::uint8_t> bytes;
};

// The command form of a record: {key, mime, version, updatedAt, base64}, in
// that order, base64 standard and padded.
nlohmann::ordered_json media_record_to_json(const MediaRecord& record);
// From the command form; fails with the decoder's reason for a missing or
// mistyped field, or with the base64 decoder's message.
Result<MediaRecord> media_record_from_json(const nlohmann::json& value);

// Opens the store database and creates both media tables when missing.
Result<Connection> open_media_store(const AppHandle& app);

// Stores `record` under its key, or into `batch` when given (even ""). With
// `legacy` the record is dropped once the older media migration is finished.
Status put_media(const AppHandle& app, const MediaRecord& record, const std::optional<std::string>& batch,
                 bool legacy);
// The stored record of `key`, or nothing; staged records are never seen.
Result<std::optional<MediaRecord>> get_media(const AppHandle& app, std::string_view key);
// Every stored key, in byte order.
Result<std::vector<std::string>> media_keys(const AppHandle& app);
// Drops every staged record of `batch`; an unknown batch is no failure.
Status discard_media_batch(const AppHandle& app, std::string_view batch);
// Replaces all media (with the records of `batch`, or with none) and the
// project document together, or changes nothing.
Status replace_project(const AppHandle& app, const std::optional<std::string>& batch, std::string_view document);
// Whether the older media migration has been finished.
Result<bool> media_migrated(const AppHandle& app);
// Records that the older media migration is finished; again changes nothing.
Status finish_media_migration(const AppHandle& app);

}  // namespace zantro::stores
