/*
 * Drives a wallet CLI through short-lived Node.js children and keeps each wallet's saved record in
 * step with the answers. The create, refresh and backup tasks take the service lock, settle the
 * wallet's folder, and then go through run_wallet_operation, which reads the unlock secret, passes
 * it in a JSON payload and parses the reply. Addresses, balances and recovery phrases each pass a
 * shape test before they are stored or returned. A record turns from "initializing" to "ready"
 * once both addresses have been read and saved, so a refresh can finish a create that stopped
 * midway. Wallets of two other providers go to callbacks kept in a mutex-guarded map.
 */
#include "agent_wallets/xverse_wallet_operations.h"

#include "agent_wallets/agent_wallet_storage.h"
#include "agent_wallets/wallet_child.h"
#include "agent_wallets/wallet_unlock_secret.h"
#include "agent_wallets/xverse_runtime.h"
#include "common/json_write.h"
#include "platform/data_folders.h"
#include "platform/uuid.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace zantro::agent_wallets {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr auto kActionDeadline = 90s;
// The action ends up as a command-line argument of the child, so run_wallet_operation refuses a
// name that is not listed here before it even reads the secret.
constexpr std::array<std::string_view, 5> kActions = {"status", "create", "addresses", "balance", "backup"};
constexpr std::size_t kMaxNameScalars = 80;
// Counted in bytes, whereas the name limit counts scalar values: a name of 80 two-byte letters
// takes 160 bytes and still passes.
constexpr std::size_t kMaxRecoveryPhraseBytes = 512;

// A std::string whose bytes are wiped when it goes (the unlock password and
// the payload that carries it).
struct WipedText {
    std::string text;
    WipedText() = default;
    explicit WipedText(std::string value) : text(std::move(value)) {}
    // Deleting the copies also leaves the type without move operations, so a text stays with one
    // owner and that owner's destructor wipes it.
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    ~WipedText() {
        // A plain memset just before the memory is released may be dropped by the optimizer;
        // sodium_memzero is not.
        if (!text.empty()) sodium_memzero(text.data(), text.size());
    }
};

// Decodes one scalar value of valid UTF-8 at `i` (the text came through the
// JSON decoder, so it is valid); advances `i`.
char32_t next_scalar(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow, and its remaining bits start the
    // value. For C3 A9, extra is 1 and value starts as 3; the loop then gives (3 << 6) | 0x29 =
    // 0xE9. The caller must pass an `i` below text.size().
    int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t value = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    ++i;
    for (; extra > 0 && i < text.size(); --extra, ++i) value = (value << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return value;
}

// Unicode's White_Space property.
bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Tab and line breaks are both white space and control characters, so in a wallet name they are
// trimmed at the ends but refused in the middle.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// One decoded character with its half-open byte range in the source text, so a caller can test
// characters and still cut the original bytes without encoding them again.
struct Scalar {
    char32_t value;
    std::size_t begin;
    std::size_t end;
};

std::vector<Scalar> scalars(std::string_view text) {
    std::vector<Scalar> out;
    // There is no increment here because next_scalar moves `i` past at least the lead byte, which
    // also guarantees that the loop ends.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t begin = i;
        const char32_t c = next_scalar(text, i);
        out.push_back({c, begin, i});
    }
    return out;
}

// Words of a text split on runs of Unicode white space.
std::size_t word_count(std::string_view text) {
    std::size_t words = 0;
    bool in_word = false;
    for (const Scalar& s : scalars(text)) {
        const bool space = is_unicode_space(s.value);
        // A word is counted at its first character, so leading, trailing and repeated spaces add
        // nothing: " a  b " gives 2, and an empty or blank text gives 0.
        if (!space && !in_word) ++words;
        in_word = !space;
    }
    return words;
}

// Accepts 12, 15, 18, 21 and 24, the lengths of BIP-39 mnemonics. The words themselves are not
// looked up.
bool valid_word_count(std::size_t words) { return words >= 12 && words <= 24 && words % 3 == 0; }

bool is_signed_64(const json& value) {
    // The JSON parser stores non-negative integers as unsigned, so those need the upper bound:
    // 9223372036854775807 passes and 9223372036854775808 does not. This test must come first
    // because is_number_integer is also true for unsigned values. Fractions such as 1.0 fail both.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max();
    return value.is_number_integer();
}

// The balance object of a "balance" answer: native then taproot, confirmed
// then unconfirmed, each an integer of the signed 64-bit range; any other
// member of the answer is left out.
Result<json> read_balance(const json& answer) {
    json balance = json::object();
    for (const char* address : {"native", "taproot"}) {
        json amounts = json::object();
        for (const char* kind : {"confirmed", "unconfirmed"}) {
            const json* value = nullptr;
            if (answer.is_object()) {
                auto outer = answer.find(address);
                if (outer != answer.end() && outer->is_object()) {
                    auto inner = outer->find(kind);
                    if (inner != outer->end()) value = &*inner;
                }
            }
            // A missing member, a wrong type and an out-of-range number all end the same way, and
            // one bad amount rejects the whole balance, so a partly filled object is never
            // returned.
            if (!value || !is_signed_64(*value)) return make_error("Invalid wallet balance response.");
            amounts[kind] = *value;
        }
        balance[address] = std::move(amounts);
    }
    return balance;
}

// Guards the map below; both the registration and the lookup hold it.
std::mutex g_refresh_mutex;
std::map<std::string, ProviderBalanceRefresh, std::less<>>& provider_refreshes() {
    // Built on first use, so a registration made from another source file does not depend on the
    // order in which statics are initialized. The transparent std::less<> lets find take a
    // string_view without building a string.
    static std::map<std::string, ProviderBalanceRefresh, std::less<>> refreshes;
    return refreshes;
}

// Returns a copy, so the callback runs after the mutex is released. An unknown provider yields an
// empty function, which the caller must test before calling it.
ProviderBalanceRefresh provider_refresh_for(std::string_view provider) {
    std::lock_guard lock(g_refresh_mutex);
    auto& refreshes = provider_refreshes();
    auto found = refreshes.find(provider);
    return found == refreshes.end() ? ProviderBalanceRefresh{} : found->second;
}

struct OpenWallet {
    fs::path storage;
    fs::path dir;
    AgentWallet record;
};

// Takes no lock itself. Refresh and backup already hold the service lock when they call this, so
// no other task under that lock can change the record between this read and a later write.
Result<OpenWallet> open_wallet(const AppHandle& app, std::string_view id) {
    auto storage = resolve_agent_wallet_storage(app);
    if (!storage) return std::move(storage).take_error();
    auto dir = agent_wallet_dir(*storage, id);
    if (!dir) return std::move(dir).take_error();
    auto record = read_agent_wallet_record(*dir);
    if (!record) return std::move(record).take_error();
    return OpenWallet{std::move(*storage), std::move(*dir), std::move(*record)};
}

}  // namespace

bool has_unicode_space(std::string_view text) {
    // next_scalar does no validation, hence the pass through valid_utf8 first. The scalars are
    // taken from a temporary string, but they hold only numbers and offsets, so nothing refers to
    // it afterwards.
    return std::ranges::any_of(scalars(json_write::valid_utf8(std::string(text))),
                               [](const Scalar& s) { return is_unicode_space(s.value); });
}

void set_provider_balance_refresh(std::string provider, ProviderBalanceRefresh refresh) {
    std::lock_guard lock(g_refresh_mutex);
    // A second registration for the same provider replaces the first. The key must equal the
    // provider text in the wallet record, since refresh_agent_wallet looks it up by that.
    provider_refreshes()[std::move(provider)] = std::move(refresh);
}

Result<json> run_wallet_operation(const fs::path& storage, const fs::path& wallet_dir, std::string_view action,
                                  const OperationClock& clock) {
    if (std::ranges::find(kActions, action) == kActions.end()) return make_error("Unsupported wallet operation.");
    auto secret = read_wallet_unlock_secret(wallet_dir);
    if (!secret) return std::move(secret).take_error();
    WipedText password(std::move(*secret));
    WipedText payload;
    // dump() throws when a string is not valid UTF-8, which a path or secret could cause; the
    // catch turns that into an ordinary error result.
    try {
        json request = json::object();
        request["home"] = (wallet_dir / platform::kAgentWalletVaultFolder).string();
        request["password"] = password.text;
        payload.text = request.dump();
        // The object's copy of the password goes with it; wipe it first.
        std::string& kept = request["password"].get_ref<std::string&>();
        sodium_memzero(kept.data(), kept.size());
    } catch (const json::exception&) {
        return make_error("Cannot prepare wallet operation.");
    }
    auto node = find_node();
    if (!node) return std::move(node).take_error();
    // Command-line arguments can often be listed by other processes, so they carry just the script
    // paths and the action, while the password travels in the payload.
    auto ran = run_wallet_child({
        .program = *node,
        .arguments = {(storage / platform::kXverseRunnerScript).string(), (storage / kXverseCliPath).string(),
                      std::string(action)},
        .working_folder = storage,
        .payload = payload.text,
        .deadline = kActionDeadline,
        .clock = clock,
    });
    if (!ran) return make_error("Xverse " + std::string(action) + ": " + ran.error());
    // Parsing copies the strings into `answer`, so the raw output can be wiped straight
    // afterwards, but not before. With exceptions off, bad JSON comes back as a discarded value.
    // Valid JSON of another kind, such as a bare number, passes, which is why the callers test
    // is_object themselves.
    json answer = json::parse(*ran, nullptr, /*allow_exceptions=*/false);
    // A backup answer holds the recovery phrase.
    sodium_memzero(ran->data(), ran->size());
    if (answer.is_discarded()) {
        return make_error("Wallet support returned an unexpected response. Stored vault data was kept.");
    }
    return answer;
}

Result<std::string> read_wallet_address_field(const json& answer, std::string_view member, std::string_view prefix) {
    if (!answer.is_object()) return make_error("Wallet address is unavailable.");
    auto found = answer.find(member);
    if (found == answer.end() || !found->is_string()) return make_error("Wallet address is unavailable.");
    const std::string& address = found->get_ref<const std::string&>();
    // This is a test of shape: 90 is the longest a bech32 string may be, and upper case is refused
    // even though the encoding permits it. The checksum is not computed here.
    const bool shaped = address.size() >= 4 && address.size() <= 90 && address.starts_with(prefix) &&
                        std::ranges::all_of(address, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
    if (!shaped) return make_error("Invalid wallet address response.");
    return address;
}

Status read_wallet_addresses(const fs::path& storage, const fs::path& wallet_dir, AgentWallet& wallet,
                             const OperationClock& clock) {
    auto answer = run_wallet_operation(storage, wallet_dir, "addresses", clock);
    if (!answer) return std::move(answer).take_error();
    auto payment = read_wallet_address_field(*answer, "native", "bc1q");
    if (!payment) return std::move(payment).take_error();
    auto ordinals = read_wallet_address_field(*answer, "taproot", "bc1p");
    if (!ordinals) return std::move(ordinals).take_error();
    // The changes are made on a copy and reach the caller's record only after the save succeeds. A
    // failed read or write therefore leaves `wallet` with its old status, addresses and notice.
    AgentWallet ready = wallet;
    ready.payment_address = std::move(*payment);
    ready.ordinals_address = std::move(*ordinals);
    ready.status = "ready";
    ready.notice = std::string(kNoticeReady);
    if (Status saved = write_agent_wallet_record(wallet_dir, ready); !saved) return saved;
    wallet = std::move(ready);
    return {};
}

Result<std::string> checked_wallet_name(std::string_view name) {
    // Trimming works on scalar indexes and the cut on byte offsets. For two spaces, "Ab" and a tab
    // there are 5 scalars, first becomes 2 and last becomes 4, and the result is the two bytes
    // from offset 2.
    const std::vector<Scalar> all = scalars(name);
    std::size_t first = 0;
    std::size_t last = all.size();
    while (first < last && is_unicode_space(all[first].value)) ++first;
    while (last > first && is_unicode_space(all[last - 1].value)) --last;
    const auto refused = [] { return make_error("Enter a wallet name of at most 80 characters."); };
    // The length is measured after trimming, so surrounding spaces do not count towards the 80. An
    // empty or blank name leaves first equal to last.
    if (first == last || last - first > kMaxNameScalars) return refused();
    for (std::size_t i = first; i < last; ++i) {
        if (is_control(all[i].value)) return refused();
    }
    return std::string(name.substr(all[first].begin, all[last - 1].end - all[first].begin));
}

Result<AgentWallet> create_agent_wallet(const AppHandle& app, std::string_view name, const OperationClock& clock) {
    auto lock = wallet_service_lock();
    if (!lock) return std::move(lock).take_error();
    // The name is checked before the runtime is prepared or a folder made, so a refused name
    // leaves nothing behind.
    auto checked = checked_wallet_name(name);
    if (!checked) return std::move(checked).take_error();
    auto storage = resolve_agent_wallet_storage(app);
    if (!storage) return std::move(storage).take_error();
    auto node = prepare_xverse_runtime(*storage, clock);
    if (!node) return std::move(node).take_error();

    AgentWallet wallet{
        .id = platform::new_uuid_v4(),
        .name = std::move(*checked),
        .provider = "xverse",
        .network = "bitcoin-mainnet",
        .created_at = current_time_seconds(),
        .status = "initializing",
        .notice = std::string(kNoticeSetupIncomplete),
    };
    const fs::path dir = *storage / wallet.id;
    std::error_code ec;
    // create_directory returns false without an error when the folder already exists, so testing
    // both refuses to set up a wallet inside an existing one.
    if (!fs::create_directory(dir, ec) || ec) return make_error("Cannot create wallet directory.");
    // Replaces the default mode with owner-only access on POSIX systems, and does so before the
    // secret is written into the folder.
    fs::permissions(dir, fs::perms::owner_all, ec);
    {
        // The scope ends the password's life before the child starts; run_wallet_operation reads
        // it again from where it was stored.
        WipedText password(make_unlock_password());
        if (Status stored = store_wallet_unlock_secret(dir, password.text); !stored) return std::move(stored).take_error();
    }
    // Saved before the CLI runs, and after the secret. If a later step fails, the folder already
    // holds both the secret and an "initializing" record, which is what refresh_agent_wallet needs
    // to carry on.
    if (Status saved = write_agent_wallet_record(dir, wallet); !saved) return std::move(saved).take_error();
    auto created = run_wallet_operation(*storage, dir, "create", clock);
    if (!created) return std::move(created).take_error();
    if (Status ready = read_wallet_addresses(*storage, dir, wallet, clock); !ready) return std::move(ready).take_error();
    return wallet;
}

Result<AgentWallet> refresh_agent_wallet(const AppHandle& app, std::string_view id, const OperationClock& clock) {
    auto lock = wallet_service_lock();
    if (!lock) return std::move(lock).take_error();
    auto opened = open_wallet(app, id);
    if (!opened) return std::move(opened).take_error();
    // These names refer to the parts of `opened`, so changes to `wallet` below are made in place
    // and `opened` must stay alive.
    auto& [storage, dir, wallet] = *opened;

    if (wallet.provider == "metamask" || wallet.provider == "phantom") {
        // Those runtimes register their own refresh; without it there is
        // nothing that may touch such a wallet.
        const ProviderBalanceRefresh refresh = provider_refresh_for(wallet.provider);
        if (!refresh) return make_error(std::string(kWalletServiceUnavailable));
        // The callback saves the record itself, so this returns at once and skips the write at the
        // end.
        return refresh(storage, dir, std::move(wallet));
    }

    auto node = prepare_xverse_runtime(storage, clock);
    if (!node) return std::move(node).take_error();
    // Finishes an interrupted setup. A ready wallet skips this block and runs just the balance
    // action.
    if (wallet.status != "ready") {
        auto status = run_wallet_operation(storage, dir, "status", clock);
        if (!status) return std::move(status).take_error();
        // Only an explicit false leads to a create. An answer without the member is taken as an
        // existing vault and goes straight on to the addresses.
        const bool missing = status->is_object() && status->contains("exists") && (*status)["exists"] == false;
        if (missing) {
            auto created = run_wallet_operation(storage, dir, "create", clock);
            if (!created) return std::move(created).take_error();
        }
        if (Status ready = read_wallet_addresses(storage, dir, wallet, clock); !ready) return std::move(ready).take_error();
    }

    auto answer = run_wallet_operation(storage, dir, "balance", clock);
    // A failed action still counts as a successful refresh, with the old amounts and the cached
    // notice. An answer of the wrong shape is an error instead, and the balance and its time stay
    // unchanged.
    if (answer) {
        auto balance = read_balance(*answer);
        if (!balance) return std::move(balance).take_error();
        wallet.balance = std::move(*balance);
        wallet.balance_updated_at = current_time_seconds();
        wallet.notice = std::string(kNoticeBalanceUpdated);
    } else {
        // The action's own text is not shown: the cached amounts stay.
        wallet.notice = std::string(kNoticeBalanceCached);
    }
    if (Status saved = write_agent_wallet_record(dir, wallet); !saved) return std::move(saved).take_error();
    return wallet;
}

Result<std::string> backup_agent_wallet(const AppHandle& app, std::string_view id, const OperationClock& clock) {
    auto lock = wallet_service_lock();
    if (!lock) return std::move(lock).take_error();
    auto opened = open_wallet(app, id);
    if (!opened) return std::move(opened).take_error();
    if (opened->record.provider != "xverse") return make_error("Recovery for this wallet is managed by its provider.");
    auto answer = run_wallet_operation(opened->storage, opened->dir, "backup", clock);
    if (!answer) return std::move(answer).take_error();
    const json* mnemonic = nullptr;
    if (answer->is_object()) {
        auto found = answer->find("mnemonic");
        if (found != answer->end() && found->is_string()) mnemonic = &*found;
    }
    if (!mnemonic) return make_error("Recovery phrase unavailable.");
    std::string phrase = mnemonic->get<std::string>();
    // The phrase now exists twice, so the copy inside the JSON answer is wiped as soon as the
    // separate string has been made.
    std::string& held = answer->at("mnemonic").get_ref<std::string&>();
    sodium_memzero(held.data(), held.size());
    // The byte limit is tested first, so an oversized text is never split into words. A phrase
    // that fails either test is wiped before the error is returned.
    if (phrase.size() > kMaxRecoveryPhraseBytes || !valid_word_count(word_count(phrase))) {
        sodium_memzero(phrase.data(), phrase.size());
        return make_error("Invalid recovery phrase response.");
    }
    return phrase;
}

}  // namespace zantro::agent_wallets
