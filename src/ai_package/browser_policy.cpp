/*
 * Turns the browser permissions between three forms: the JSON a caller sends, the checked policy,
 * and the text stored on disk or sent to the worker. Stored and incoming policies alike pass
 * through strict decoding and then normalization, so both obey the same rules. A save writes the
 * file first and then hands the policy to a running worker, all under the runtime slot lock. Reads
 * for the request line go through a process-wide kept text with its own mutex, while the settings
 * command reads the file directly.
 */
#include "ai_package/browser_policy.h"

#include "ai_package/ai_package_settings.h"
#include "ai_package/ai_runtime.h"
#include "common/atomic_file.h"
#include "common/json_decode.h"
#include "common/json_write.h"
#include "common/whatwg_url.h"
#include "platform/data_folders.h"
#include "platform/folder_watch.h"
#include "platform/whole_file.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

namespace zantro::ai_package {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr std::string_view kPolicyFile = "browser-policy.json";
constexpr std::string_view kPolicyTemporary = "browser-policy.tmp";
// The policy holds at most 100 short origins; a larger file is not ours.
constexpr std::size_t kMaxPolicyFileBytes = 65536;

constexpr std::string_view kInvalidPermissions = "Invalid AI Browser permissions.";
constexpr std::string_view kAlreadyListed = "This website is already listed.";
constexpr std::string_view kPolicyCannotRead = "Cannot read AI Browser permissions.";
constexpr std::string_view kPolicyCannotSave = "Cannot save AI Browser permissions.";
constexpr std::string_view kBusy = "AI Browser is busy.";

// The reader gathers failures as members are taken, so one check of ok() at the end covers wrong
// types, missing members and unknown ones; the site must not be used before it.
Result<BrowserSite> decode_site(const Json& value) {
    decode::ObjectReader r(value, "struct BrowserSite");
    BrowserSite site{.url = r.text("url"), .permission = r.boolean("permission"), .read_only = r.boolean("readOnly")};
    r.deny_unknown_fields({"url", "permission", "readOnly"});
    if (!r.ok()) return make_error(r.error());
    return site;
}

// Only builds the path: nothing is created or looked up, so callers deal with a folder that does
// not exist yet.
Result<fs::path> policy_path(const AppHandle& app) {
    if (!app.app_data_folder) return make_error(std::string(kStorageUnavailable));
    auto folder = app.app_data_folder();
    if (!folder) return make_error(std::string(kStorageUnavailable));
    return *folder / platform::kAiBrowserFolder / kPolicyFile;
}

}  // namespace

// Checks form only. A version of 2 or a list of 101 sites decodes here and is refused by
// normalize_browser_policy, so call that before using the result.
Result<BrowserPolicy> decode_browser_policy(const Json& value) {
    decode::ObjectReader r(value, "struct BrowserPolicy");
    BrowserPolicy policy{
        .version = r.required<std::uint8_t>("version", decode::u8),
        .free_access = r.boolean("freeAccess"),
        .free_read_only = r.boolean("freeReadOnly"),
        .sites = r.required<std::vector<BrowserSite>>(
            "sites", [](const Json& list) { return decode::list_of<BrowserSite>(list, decode_site); }),
    };
    r.deny_unknown_fields({"version", "freeAccess", "freeReadOnly", "sites"});
    if (!r.ok()) return make_error(r.error());
    return policy;
}

Result<BrowserPolicy> normalize_browser_policy(BrowserPolicy policy) {
    // Exactly 100 sites pass and 101 do not. Testing the count before the loop also bounds the
    // pairwise search below to 4950 comparisons.
    if (policy.version != 1 || policy.sites.size() > kMaxPolicySites) {
        return make_error(std::string(kInvalidPermissions));
    }
    std::vector<std::string> seen;
    for (auto& site : policy.sites) {
        const std::string address =
            site.url.find("://") != std::string::npos ? site.url : "https://" + site.url;
        if (auto checked = check_service_url(address, AllowedSchemes::http_and_https); !checked) {
            return std::move(checked).take_error();
        }
        auto parsed = url::parse(address);
        if (!parsed) return make_error(std::string(kEnterCompleteUrl));
        site.url = parsed->origin();
        for (const auto& earlier : seen) {
            if (earlier == site.url) return make_error(std::string(kAlreadyListed));
        }
        seen.push_back(site.url);
    }
    return policy;
}

// ordered_json keeps members in the order they are assigned, so the order of these lines is the
// order in the file and in the answer.
nlohmann::ordered_json browser_policy_record(const BrowserPolicy& policy) {
    nlohmann::ordered_json sites = nlohmann::ordered_json::array();
    for (const auto& site : policy.sites) {
        nlohmann::ordered_json entry;
        entry["url"] = site.url;
        entry["permission"] = site.permission;
        entry["readOnly"] = site.read_only;
        sites.push_back(std::move(entry));
    }
    nlohmann::ordered_json record;
    record["version"] = policy.version;
    record["freeAccess"] = policy.free_access;
    record["freeReadOnly"] = policy.free_read_only;
    record["sites"] = std::move(sites);
    return record;
}

// The same members as the record; the worker's form keeps keys sorted.
Json browser_policy_json(const BrowserPolicy& policy) { return Json(browser_policy_record(policy)); }

namespace {

Result<BrowserPolicy> read_policy_file(const fs::path& file) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as present and goes on to
    // the reader instead of yielding the default policy.
    if (!fs::exists(fs::symlink_status(file, error))) return BrowserPolicy{};
    auto bytes = platform::read_regular_file_classified(file, kMaxPolicyFileBytes);
    if (!bytes) {
        if (bytes.error().failure == platform::FileReadFailure::too_large) {
            return make_error(std::string(kInvalidPermissions));
        }
        return make_error(std::string(kPolicyCannotRead));
    }
    auto parsed = decode::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                {.reject_duplicate_keys = true});
    if (!parsed) return make_error(std::string(kPolicyCannotRead));
    auto policy = decode_browser_policy(*parsed);
    if (!policy) return make_error(std::string(kPolicyCannotRead));
    // Normalizing again matters for a file edited by hand: a repeated site there fails the read
    // with the same message as in a save.
    return normalize_browser_policy(std::move(*policy));
}

// The worker's text of the policy last read, kept while a watch on its
// folder (started before that read) tells of no change there: a save, a
// removal, a write through another name of the file or a new mode all show
// at the next call. A read that fails is not kept, and without a watch (no
// folder yet, or inotify's limits reached) every call reads the file.
struct KeptPolicy {
    // Guards the members below. They belong together: text is valid only while watch is set, and
    // only for the path in file.
    std::mutex mutex;
    fs::path file;
    std::optional<platform::FolderWatch> watch;
    std::string text;
};

KeptPolicy& kept_policy() {
    static KeptPolicy kept;
    return kept;
}

}  // namespace

Result<BrowserPolicy> read_browser_policy(const AppHandle& app) {
    auto path = policy_path(app);
    if (!path) return std::move(path).take_error();
    return read_policy_file(*path);
}

Result<std::string> read_browser_policy_text(const AppHandle& app) {
    auto path = policy_path(app);
    if (!path) return std::move(path).take_error();
    const fs::path folder = path->parent_path();
    KeptPolicy& kept = kept_policy();
    std::lock_guard lock(kept.mutex);
    // All four conditions must hold. The path is compared because the data folder is asked for
    // anew at each call, and watches() ties the watch to the folder now at that path.
    if (kept.watch && kept.file == *path && kept.watch->watches(folder) && !kept.watch->changed()) return kept.text;
    // Dropped before anything can fail, so an early return below leaves no old text to be served
    // later.
    kept.watch.reset();
    // Until a policy is first saved there is no folder, so no file and
    // nothing to watch: the default, without trying a watch at every call.
    std::error_code missing;
    if (!fs::is_directory(fs::status(folder, missing))) {
        // Built once and not stored in kept, so the next call looks for the folder again and
        // notices a first save.
        static const std::string default_text = [] {
            std::string text;
            json_write::append(text, browser_policy_json(BrowserPolicy{}));
            return text;
        }();
        return default_text;
    }
    std::optional<platform::FolderWatch> watch;
    if (auto started = platform::FolderWatch::start(folder)) {
        watch = std::move(*started);
        std::error_code error;
        // A file that exists but cannot be watched gives up the whole watch, so its text is not
        // kept. A missing file needs no watch of its own, since its creation shows on the
        // folder's.
        if (fs::exists(fs::symlink_status(*path, error)) && !watch->watch_file(*path)) watch.reset();
    }
    auto policy = read_policy_file(*path);
    if (!policy) return std::move(policy).take_error();
    std::string text;
    json_write::append(text, browser_policy_json(*policy));
    if (watch) {
        kept.watch = std::move(*watch);
        kept.file = *path;
        kept.text = text;
    }
    return text;
}

// Both commands answer the policy as a record: members in the order of the
// file.
Result<ReplyValue> browser_policy_command(const AppHandle& app) {
    auto locked = lock_runtime_slot(kBusy);
    if (!locked) return std::move(locked).take_error();
    auto policy = read_browser_policy(app);
    if (!policy) return std::move(policy).take_error();
    return browser_policy_record(*policy);
}

// Decoding and normalizing come before the lock, so a bad policy is refused without waiting for a
// package action in progress. The lock is then held until the return, covering both the file and
// the handover.
Result<ReplyValue> save_browser_policy_command(const AppHandle& app, const Json& value) {
    auto decoded = decode_browser_policy(value);
    if (!decoded) return std::move(decoded).take_error();
    auto policy = normalize_browser_policy(std::move(*decoded));
    if (!policy) return std::move(policy).take_error();

    auto locked = lock_runtime_slot(kBusy);
    if (!locked) return std::move(locked).take_error();
    auto path = policy_path(app);
    if (!path) return std::move(path).take_error();
    const fs::path folder = path->parent_path();
    if (folder.empty()) return make_error("Invalid policy location.");
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return make_error(std::string(kPolicyCannotSave));
    const std::string text = browser_policy_record(*policy).dump();
    const fs::path temporary = folder / kPolicyTemporary;
    // The full text goes to a temporary file that then replaces the policy, so a failed write
    // leaves the stored policy untouched. The fixed temporary name relies on the slot lock keeping
    // two saves apart.
    if (!files::write_synced_file(temporary, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                  0644) ||
        !files::replace_file(temporary, *path)) {
        return make_error(std::string(kPolicyCannotSave));
    }

    // A running worker takes the new policy now (and closes its pages); one
    // that does not is ended, so no later request runs under the old policy.
    RuntimeSlot& slot = *locked->slot;
    if (slot.runtime) {
        auto handed = send_worker_request(*slot.runtime, "browser.policy", Json::object(), nullptr,
                                          browser_policy_json(*policy));
        // A refused handover does not fail the save, because the file already holds the new
        // policy; the next package call starts a fresh worker.
        if (!handed) stop_ai_runtime(slot);
    }
    // Answers the normalized policy, so the caller sees origins where it may have sent longer
    // addresses.
    return browser_policy_record(*policy);
}

}  // namespace zantro::ai_package
