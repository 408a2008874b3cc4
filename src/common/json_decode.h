// Strict JSON decoding shared by the command dispatcher and every record
// decoder. Numbers are never taken from strings, integers never from fractions
// or negatives, and every failure is one short reason in the decoder's own
// wording: "invalid type: string \"x\", expected u64", "invalid value: integer
// `-1`, expected u64", "missing field `name`", "duplicate field `name`",
// "unknown field `x`, expected `a` or `b`", "unknown variant `x`, expected one
// of `a`, `b`, `c`". Any thread; nothing here keeps state or throws.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zantro::decode {

// ---- Reason texts -----------------------------------------------------------

// How a found value is named in a reason: `null`, "boolean `true`", "integer
// `-1`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string unexpected(const nlohmann::json& found);
// "invalid type: <found>, expected <wanted>"
std::string invalid_type(const nlohmann::json& found, std::string_view wanted);
// "invalid value: <found>, expected <wanted>"
std::string invalid_value(const nlohmann::json& found, std::string_view wanted);
// "missing field `key`"
std::string missing_field(std::string_view key);
// "duplicate field `key`"
std::string duplicate_field(std::string_view key);
// "unknown field `key`, expected one of `a`, `b`" ("there are no fields" when
// the record has none).
std::string unknown_field(std::string_view key, std::span<const std::string_view> fields);
// "unknown variant `v`, expected one of `a`, `b`, `c`"
std::string unknown_variant(std::string_view variant, std::span<const std::string_view> variants);
// "invalid args for command `<command>`: invalid type: <found>, expected a
// map": a command's or shell plug-in's arguments that are neither a JSON
// object nor null (a list, a number, a string). Null stands for no arguments,
// as the bridge sends for a call without them. Without this refusal such a value
// would read as an object without members, every optional argument at its
// default.
std::string arguments_not_an_object(const nlohmann::json& args, std::string_view command);

// What the wanted side of a reason says for each decoder below.
inline constexpr std::string_view kWantString = "a string";
inline constexpr std::string_view kWantBoolean = "a boolean";
inline constexpr std::string_view kWantU64 = "u64";
inline constexpr std::string_view kWantU32 = "u32";
inline constexpr std::string_view kWantU16 = "u16";
inline constexpr std::string_view kWantU8 = "u8";
inline constexpr std::string_view kWantI64 = "i64";
inline constexpr std::string_view kWantF64 = "f64";
inline constexpr std::string_view kWantSequence = "a sequence";
inline constexpr std::string_view kWantMap = "a map";

// ---- Parsing ----------------------------------------------------------------

struct ParseOptions {
    // Refuse an object that names a member twice ("duplicate field `x`"),
    // instead of keeping the last one.
    bool reject_duplicate_keys = false;
    // Deeper nesting fails with "recursion limit exceeded".
    int max_depth = 128;
    // Containers nested deeper than this are read and checked like the rest
    // (syntax, UTF-8, depth, duplicate keys) but come back empty: a caller
    // that only looks at the top of a record of many megabytes does not pay
    // for building the rest. 1 keeps the top-level members, with any array or
    // object among them empty.
    int kept_depth = std::numeric_limits<int>::max();
};

// nlohmann's reader takes a NUL byte for the end of the text, so a value
// followed by a NUL and anything after it would pass as complete. JSON text
// never holds a raw NUL (inside strings it must be escaped), so every parse of
// outside text refuses one: where the first NUL is, counted as the reader
// counts (lines from 1, columns in bytes from 1), and the reason it gives.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};
std::optional<TextPosition> raw_nul_position(std::string_view text);
inline constexpr std::string_view kRawNulReason =
    "syntax error while parsing value - invalid literal; last read: '<U+0000>'; expected end of input";

// Parses one complete JSON text (UTF-8; invalid UTF-8 and lone surrogates are
// refused). Failure: the parser's own message ("parse error at line 1, column
// 4: syntax error while parsing value - ..."). A raw NUL byte anywhere fails
// too, with kRawNulReason at its place.
Result<nlohmann::json> parse(std::string_view text, ParseOptions options = {});

// A text handed out in runs, in order, for a parse that starts before all of
// it is there (a body still arriving). next() waits for the next run and
// answers it; an empty run ends the text, also when the rest will not come.
class TextRuns {
public:
    virtual ~TextRuns() = default;
    virtual std::string_view next() = 0;
};
// parse() over the text the runs make up, with the same answer and the same
// failure texts, whatever the runs' lengths. Every run is taken, to the end,
// before it answers.
Result<nlohmann::json> parse(TextRuns& runs, ParseOptions options = {});

// ---- Values -----------------------------------------------------------------

Result<std::string> text(const nlohmann::json& value);
Result<bool> boolean(const nlohmann::json& value);
// Whole numbers within the type's range; fractions (1.0, 1e3), strings and
// booleans are refused, negative or too large integers are invalid values.
Result<std::uint64_t> u64(const nlohmann::json& value);
Result<std::uint32_t> u32(const nlohmann::json& value);
Result<std::uint16_t> u16(const nlohmann::json& value);
Result<std::uint8_t> u8(const nlohmann::json& value);
Result<std::int64_t> i64(const nlohmann::json& value);
// Any JSON number (integers too); never a string.
Result<double> f64(const nlohmann::json& value);
// An array of strings.
Result<std::vector<std::string>> text_list(const nlohmann::json& value);
// Type checks that keep the value as it is.
Status sequence(const nlohmann::json& value);
Status map(const nlohmann::json& value);
// A string that must be one of `variants`, compared byte for byte. A value that
// is not a string fails with invalid_type(..., "a string").
Result<std::string> variant(const nlohmann::json& value, std::span<const std::string_view> variants);

// null means none; anything else goes through `decoder`:
//   Result<std::optional<std::string>> r = decode::nullable<std::string>(v, decode::text);
template <typename T, typename Decoder>
Result<std::optional<T>> nullable(const nlohmann::json& value, Decoder&& decoder) {
    if (value.is_null()) return std::optional<T>{};
    Result<T> decoded = decoder(value);
    if (!decoded) return std::move(decoded).take_error();
    return std::optional<T>{std::move(decoded).value()};
}

// An array whose items each go through `decoder`, in order; the first item
// that fails is the answer. Not an array: invalid_type(..., "a sequence").
template <typename T, typename Decoder>
Result<std::vector<T>> list_of(const nlohmann::json& value, Decoder&& decoder) {
    if (!value.is_array()) return make_error(invalid_type(value, kWantSequence));
    std::vector<T> list;
    list.reserve(value.size());
    for (const auto& item : value) {
        Result<T> decoded = decoder(item);
        if (!decoded) return std::move(decoded).take_error();
        list.push_back(std::move(decoded).value());
    }
    return list;
}

// An object whose member values each go through `decoder`, kept by member
// name; the first member that fails is the answer. Not an object:
// invalid_type(..., "a map").
template <typename T, typename Decoder>
Result<std::map<std::string, T>> map_of(const nlohmann::json& value, Decoder&& decoder) {
    if (!value.is_object()) return make_error(invalid_type(value, kWantMap));
    std::map<std::string, T> map;
    for (const auto& [key, item] : value.items()) {
        Result<T> decoded = decoder(item);
        if (!decoded) return std::move(decoded).take_error();
        map.insert_or_assign(key, std::move(decoded).value());
    }
    return map;
}

// ---- Records ----------------------------------------------------------------

// Reads the members of one JSON object for a record decoder, in the order the
// decoder asks for them. The first failure is kept and later reads return empty
// values, so a decoder reads every field and checks status() once:
//
//   decode::ObjectReader r(value, "struct Policy");
//   Policy p{.enabled = r.text_list("enabled"), .max_requests = r.u32("maxRequestsPerDay")};
//   r.deny_unknown_fields({"enabled", "maxRequestsPerDay"});
//   if (!r.ok()) return make_error(r.error());
//
// `what` names the record when the value is not an object: "invalid type:
// sequence, expected struct Policy".
class ObjectReader {
public:
    ObjectReader(const nlohmann::json& value, std::string_view what);

    bool ok() const { return !m_failure.has_value(); }
    Status status() const;
    // The first failure's reason; empty while ok().
    const std::string& error() const;

    // The member, or nullptr when it is absent (or the reader has failed).
    const nlohmann::json* find(std::string_view key) const;
    bool has(std::string_view key) const { return find(key) != nullptr; }

    // Required members: absent fails with "missing field `key`"; null is a
    // wrong type like any other.
    std::string text(std::string_view key);
    bool boolean(std::string_view key);
    std::uint64_t u64(std::string_view key);
    std::uint32_t u32(std::string_view key);
    std::uint16_t u16(std::string_view key);
    std::int64_t i64(std::string_view key);
    double f64(std::string_view key);
    std::vector<std::string> text_list(std::string_view key);
    std::string variant(std::string_view key, std::span<const std::string_view> variants);
    std::string variant(std::string_view key, std::initializer_list<std::string_view> variants) {
        return variant(key, std::span<const std::string_view>(variants.begin(), variants.size()));
    }
    // Any value, null included (a copy; null after a failure).
    nlohmann::json value(std::string_view key);

    // Optional members: absent or null give none.
    std::optional<std::string> optional_text(std::string_view key);
    std::optional<bool> optional_boolean(std::string_view key);
    std::optional<std::uint64_t> optional_u64(std::string_view key);
    std::optional<std::uint32_t> optional_u32(std::string_view key);
    std::optional<std::uint16_t> optional_u16(std::string_view key);
    std::optional<std::int64_t> optional_i64(std::string_view key);
    std::optional<double> optional_f64(std::string_view key);
    std::optional<std::vector<std::string>> optional_text_list(std::string_view key);

    // Any member through a decoder of the shape Result<T>(const json&); used for
    // nested records and members of a type this reader does not know.
    template <typename T, typename Decoder>
    T required(std::string_view key, Decoder&& decoder);
    template <typename T, typename Decoder>
    std::optional<T> optional(std::string_view key, Decoder&& decoder);

    // For records that refuse members they do not know: fails with "unknown
    // field `x`, expected ..." for the first member (in key order) outside
    // `fields`.
    void deny_unknown_fields(std::span<const std::string_view> fields);
    void deny_unknown_fields(std::initializer_list<std::string_view> fields) {
        deny_unknown_fields(std::span<const std::string_view>(fields.begin(), fields.size()));
    }

    // Records a failure of the decoder's own checks (the first failure wins).
    void fail(std::string reason);

private:
    template <typename T, typename Decoder>
    T read(std::string_view key, Decoder&& decoder);
    template <typename T, typename Decoder>
    std::optional<T> read_optional(std::string_view key, Decoder&& decoder);

    const nlohmann::json* m_object = nullptr;
    std::optional<std::string> m_failure;
};

// ---- Template definitions ---------------------------------------------------

template <typename T, typename Decoder>
T ObjectReader::read(std::string_view key, Decoder&& decoder) {
    if (!ok()) return T{};
    const nlohmann::json* member = find(key);
    if (member == nullptr) {
        fail(missing_field(key));
        return T{};
    }
    Result<T> decoded = decoder(*member);
    if (!decoded) {
        fail(decoded.error());
        return T{};
    }
    return std::move(decoded).value();
}

template <typename T, typename Decoder>
std::optional<T> ObjectReader::read_optional(std::string_view key, Decoder&& decoder) {
    if (!ok()) return std::nullopt;
    const nlohmann::json* member = find(key);
    if (member == nullptr || member->is_null()) return std::nullopt;
    Result<T> decoded = decoder(*member);
    if (!decoded) {
        fail(decoded.error());
        return std::nullopt;
    }
    return std::move(decoded).value();
}

template <typename T, typename Decoder>
T ObjectReader::required(std::string_view key, Decoder&& decoder) {
    return read<T>(key, std::forward<Decoder>(decoder));
}

template <typename T, typename Decoder>
std::optional<T> ObjectReader::optional(std::string_view key, Decoder&& decoder) {
    return read_optional<T>(key, std::forward<Decoder>(decoder));
}

}  // namespace zantro::decode
