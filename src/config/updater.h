// The shell's updater without the window: reads the release feed, compares
// versions, downloads the release, checks its minisign signature over the
// exact bytes (and, when required, that the signature names the announced
// version), and stages it beside the program folder; the staged folder is
// swapped in by apply_staged_update when the program has closed. Nothing is
// unpacked before the signature holds. Blocking (HTTP, disk): call from the
// blocking pool, any thread.
//
// Feed (GET <updates endpoint>/api/zantro-pardune-updates; 204 = none):
//   {"version": "1.4.0", "notes": "...", "pub_date": "2026-12-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...tar.gz",
//                                   "signature": "<base64 of the .minisig file>"}}}
// Release: a gzip-compressed tar of the program folder's contents (the
// program file `vorlix-zantro` at its top), signed with minisign whose
// trusted comment carries "version:<version>".
#pragma once

#include "common/result.h"
#include "config/app_config.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace zantro::config {

struct UpdaterSettings {
    std::string feed_url;
    std::string pubkey;  // base64 of the minisign public-key file
    bool require_signed_version = true;
    std::string current_version;
    std::string target = "linux-x86_64";
    std::filesystem::path program_folder;  // the folder holding the running program
};

// The configuration's settings with the feed address in force (the
// "updates" endpoint, which tests override). Errors: the endpoint's.
Result<UpdaterSettings> updater_settings(const AppConfig& config, std::filesystem::path program_folder);

struct UpdateOffer {
    std::string version;
    std::string current_version;
    std::string date;
    std::string body;
    nlohmann::json raw_json;  // the feed as received
    std::string url;
    std::string signature;  // the .minisig text
};

// What the page gets: {version, currentVersion, date, body, rawJson}.
nlohmann::ordered_json offer_to_json(const UpdateOffer& offer);

// An offer when the feed announces a newer version than the running one.
// Errors: "The update feed could not be read: <reason>", "The update feed
// answered with status <n>.", "The update feed is not valid: <reason>".
Result<std::optional<UpdateOffer>> check_for_update(const UpdaterSettings& settings);

// Release bytes whose signature has been checked; only download_update makes one.
class VerifiedUpdate {
public:
    const std::string& version() const { return m_version; }
    const std::string& bytes() const { return m_bytes; }

private:
    friend Result<VerifiedUpdate> download_update(const UpdaterSettings&, const UpdateOffer&);
    VerifiedUpdate(std::string version, std::string bytes) : m_version(std::move(version)), m_bytes(std::move(bytes)) {}
    std::string m_version;
    std::string m_bytes;
};

// Downloads and verifies. Errors: "The update could not be downloaded:
// <reason>", the signature sentences of minisign.h, and the two texts about a
// signature that names no version or another version.
Result<VerifiedUpdate> download_update(const UpdaterSettings& settings, const UpdateOffer& offer);

// Unpacks a verified release into a staging folder beside the program folder
// (".<name>.update-ready"), replacing an earlier staged one. Errors: "The
// update package is not valid: <reason>", "The update could not be staged: <reason>".
Status install_update(const UpdaterSettings& settings, const VerifiedUpdate& update);

// download_update then install_update.
Status download_and_install(const UpdaterSettings& settings, const UpdateOffer& offer);

// Swaps a staged release in for the program folder; true when it did. Call
// when the program has closed (or at start, before the window, to finish an
// interrupted swap). On failure the old folder is put back.
Result<bool> apply_staged_update(const std::filesystem::path& program_folder);

// The staging folder's path for a program folder.
std::filesystem::path staged_update_folder(const std::filesystem::path& program_folder);

}  // namespace zantro::config
