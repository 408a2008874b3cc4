/*
 * Runs one operation of an agent wallet by handing a JSON request to a Node.js script and
 * returning the JSON it prints. The checks run from cheap to costly: lock, operation name, storage
 * folder, wallet record, runtime, script file. The unlock password is read only once all of these
 * have passed, so an early refusal never brings it into memory. From then on, each path that
 * reaches the child wipes the password, its copy in the request object and the serialized request.
 */
#include "agent_wallets/agent_inscribe_signer.h"

#include "agent_wallets/agent_wallet_storage.h"
#include "agent_wallets/wallet_child.h"
#include "agent_wallets/wallet_unlock_secret.h"
#include "agent_wallets/xverse_runtime.h"
#include "common/atomic_file.h"
#include "common/endpoints.h"
#include "platform/data_folders.h"

#include <sodium.h>

// Must end in a NUL byte, because the script text is copied from it as a C string.
extern "C" const char zantro_agent_inscribe_runner[];

namespace zantro::agent_wallets {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr auto kSignerDeadline = 180s;
// The script's request has fixed members, so the explorer's address travels
// in the script text: this quoted placeholder is replaced by a JSON string.
constexpr std::string_view kExplorerPlaceholder = "\"@@ZANTRO_BITCOIN_EXPLORER@@\"";

json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// A request that is not an object and an object without the key both give null, so the script's
// request still carries the member.
json member_or_null(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? json(nullptr) : *found;
}

}  // namespace

std::string agent_inscribe_runner_script(std::string_view explorer_base) {
    std::string script = zantro_agent_inscribe_runner;
    while (explorer_base.ends_with('/')) explorer_base.remove_suffix(1);
    const auto at = script.find(kExplorerPlaceholder);
    if (at != std::string::npos) script.replace(at, kExplorerPlaceholder.size(), json(std::string(explorer_base)).dump());
    return script;
}

Result<json> sign_with_agent_wallet(const AppHandle& app, std::string_view wallet_id, std::string_view operation,
                                    const std::optional<json>& request, const platform::ChildClock& clock) {
    auto lock = wallet_service_lock();
    if (!lock) return std::move(lock).take_error();
    if (operation != "sign" && operation != "connect") return make_error("Unsupported inscription wallet operation.");
    auto storage = resolve_agent_wallet_storage(app);
    if (!storage) return std::move(storage).take_error();
    auto dir = agent_wallet_dir(*storage, wallet_id);
    if (!dir) return std::move(dir).take_error();
    auto wallet = read_agent_wallet_record(*dir);
    if (!wallet) return std::move(wallet).take_error();
    if (wallet->provider != "xverse" || wallet->network != "bitcoin-mainnet" || wallet->status != "ready") {
        return make_error("Select a ready Xverse AI Wallet on Bitcoin mainnet.");
    }
    auto node = prepare_xverse_runtime(*storage, clock);
    if (!node) return std::move(node).take_error();

    auto explorer = endpoints::base_url(endpoints::kBitcoinExplorer);
    const fs::path script = *storage / kAgentInscribeRunnerScript;
    // The explorer test must come first, since the second operand dereferences it.
    if (!explorer ||
        !files::write_file_atomically(script, agent_inscribe_runner_script(*explorer), {.mode = 0644})) {
        return make_error("Cannot prepare AI Wallet inscription signer.");
    }

    auto password = read_wallet_unlock_secret(*dir);
    if (!password) return std::move(password).take_error();
    std::string payload;
    try {
        json body = json::object();
        body["action"] = std::string(operation);
        if (request) {
            body["build"] = member_or_null(*request, "build");
            body["maxTotalSats"] = member_or_null(*request, "maxTotalSats");
        }
        body["expected"] = {{"paymentAddress", optional_text(wallet->payment_address)},
                            {"ordinalsAddress", optional_text(wallet->ordinals_address)}};
        body["home"] = (*dir / platform::kAgentWalletVaultFolder).string();
        body["password"] = *password;
        // dump() copies the password into the payload, after which the copy inside the object is
        // overwritten in place through a reference. It throws when a string is not valid UTF-8,
        // which can come from the caller's request; the handler then wipes the password itself, as
        // the wipe below it is skipped.
        payload = body.dump();
        std::string& held = body["password"].get_ref<std::string&>();
        sodium_memzero(held.data(), held.size());
    } catch (const json::exception&) {
        sodium_memzero(password->data(), password->size());
        return make_error("Invalid inscription signing request.");
    }
    sodium_memzero(password->data(), password->size());

    auto ran = run_wallet_child({
        .program = *node,
        .arguments = {script.string(), (*storage / kXverseCliPath).string()},
        .working_folder = *storage,
        .payload = payload,
        .deadline = kSignerDeadline,
        .clock = clock,
    });
    // Wiped before the outcome is looked at, so a failed run clears the payload as well.
    sodium_memzero(payload.data(), payload.size());
    if (!ran) return make_error(std::string(kAgentInscriptionFailed));
    // With exceptions off, malformed output yields a discarded value instead of a throw. Any valid
    // JSON passes, not just an object.
    json answer = json::parse(*ran, nullptr, /*allow_exceptions=*/false);
    if (answer.is_discarded()) return make_error("Invalid AI Wallet inscription response.");
    return answer;
}

}  // namespace zantro::agent_wallets
