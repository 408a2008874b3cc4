/*
 * Turns page commands into marketplace API calls and hands the replies back as JSON. A command
 * body first checks its arguments and refuses bad ones with a fixed sentence, then builds an API
 * path and asks the client, which loads the stored key itself. Most reads pass their reply through
 * one shape check, so the page gets either the expected member or a readable error. The key
 * commands go to the key store and the public page fetch uses no key. Registration at the end ties
 * the command names to these bodies and brings in the ordinal commands.
 */
#include "market/market_bridge.h"

#include "market/opensea_client.h"
#include "market/ordinal_commands.h"
#include "market/opensea_key.h"
#include "market/zantro_market_research.h"

#include <algorithm>

namespace zantro::market {
namespace {

using Json = nlohmann::json;
using app::CommandArgs;

constexpr std::string_view kInvalidSlug = "Invalid OpenSea collection slug";
constexpr std::string_view kInvalidEthereumNft = "Invalid Ethereum contract or token ID";
constexpr std::string_view kInvalidSolanaNft = "Invalid OpenSea Solana contract or identifier";
constexpr std::string_view kInvalidSolanaOwner = "Invalid Solana wallet address";
constexpr std::string_view kInvalidCursor = "Invalid OpenSea pagination cursor";
constexpr std::string_view kUnsupportedChain = "Unsupported market chain";
constexpr std::string_view kInvalidEventsNft = "Invalid NFT contract or token identifier";
constexpr std::string_view kUnexpectedCollections = "Unexpected OpenSea response format";
constexpr std::string_view kNoStatistics = "No collection statistics returned";
constexpr std::string_view kUnexpectedSolanaPage = "Unexpected OpenSea Solana inventory response";
constexpr std::string_view kUnexpectedEvents = "Unexpected NFT events response";
constexpr std::string_view kConnected = "OpenSea API connected";

// Lengths of the values that go into API paths, in bytes (all ASCII).
constexpr std::size_t kBridgeMaxSlugLength = 120;
// "0x" and 40 hexadecimal digits, which is a 20-byte address.
constexpr std::size_t kEthereumContractLength = 42;
// The largest unsigned 256-bit number has 78 decimal digits. Only the length is compared, so 78
// nines pass here although they exceed that number.
constexpr std::size_t kMaxTokenIdDigits = 78;
// 32 bytes written in Base58 take 32 to 44 characters: all zero bytes give 32 times "1". Length
// and alphabet are checked, but the text is not decoded to prove that it holds 32 bytes.
constexpr std::size_t kMinBase58Length = 32;
constexpr std::size_t kMaxBase58Length = 44;
constexpr std::size_t kMaxSolanaTokenDigits = 20;
constexpr std::size_t kMaxCursorBytes = 4096;
constexpr std::size_t kMaxEventsPartLength = 128;

constexpr std::string_view kBase58Alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

Error fail(std::string_view text) { return make_error(std::string(text)); }

// An empty text passes, so the callers pair this with a length check. The cast keeps bytes above
// 0x7F from reaching the test as negative values.
bool all_of(std::string_view text, auto accept) {
    return std::all_of(text.begin(), text.end(), [&](char c) { return accept(static_cast<unsigned char>(c)); });
}

// ASCII only, whatever the process locale says about other bytes.
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex(unsigned char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_slug_char(unsigned char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '-'; }
bool is_base58(unsigned char c) { return kBase58Alphabet.find(static_cast<char>(c)) != std::string_view::npos; }

// Both bounds are inclusive.
bool in_length(std::string_view text, std::size_t low, std::size_t high) {
    return text.size() >= low && text.size() <= high;
}

bool is_slug(std::string_view text) { return in_length(text, 1, kBridgeMaxSlugLength) && all_of(text, is_slug_char); }
bool is_base58_address(std::string_view text) {
    return in_length(text, kMinBase58Length, kMaxBase58Length) && all_of(text, is_base58);
}
bool is_digits(std::string_view text, std::size_t max) { return in_length(text, 1, max) && all_of(text, is_digit); }

// The size test comes first: it guarantees that substr(2) is in range and leaves exactly 40 digits
// to check. Upper and lower case may be mixed and no checksum is verified, while a prefix of "0X"
// is refused.
bool is_ethereum_contract(std::string_view text) {
    return text.size() == kEthereumContractLength && text.starts_with("0x") && all_of(text.substr(2), is_hex);
}

// The reply when `member` holds a value of the wanted kind, else `message`.
Result<Json> require_member(Result<Json> reply, std::string_view member, bool (Json::*kind)() const noexcept,
                            std::string_view message) {
    // A failed request keeps its own text; `message` is only for a reply that arrived with the
    // wrong shape.
    if (!reply) return reply;
    const auto found = reply->find(std::string(member));
    // find gives end() for a reply that is not an object, so a top-level array is answered with
    // `message` too and does not throw.
    if (found == reply->end() || !((*found).*kind)()) return fail(message);
    return reply;
}

Result<Json> key_status(const CommandArgs&, const AppHandle& app) { return Json(opensea_key_status(app)); }

// The key's form is judged by the key store, not here. JSON null is the answer for success without
// a value.
Result<Json> save_key(const CommandArgs& args, const AppHandle& app) {
    if (auto saved = save_opensea_key(app, args.text("key")); !saved) return std::move(saved).take_error();
    return Json(nullptr);
}

Result<Json> delete_key(const CommandArgs&, const AppHandle& app) {
    if (auto deleted = delete_opensea_key(app); !deleted) return std::move(deleted).take_error();
    return Json(nullptr);
}

Result<Json> test_connection(const CommandArgs&, const AppHandle& app) {
    // One collection is requested because only the reply's shape matters: an empty "collections"
    // array still counts as connected, and the content is dropped.
    auto reply = require_member(opensea_get(app, "/api/v2/collections?chain=ethereum&limit=1"), "collections",
                                &Json::is_array, kUnexpectedCollections);
    if (!reply) return reply;
    return Json(std::string(kConnected));
}

Result<Json> collection_stats(const CommandArgs& args, const AppHandle& app) {
    const std::string& slug = args.text("slug");
    // The slug alphabet has no "/", "?", "%" or ".", so the slug stays a single path segment:
    // "my-set_1" gives /api/v2/collections/my-set_1/stats.
    if (!is_slug(slug)) return fail(kInvalidSlug);
    return require_member(opensea_get(app, "/api/v2/collections/" + slug + "/stats"), "total", &Json::is_object,
                          kNoStatistics);
}

Result<Json> ethereum_nft(const CommandArgs& args, const AppHandle& app) {
    const std::string& contract = args.text("contract");
    const std::string& token_id = args.text("tokenId");
    // Token IDs are decimal only: "31" passes, "0x1f" does not.
    if (!is_ethereum_contract(contract) || !is_digits(token_id, kMaxTokenIdDigits)) return fail(kInvalidEthereumNft);
    return nft_metadata_from_response(app, "ethereum", contract, token_id);
}

Result<Json> solana_nft(const CommandArgs& args, const AppHandle& app) {
    const std::string& contract = args.text("contract");
    const std::string& token_id = args.text("tokenId");
    // The identifier may be a short decimal number or a Base58 address. Both tests are needed:
    // "10" is too short for an address, and an address with letters is not a number.
    if (!is_base58_address(contract) || !(is_digits(token_id, kMaxSolanaTokenDigits) || is_base58_address(token_id))) {
        return fail(kInvalidSolanaNft);
    }
    return nft_metadata_from_response(app, "solana", contract, token_id);
}

Result<Json> solana_account_nfts(const CommandArgs& args, const AppHandle& app) {
    const std::string& owner = args.text("owner");
    const std::optional<std::string>& cursor = args.optional_text("cursor");
    if (!is_base58_address(owner)) return fail(kInvalidSolanaOwner);
    // A missing cursor asks for the first page, but a cursor that is present and empty is refused.
    if (cursor && !in_length(*cursor, 1, kMaxCursorBytes)) return fail(kInvalidCursor);
    std::string query = "limit=50";
    // The cursor is checked for length only, unlike the owner, so it has to be encoded: "a=b&c" is
    // sent as "a%3Db%26c" and cannot add a parameter of its own.
    if (cursor) query += "&next=" + form_urlencode(*cursor);
    return require_member(opensea_get(app, "/api/v2/chain/solana/account/" + owner + "/nfts?" + query), "nfts",
                          &Json::is_array, kUnexpectedSolanaPage);
}

Result<Json> nft_events(const CommandArgs& args, const AppHandle& app) {
    const std::string& chain = args.text("chain");
    const std::string& contract = args.text("contract");
    const std::string& token_id = args.text("tokenId");
    if (chain != "ethereum" && chain != "solana") return fail(kUnsupportedChain);
    // One rule serves both chains and both parts: 1 to 128 letters, digits, "_" or "-". It keeps
    // the path intact but does not check that a contract has the form its chain uses.
    const auto valid_part = [](std::string_view part) {
        return in_length(part, 1, kMaxEventsPartLength) && all_of(part, is_slug_char);
    };
    if (!valid_part(contract) || !valid_part(token_id)) return fail(kInvalidEventsNft);
    const std::string path =
        "/api/v2/events/chain/" + chain + "/contract/" + contract + "/nfts/" + token_id + "?limit=20";
    return require_member(opensea_get(app, path), "asset_events", &Json::is_array, kUnexpectedEvents);
}

Result<Json> public_page(const CommandArgs& args, const AppHandle&) {
    auto page = fetch_public_page(args.text("url"));
    if (!page) return std::move(page).take_error();
    return public_page_json(*page);
}

}  // namespace

std::string form_urlencode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Three output bytes per input byte is the worst case, so the string never grows again inside
    // the loop.
    out.reserve(bytes.size() * 3);
    // The bytes are taken as unsigned: a negative char shifted by four would index outside kHex.
    // For example "a b/" becomes "a+b%2F", as "/" is 0x2F.
    for (unsigned char c : bytes) {
        if (is_letter(c) || is_digit(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

// The page calls the commands by these strings, so a renamed one must change on both sides.
void register_market_commands(app::CommandRegistry& registry) {
    registry.add_body("opensea_key_status", key_status);
    registry.add_body("opensea_save_key", save_key);
    registry.add_body("opensea_delete_key", delete_key);
    registry.add_body("opensea_test", test_connection);
    registry.add_body("opensea_collection_stats", collection_stats);
    registry.add_body("opensea_ethereum_nft", ethereum_nft);
    registry.add_body("opensea_solana_nft", solana_nft);
    registry.add_body("opensea_solana_account_nfts", solana_account_nfts);
    registry.add_body("opensea_nft_events", nft_events);
    registry.add_body("zantro_market_public_page", public_page);
    register_ordinal_commands(registry);
}

}  // namespace zantro::market
