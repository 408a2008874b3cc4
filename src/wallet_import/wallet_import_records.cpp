/*
 * Decides whether a JSON record has the shape that its schema demands, and rebuilds two kinds of
 * record as fresh payloads. The checks read fields through member, which turns an absent key or a
 * non-object record into a shared null, so a wrong shape fails a comparison instead of throwing.
 * Addresses are judged by length, prefix and alphabet, not by checksum. The payload builders test
 * nothing themselves, so the matching check has to pass before they are called.
 */
#include "wallet_import/wallet_import_records.h"

#include <algorithm>

namespace zantro::wallet_import {
namespace {

using nlohmann::json;

constexpr std::string_view kBase58Alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
// Upper case only, without I, L, O and U.
constexpr std::string_view kC32Alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// An empty text passes, because all_of over no characters is true. Callers refuse it through their
// own length limits.
bool all_in(std::string_view text, std::string_view alphabet) {
    return std::all_of(text.begin(), text.end(), [&](char c) { return alphabet.find(c) != std::string_view::npos; });
}

// The member's value, or null when the record is not an object or lacks it.
const json& member(const json& record, std::string_view key) {
    // Static because the function returns a reference, which must not point to a local. Other
    // results point into record and live only as long as it does.
    static const json kMissing;
    if (!record.is_object()) return kMissing;
    auto found = record.find(key);
    // Both arms are const json lvalues, so the expression yields a reference and not a temporary
    // copy.
    return found == record.end() ? kMissing : *found;
}

// The type test has to come first, since get_ref throws when the value is not a string.
bool is_text(const json& value, std::string_view expected) {
    return value.is_string() && value.get_ref<const std::string&>() == expected;
}

// The view borrows the string inside value. A non-string and an empty string give the same result,
// so a caller that must tell them apart tests is_string itself.
std::string_view text_or_empty(const json& value) {
    return value.is_string() ? std::string_view(value.get_ref<const std::string&>()) : std::string_view();
}

// Written without sign, fraction or exponent and within 64 bits: the parser
// keeps exactly those as unsigned integers.
bool is_non_negative_integer(const json& value) { return value.is_number_unsigned(); }

// The number 1 passes, while 1.0 and "1" fail, as the parser stores neither as an unsigned
// integer.
bool is_version_one(const json& record) {
    const json& version = member(record, "version");
    return version.is_number_unsigned() && version.get<std::uint64_t>() == 1;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_evm_address(const json& value) {
    const std::string_view text = text_or_empty(value);
    // 42 characters are "0x" and 40 hex digits. The size test also guards the begin() + 2 below.
    // Upper, lower and mixed case all pass.
    if (!value.is_string() || text.size() != 42 || !text.starts_with("0x")) return false;
    return std::all_of(text.begin() + 2, text.end(), is_hex_digit);
}

}  // namespace

std::string_view evm_blockchain_for(std::uint64_t chain_id) {
    if (chain_id == 56) return "bsc";
    if (chain_id == 2020) return "ronin";
    return "ethereum";
}

bool is_c32_address_text(std::string_view text) {
    return text.size() >= 20 && text.size() <= 39 && all_in(text, kC32Alphabet);
}

bool is_tron_address(std::string_view text) {
    // The length test comes first, so front is not called on an empty text.
    return text.size() == 34 && text.front() == 'T' && all_in(text, kBase58Alphabet);
}

bool is_bitcoin_mainnet_address_text(std::string_view text) {
    // front needs at least one character, so the empty text is refused before it is called.
    if (text.empty()) return false;
    if (text.front() == '1' || text.front() == '3') {
        return text.size() >= 26 && text.size() <= 35 && all_in(text, kBase58Alphabet);
    }
    if (text.starts_with("bc1")) {
        // Accepts every lower-case letter and digit, which is wider than the bech32 alphabet. An
        // upper-case address does not get here, because it fails the prefix test.
        return text.size() >= 14 && text.size() <= 90 && std::all_of(text.begin(), text.end(), [](char c) {
                   return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
               });
    }
    return false;
}

// The inscriptions array may be empty, and its entries are not examined here.
bool check_xverse_import(const json& record) {
    return is_text(member(record, "schema"), kXverseSchema) && is_version_one(record) &&
           is_text(member(record, "blockchain"), "bitcoin") && member(record, "inscriptions").is_array();
}

bool check_stacks_import(const json& record) {
    if (!is_text(member(record, "schema"), kStacksSchema) || !is_version_one(record) ||
        !is_text(member(record, "blockchain"), "stacks")) {
        return false;
    }
    const json& address = member(record, "walletAddress");
    const std::string_view text = text_or_empty(address);
    // The limits of 20 to 39 apply to the part after "SP", so the whole address has 22 to 41
    // characters. substr runs only once the prefix is known to exist; on a shorter text it could
    // throw.
    return address.is_string() && text.starts_with("SP") && is_c32_address_text(text.substr(2));
}

// The caller states the expected schema, blockchain and chain, so a well-formed record for another
// chain still fails: with chain_id 56, a record whose chainId is 137 is refused. The integer test
// on chain must stay ahead of get, which throws on the null that member returns for a missing key.
bool check_evm_wallet_export(const json& record, std::string_view schema, std::string_view blockchain,
                             std::uint64_t chain_id) {
    const json& chain = member(record, "chainId");
    return is_text(member(record, "schema"), schema) && is_version_one(record) &&
           is_text(member(record, "blockchain"), blockchain) && is_evm_address(member(record, "walletAddress")) &&
           is_non_negative_integer(chain) && chain.get<std::uint64_t>() == chain_id &&
           is_non_negative_integer(member(record, "exportedAt"));
}

bool check_solana_wallet_export(const json& record, std::string_view schema) {
    if (!is_text(member(record, "schema"), schema) || !is_version_one(record) ||
        !is_text(member(record, "blockchain"), "solana") || !is_text(member(record, "network"), "mainnet-beta")) {
        return false;
    }
    // A missing or non-string address becomes an empty view, whose size 0 fails the lower limit,
    // so no separate is_string test is needed.
    const std::string_view address = text_or_empty(member(record, "walletAddress"));
    return address.size() >= 32 && address.size() <= 44 && all_in(address, kBase58Alphabet) &&
           is_non_negative_integer(member(record, "exportedAt"));
}

bool check_bitcoin_address_import(const json& record) {
    if (!is_text(member(record, "schema"), kBitcoinAddressSchema) || !is_version_one(record) ||
        !is_text(member(record, "provider"), "trustwallet") || !is_text(member(record, "network"), "mainnet")) {
        return false;
    }
    const json& addresses = member(record, "addresses");
    // The empty list needs its own test because all_of below would accept it. Repeated addresses
    // are not detected.
    if (!addresses.is_array() || addresses.empty() || addresses.size() > kMaxBitcoinAddresses) return false;
    return std::all_of(addresses.begin(), addresses.end(), [](const json& entry) {
        return entry.is_string() && is_bitcoin_mainnet_address_text(entry.get_ref<const std::string&>());
    });
}

// The order of the conditions matters: is_string must hold before get_ref is reached, since
// get_ref throws on another type.
bool check_tronlink_import(const json& record) {
    const json& address = member(record, "walletAddress");
    return is_text(member(record, "schema"), kTronLinkSchema) && is_version_one(record) &&
           is_text(member(record, "blockchain"), "tron") && is_text(member(record, "network"), "mainnet") &&
           address.is_string() && is_tron_address(address.get_ref<const std::string&>()) &&
           is_non_negative_integer(member(record, "exportedAt"));
}

// The fixed fields are written as constants, equal to what check_bitcoin_address_import demanded;
// only the address list is copied from the record.
nlohmann::json bitcoin_address_payload(const json& record, std::string_view request_id) {
    return json{
        {"schema", kBitcoinAddressSchema},
        {"version", 1},
        {"provider", "trustwallet"},
        {"network", "mainnet"},
        {"addresses", member(record, "addresses")},
        {"requestId", request_id},
    };
}

// Copies two fields as JSON values, so exportedAt stays a number. With a record that was not
// checked, a missing field would appear as null.
nlohmann::json tronlink_payload(const json& record) {
    return json{
        {"schema", kTronLinkSchema},
        {"version", 1},
        {"blockchain", "tron"},
        {"network", "mainnet"},
        {"walletAddress", member(record, "walletAddress")},
        {"exportedAt", member(record, "exportedAt")},
    };
}

}  // namespace zantro::wallet_import
