/*
 * Keeps a prepared inscription transaction on disk between building and signing, so that the AI
 * Wallet signs what was recorded and not what a request supplies. Preparing compares the service's
 * reply with the wallet's own payment details and writes the record. Signing finds that record by
 * job ID, checks wallet and spending limit, and adds the signed result to it. Preparation
 * therefore has to come first, and a repeated signing request is answered from the record. Both
 * operations share one lock, so no two of them interleave their reads and writes of a record.
 */
#include "inscribe/agent_inscribe_jobs.h"

#include "agent_wallets/agent_inscribe_signer.h"
#include "common/atomic_file.h"
#include "common/poisonable_mutex.h"
#include "files_box/files_box_paths.h"
#include "platform/data_folders.h"
#include "platform/uuid.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace zantro::inscribe {
namespace {

// Up to this value a double, and so a JavaScript number, holds every integer exactly.
constexpr std::uint64_t kMaxSafeInteger = 9'007'199'254'740'991ULL;

constexpr std::string_view kInvalidJobId = "Invalid inscription job ID.";
constexpr std::string_view kStorageUnavailable = "Zantro storage unavailable.";
constexpr std::string_view kCannotCreateFolder = "Cannot create inscription recovery storage.";
constexpr std::string_view kInvalidFolder = "Invalid inscription recovery directory.";
constexpr std::string_view kPrepareFirst = "Prepare this AI Wallet inscription before signing.";
constexpr std::string_view kInvalidRecord = "Invalid inscription recovery record.";
constexpr std::string_view kCannotRead = "Cannot read inscription recovery record.";
constexpr std::string_view kCannotSave = "Cannot save inscription recovery record.";
constexpr std::string_view kCannotInstall = "Cannot install inscription recovery record.";
constexpr std::string_view kMissingJobId = "Missing inscription job ID.";
constexpr std::string_view kWrongWallet = "The prepared job does not match the selected AI Wallet.";
constexpr std::string_view kDifferentBuild =
    "This inscription already has a different prepared transaction. Resume the original job.";
constexpr std::string_view kSelectWallet = "Select an AI Wallet.";
constexpr std::string_view kUnsupportedRequest = "Unsupported AI Wallet inscription request.";
constexpr std::string_view kInvalidConnect = "Invalid AI Wallet connection request.";
// Given for any request that does not have exactly four members, whether or not a PSBT is among
// them.
constexpr std::string_view kSuppliedPsbt = "Sign using the prepared inscription job, not a supplied PSBT.";
constexpr std::string_view kMissingJob = "Missing prepared inscription job.";
constexpr std::string_view kInvalidLimit = "Invalid inscription spending limit.";
constexpr std::string_view kInvalidCost = "Invalid prepared inscription cost.";
// One sentence covers both a limit below the cost and a different wallet.
constexpr std::string_view kLimitMismatch = "AI Wallet or spending limit does not match the prepared inscription.";
constexpr std::string_view kNoSignedPsbt = "The AI Wallet returned no signed PSBT.";

Error fail(std::string_view text) { return make_error(std::string(text)); }

// One AI Wallet inscription operation at a time, across all jobs.
PoisonableMutex& job_lock() {
    // Built on first use and shared by every caller from then on.
    static PoisonableMutex lock("Inscription service unavailable.");
    return lock;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A member, or null when the value is no object or lacks it.
nlohmann::json member(const nlohmann::json& value, std::string_view key) {
    // A missing member and an explicit null look the same, so callers test the type of what they
    // get. This also makes nested calls simple: looking up "totalSats" in a missing "build" just
    // gives null.
    if (!value.is_object()) return nullptr;
    const auto found = value.find(key);
    return found == value.end() ? nlohmann::json(nullptr) : *found;
}

// A non-negative JSON integer up to 2^53 - 1 (never a float, even 1000.0).
bool is_safe_count(const nlohmann::json& value) {
    // Parsed non-negative integers are stored as unsigned and end here. The signed branch handles
    // negatives and values built from signed integers in code; its zero test comes first, so -1 is
    // refused before it could wrap to a huge unsigned number.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= kMaxSafeInteger;
    if (value.is_number_integer()) return value.get<std::int64_t>() >= 0 && value.get<std::uint64_t>() <= kMaxSafeInteger;
    return false;
}

// Lowers only A to F, which is enough because its input has already passed the hex check.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

// The ID becomes a file name, so its form is checked before any path is built: 32 hex digits leave
// no room for a separator or a dot. Lowering it makes both spellings of an ID reach the same
// record.
Result<std::filesystem::path> inscription_job_record_path(const AppHandle& app, std::string_view inscribe_id) {
    if (inscribe_id.size() != 32 || !std::all_of(inscribe_id.begin(), inscribe_id.end(), is_hex)) {
        return fail(kInvalidJobId);
    }
    // A folder function set on the app handle takes precedence over the platform's folder.
    auto data = app.app_data_folder ? app.app_data_folder() : platform::app_data_folder();
    if (!data) return fail(kStorageUnavailable);
    const std::filesystem::path folder = *data / platform::kAgentInscribeJobsFolder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(kCannotCreateFolder);
    // Creating the folders reports no error when they already exist, so what stands at the path is
    // checked separately.
    auto metadata = files_box::checked_metadata(folder);
    if (!metadata || !metadata->is_folder()) return fail(kInvalidFolder);
    return folder / (lower(inscribe_id) + ".json");
}

// The size is tested twice: from the metadata before opening, and again on the bytes read, because
// the file may grow in between. Asking for 4,000,001 bytes is what makes an oversized file
// visible.
Result<nlohmann::json> read_inscription_job(const std::filesystem::path& path) {
    auto metadata = files_box::checked_metadata(path);
    // A missing record ends here too, which is why the message asks for preparation.
    if (!metadata || !metadata->is_file()) return fail(kPrepareFirst);
    if (metadata->size > kMaxJobRecordBytes) return fail(kInvalidRecord);
    // Opened without following links and matched to the checked entry.
    auto file = files_box::reopen_checked(path, *metadata, O_RDONLY);
    if (!file) return fail(kCannotRead);
    auto text = files_box::read_up_to(file->get(), kMaxJobRecordBytes + 1);
    if (!text) return fail(kCannotRead);
    if (text->size() > kMaxJobRecordBytes) return fail(kInvalidRecord);
    // With exceptions turned off, bad JSON comes back as a discarded value.
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded()) return fail(kInvalidRecord);
    return parsed;
}

// The old record stays in place until the complete new text has been written beside it, so a
// failure on the way leaves the earlier state readable. Both failure paths remove the temporary
// file.
Status save_inscription_job(const std::filesystem::path& path, const nlohmann::json& record) {
    std::filesystem::path temporary = path;
    temporary.replace_extension(platform::new_uuid_v4() + ".tmp");
    std::string text;
    // dump() throws when a string holds invalid UTF-8; this happens before any file is created.
    try {
        text = record.dump();
    } catch (const nlohmann::json::exception&) {
        return fail(kInvalidRecord);
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (!files::write_synced_file(temporary, {bytes, text.size()}, 0600, files::ExistingFile::refuse)) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return fail(kCannotSave);
    }
    if (!files::replace_file(temporary, path)) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return fail(kCannotInstall);
    }
    return {};
}

// Can be repeated safely for the same job: an equal build succeeds without writing, so a signature
// already stored in the record is kept.
Status prepare_agent_inscription(const AppHandle& app, const std::string& wallet_id,
                                 const nlohmann::json& request_body, const nlohmann::json& reply) {
    auto guard = job_lock().lock();
    if (!guard) return std::move(guard).take_error();

    const nlohmann::json inscribe_id = member(request_body, "inscribeId");
    if (!inscribe_id.is_string()) return fail(kMissingJobId);
    // Connecting yields the wallet's own payment address and public key, against which the request
    // and reply are compared.
    auto account = agent_wallets::sign_with_agent_wallet(app, wallet_id, "connect");
    if (!account) return std::move(account).take_error();

    // Request, reply and wallet have to agree on the payment address, and request and wallet also
    // on the public key. The reply must carry a PSBT and the same job ID, so a build cannot be
    // filed under another job.
    const bool belongs = member(request_body, "paymentAddress") == member(*account, "paymentAddress") &&
                         member(request_body, "paymentPublicKey") == member(*account, "paymentPublicKey") &&
                         member(reply, "paymentAddress") == member(*account, "paymentAddress") &&
                         member(reply, "psbt").is_string() && member(reply, "inscribeId") == inscribe_id;
    if (!belongs) return fail(kWrongWallet);

    auto path = inscription_job_record_path(app, inscribe_id.get<std::string>());
    if (!path) return std::move(path).take_error();
    const nlohmann::json record{{"walletId", wallet_id}, {"inscribeId", inscribe_id}, {"build", reply}};

    // An existing record is compared, not overwritten, since it may belong to a transaction that
    // was already signed.
    struct stat found {};
    if (::stat(path->c_str(), &found) != 0) return save_inscription_job(*path, record);
    auto existing = read_inscription_job(*path);
    if (!existing) return std::move(existing).take_error();
    // Only wallet and build are compared, so an added "signedPsbt" does not make the record count
    // as different.
    if (member(*existing, "walletId") == wallet_id && member(*existing, "build") == reply) return {};
    return fail(kDifferentBuild);
}

// Checks go from the request's shape to the stored record, and the wallet is asked to sign only
// after all of them pass.
Result<nlohmann::json> sign_agent_inscription(const AppHandle& app, const nlohmann::json& request) {
    auto guard = job_lock().lock();
    if (!guard) return std::move(guard).take_error();

    const nlohmann::json wallet = member(request, "walletId");
    if (!wallet.is_string()) return fail(kSelectWallet);
    const std::string wallet_id = wallet.get<std::string>();
    const nlohmann::json action = member(request, "action");

    if (action == "agent-connect") {
        // Two members means action and walletId and nothing else.
        if (request.size() != 2) return fail(kInvalidConnect);
        return agent_wallets::sign_with_agent_wallet(app, wallet_id, "connect");
    }
    if (action != "agent-sign") return fail(kUnsupportedRequest);

    // Exactly action, walletId, inscribeId and maxTotalSats: a request that
    // brings its own PSBT (or anything else) is refused whatever it holds.
    if (request.size() != 4) return fail(kSuppliedPsbt);
    // Four members in total and four names that each have to be present leave no place for an
    // unexpected one.
    const nlohmann::json inscribe_id = member(request, "inscribeId");
    if (!inscribe_id.is_string()) return fail(kMissingJob);
    const nlohmann::json limit = member(request, "maxTotalSats");
    if (!is_safe_count(limit)) return fail(kInvalidLimit);

    auto path = inscription_job_record_path(app, inscribe_id.get<std::string>());
    if (!path) return std::move(path).take_error();
    auto record = read_inscription_job(*path);
    if (!record) return std::move(record).take_error();

    const nlohmann::json total = member(member(*record, "build"), "totalSats");
    if (!is_safe_count(total)) return fail(kInvalidCost);
    // Both numbers have passed is_safe_count, so reading them as unsigned is exact. With a
    // recorded total of 12,500, a limit of 12,500 passes and 12,000 is refused.
    if (limit.get<std::uint64_t>() < total.get<std::uint64_t>() || member(*record, "walletId") != wallet) {
        return fail(kLimitMismatch);
    }
    // Looked up after the wallet and limit checks, so a stored signature is handed out under the
    // same conditions as a new one.
    const nlohmann::json stored = member(*record, "signedPsbt");
    if (stored.is_string()) return nlohmann::json{{"signedPsbt", stored}};

    // The record must be writable before the wallet signs, so a signature is
    // never made that cannot be kept.
    if (auto saved = save_inscription_job(*path, *record); !saved) return std::move(saved).take_error();
    // The build comes from the record, and the limit is passed along to the signer.
    auto signed_result = agent_wallets::sign_with_agent_wallet(
        app, wallet_id, "sign", nlohmann::json{{"build", (*record)["build"]}, {"maxTotalSats", limit}});
    if (!signed_result) return std::move(signed_result).take_error();
    const nlohmann::json signed_psbt = member(*signed_result, "signedPsbt");
    // An empty string must not be stored: it would count as a signature on the next request and be
    // returned from then on.
    if (!signed_psbt.is_string() || signed_psbt.get_ref<const std::string&>().empty()) return fail(kNoSignedPsbt);
    (*record)["signedPsbt"] = signed_psbt;
    // Saved before it is returned; if saving fails, the caller gets the error and not the
    // signature.
    if (auto saved = save_inscription_job(*path, *record); !saved) return std::move(saved).take_error();
    return signed_result;
}

}  // namespace zantro::inscribe
