/*
 * Converts a wallet record to and from its compact JSON text. Writing builds an ordered JSON
 * object and then emits its members one by one in the order of the key table. Reading accepts an
 * object or an array; the array is first turned into an object with the same key table, so both
 * forms share one set of field checks. A change to the record's fields therefore has to reach the
 * table, the object builder and the decoder together.
 */
#include "agent_wallets/agent_wallet_record.h"

#include "common/json_decode.h"

#include <array>

namespace zantro::agent_wallets {
namespace {

using nlohmann::json;

// The keys in the order of the text form.
constexpr std::array<std::string_view, 11> kKeys = {
    "id",     "name",           "provider",        "network", "createdAt",
    "status", "paymentAddress", "ordinalsAddress", "balance", "balanceUpdatedAt",
    "notice",
};

// A template because keys arrive as plain json and values as ordered_json. Invalid UTF-8 is
// written as the replacement character, where the default handler would throw.
template <typename Json>
void append_value(std::string& out, const Json& value) {
    // Non-ASCII is written as UTF-8; only quotes, backslashes and control
    // characters are escaped.
    out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

template <typename T>
json optional_value(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

// Failures are checked once, after all fields have been read, so a partly filled wallet exists for
// a while but is never returned.
Result<AgentWallet> decode_object(const json& value) {
    decode::ObjectReader r(value, "struct AgentWallet");
    AgentWallet wallet;
    wallet.id = r.text("id");
    wallet.name = r.text("name");
    wallet.provider = r.text("provider");
    wallet.network = r.text("network");
    wallet.created_at = r.u64("createdAt");
    wallet.status = r.text("status");
    wallet.payment_address = r.optional_text("paymentAddress");
    wallet.ordinals_address = r.optional_text("ordinalsAddress");
    // A missing balance and a null one both leave the field empty, which keeps a JSON null out of
    // the record.
    if (const json* balance = r.find("balance"); balance && !balance->is_null()) wallet.balance = *balance;
    wallet.balance_updated_at = r.optional_u64("balanceUpdatedAt");
    wallet.notice = r.text("notice");
    if (!r.ok()) return make_error(r.error());
    return wallet;
}

// The array form names each value by its place.
Result<AgentWallet> decode_array(const json& value) {
    // The exact length is required before the loop, as indexing a const array past its end is
    // undefined.
    if (value.size() != kKeys.size()) {
        return make_error("invalid length " + std::to_string(value.size()) +
                          ", expected struct AgentWallet with 11 elements");
    }
    json object = json::object();
    // Place 4, for example, becomes "createdAt".
    for (std::size_t i = 0; i < kKeys.size(); ++i) object[std::string(kKeys[i])] = value[i];
    return decode_object(object);
}

}  // namespace

nlohmann::ordered_json agent_wallet_to_json(const AgentWallet& wallet) {
    using Ordered = nlohmann::ordered_json;
    // Built in the order of the text form, so the reply reads exactly as the
    // record file does; `balance` is a free value and keeps its sorted keys.
    return Ordered{
        {"id", wallet.id},
        {"name", wallet.name},
        {"provider", wallet.provider},
        {"network", wallet.network},
        {"createdAt", wallet.created_at},
        {"status", wallet.status},
        {"paymentAddress", Ordered(optional_value(wallet.payment_address))},
        {"ordinalsAddress", Ordered(optional_value(wallet.ordinals_address))},
        {"balance", wallet.balance ? Ordered(*wallet.balance) : Ordered(nullptr)},
        {"balanceUpdatedAt", Ordered(optional_value(wallet.balance_updated_at))},
        {"notice", wallet.notice},
    };
}

std::string serialize_agent_wallet(const AgentWallet& wallet) {
    const nlohmann::ordered_json members = agent_wallet_to_json(wallet);
    std::string out = "{";
    for (const std::string_view key : kKeys) {
        // The text starts as a lone brace, so a length above 1 means a member has already been
        // written and a comma is due.
        if (out.size() > 1) out += ',';
        append_value(out, json(key));
        out += ':';
        // A key in the table that the object builder lacks makes at() throw; a member the table
        // lacks is silently left out of the text.
        append_value(out, members.at(std::string(key)));
    }
    out += '}';
    return out;
}

Result<AgentWallet> parse_agent_wallet(std::string_view text) {
    auto value = decode::parse(text, {.reject_duplicate_keys = true});
    if (!value) return std::move(value).take_error();
    // Whatever is not an array, even a bare number or string, goes to the object decoder.
    if (value->is_array()) return decode_array(*value);
    return decode_object(*value);
}

}  // namespace zantro::agent_wallets
