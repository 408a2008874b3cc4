/*
 * Parses JSON text strictly and turns JSON values into typed results, with a one-line reason when
 * something does not fit. Both parse() overloads run nlohmann's SAX reader into StrictSax, which
 * checks nesting and duplicate keys before it passes events on to a DOM builder; a raw NUL is
 * looked for separately, because the reader takes it for the end of the text. The free decoders
 * check one value each and word their reasons through invalid_type() and invalid_value().
 * ObjectReader applies those decoders to the members of one object and keeps the first failure.
 */
#include "common/json_decode.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <set>
#include <system_error>

namespace zantro::decode {

namespace {

using nlohmann::json;

// Quotes a string the way the reasons show found strings: in double quotes,
// with quotes, backslashes and control characters escaped, so that a reason
// stays on one line whatever the page sent.
std::string escaped_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default: {
            // char may be signed, and then the bytes of a UTF-8 sequence would be negative and
            // pass for control characters in the test below. As unsigned values they are 0x80 or
            // more and are copied as they are.
            auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7f) {
                char hex[8];
                auto [end, ec] = std::to_chars(hex, hex + sizeof hex, byte, 16);
                out += "\\u{";
                out.append(hex, end);
                out += '}';
            } else {
                out.push_back(c);
            }
        }
        }
    }
    out.push_back('"');
    return out;
}

// A float in plain decimal notation with at least one fraction digit
// (1.0, 1000.0, 0.0000001, -0.0): the shortest text that reads back the same.
std::string float_text(double value) {
    // Fixed notation needs up to 309 digits before the point for the largest doubles, or about 324
    // after it for the smallest, so 400 characters hold either.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string out = ec == std::errc{} ? std::string(buffer, end) : std::to_string(value);
    // to_chars writes 1000.0 as "1000"; the added ".0" keeps it apart from an integer in the
    // reasons.
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

// Two names give "`a` or `b`", three give "one of `a`, `b`, `c`. An empty list would end after
// "one of ", so unknown_field() and unknown_variant() deal with that case before they call this.
std::string one_of(std::span<const std::string_view> names) {
    std::string out;
    if (names.size() == 1) return "`" + std::string(names[0]) + "`";
    if (names.size() == 2) return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
    out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

// Reads a non-negative whole number; `wanted` names the target type.
Result<std::uint64_t> unsigned_value(const json& value, std::string_view wanted) {
    // Tested first because is_number_integer() is true for unsigned numbers as well. The parser
    // stores whole numbers without a minus sign as unsigned, so the signed branch is for negative
    // ones and for values built in code. -1 is an invalid value, while 1.0 is stored as a float
    // and is an invalid type although it is whole.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        auto signed_value = value.get<std::int64_t>();
        if (signed_value < 0) return make_error(invalid_value(value, wanted));
        return static_cast<std::uint64_t>(signed_value);
    }
    return make_error(invalid_type(value, wanted));
}

// Compares in 64 bits before narrowing, because the cast would wrap: for an 8-bit target 255
// passes and 256 is refused instead of becoming 0.
template <typename T>
Result<T> bounded_unsigned(const json& value, std::string_view wanted) {
    auto whole = unsigned_value(value, wanted);
    if (!whole) return std::move(whole).take_error();
    if (*whole > std::numeric_limits<T>::max()) return make_error(invalid_value(value, wanted));
    return static_cast<T>(*whole);
}

// The DOM builder behind parse(), with the depth limit and the duplicate-key
// check in front of it. Returning false stops the parser; the reason is kept.
class StrictSax {
public:
    // The builder writes straight into result, so result must outlive this object. After a failure
    // it may be half built; parse() then returns the reason and drops it.
    StrictSax(json& result, ParseOptions options) : m_dom(result, true), m_options(options) {}

    // Here and in the handlers below, a value deeper than kept_depth is still read and checked but
    // not built: the handler answers true without calling the builder, so parsing goes on.
    bool null() { return !kept() || m_dom.null(); }
    bool boolean(bool value) { return !kept() || m_dom.boolean(value); }
    bool number_integer(json::number_integer_t value) { return !kept() || m_dom.number_integer(value); }
    bool number_unsigned(json::number_unsigned_t value) { return !kept() || m_dom.number_unsigned(value); }
    bool number_float(json::number_float_t value, const json::string_t& raw) {
        return !kept() || m_dom.number_float(value, raw);
    }
    bool string(json::string_t& value) { return !kept() || m_dom.string(value); }
    bool binary(json::binary_t& value) { return !kept() || m_dom.binary(value); }
    bool start_object(std::size_t size) {
        // Asked before enter() raises the depth, because a container belongs to the level it
        // stands in. With kept_depth 1, {"a":{"b":1}} becomes {"a":{}}: the inner object is met at
        // depth 1 and kept, its member at depth 2 is not.
        const bool keep = kept();
        if (!enter()) return false;
        // One set of names for each open object. Arrays add none and end_object() removes one, so
        // the last set belongs to the innermost object.
        if (m_options.reject_duplicate_keys) m_keys.emplace_back();
        return !keep || m_dom.start_object(size);
    }
    bool key(json::string_t& name) {
        // Applies at every depth, kept or not. {"a":1,"a":2} fails at the second "a", while
        // {"a":{"a":1}} passes because the inner object has a set of its own.
        if (m_options.reject_duplicate_keys && !m_keys.back().insert(name).second) {
            m_failure = duplicate_field(name);
            return false;
        }
        return !kept() || m_dom.key(name);
    }
    bool end_object() {
        // Lowered before kept() is asked, so the answer is the one start_object() got and the
        // builder sees matching starts and ends.
        --m_depth;
        if (m_options.reject_duplicate_keys) m_keys.pop_back();
        return !kept() || m_dom.end_object();
    }
    bool start_array(std::size_t size) {
        const bool keep = kept();
        if (!enter()) return false;
        return !keep || m_dom.start_array(size);
    }
    bool end_array() {
        --m_depth;
        return !kept() || m_dom.end_array();
    }
    template <typename Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
        // The message already contains the position, so the other arguments are not needed.
        m_failure = ex.what();
        return false;
    }

    const std::optional<std::string>& failure() const { return m_failure; }

private:
    // Whether a value (or key) read now, inside m_depth open containers, is
    // built into the result.
    bool kept() const { return m_depth <= m_options.kept_depth; }

    bool enter() {
        // Counts open objects and arrays together. With max_depth 2, [[1]] passes and a third
        // opening bracket fails.
        if (++m_depth > m_options.max_depth) {
            m_failure = "recursion limit exceeded";
            return false;
        }
        return true;
    }

    // Comes from nlohmann's detail namespace, which is not public interface, so an upgrade of the
    // library may change it.
    nlohmann::detail::json_sax_dom_parser<json> m_dom;
    ParseOptions m_options;
    int m_depth = 0;
    std::vector<std::set<std::string, std::less<>>> m_keys;
    std::optional<std::string> m_failure;
};

// nlohmann prefixes its messages with "[json.exception.parse_error.101] ";
// the reader's sentence is what follows.
std::string without_exception_tag(std::string message) {
    // Reasons made by StrictSax itself, such as "recursion limit exceeded", do not start with a
    // bracket and pass through whole.
    if (!message.empty() && message.front() == '[') {
        auto close = message.find("] ");
        if (close != std::string::npos) message.erase(0, close + 2);
    }
    return message;
}

}  // namespace

// Goes by the stored type, not the numeric value: 5 gives "integer `5`" and 5.0 gives "floating
// point `5.0`". Arrays and objects show only their kind, strings their whole text.
std::string unexpected(const json& found) {
    switch (found.type()) {
    case json::value_t::null:
    case json::value_t::discarded: return "null";
    case json::value_t::boolean: return found.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_unsigned: return "integer `" + std::to_string(found.get<std::uint64_t>()) + "`";
    case json::value_t::number_integer: return "integer `" + std::to_string(found.get<std::int64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + float_text(found.get<double>()) + "`";
    case json::value_t::string: return "string " + escaped_string(found.get_ref<const std::string&>());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    case json::value_t::binary: return "byte array";
    }
    return "null";
}

// For a value of the wrong kind; the right kind with an unusable value goes to invalid_value().
// Where an 8-bit number is wanted, the string "5" is an invalid type and 300 an invalid value.
std::string invalid_type(const json& found, std::string_view wanted) {
    return "invalid type: " + unexpected(found) + ", expected " + std::string(wanted);
}

std::string invalid_value(const json& found, std::string_view wanted) {
    return "invalid value: " + unexpected(found) + ", expected " + std::string(wanted);
}

std::string arguments_not_an_object(const json& args, std::string_view command) {
    return "invalid args for command `" + std::string(command) + "`: " + invalid_type(args, kWantMap);
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

// With the fields a and b, the name c gives "unknown field `c`, expected `a` or `b`".
std::string unknown_field(std::string_view key, std::span<const std::string_view> fields) {
    std::string out = "unknown field `" + std::string(key) + "`, ";
    if (fields.empty()) return out + "there are no fields";
    return out + "expected " + one_of(fields);
}

std::string unknown_variant(std::string_view variant, std::span<const std::string_view> variants) {
    std::string out = "unknown variant `" + std::string(variant) + "`, ";
    if (variants.empty()) return out + "there are no variants";
    return out + "expected " + one_of(variants);
}

std::optional<TextPosition> raw_nul_position(std::string_view text) {
    const std::size_t at = text.find('\0');
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view before = text.substr(0, at);
    const std::size_t last_newline = before.rfind('\n');
    return TextPosition{
        .line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')),
        .column = last_newline == std::string_view::npos ? at + 1 : at - last_newline,
    };
}

namespace {

// Brings two ways of failing together: a handler that answered false, whose reason StrictSax has
// kept, and a standard exception thrown during parsing, which therefore does not reach the callers
// of parse().
template <typename Iterator>
Status parse_into(json& result, Iterator first, Iterator last, ParseOptions options) {
    StrictSax sax(result, options);
    try {
        // By default the reader also insists that nothing but white space follows the first value.
        bool complete = json::sax_parse(first, last, &sax);
        if (!complete) {
            return make_error(without_exception_tag(sax.failure().value_or("invalid JSON")));
        }
    } catch (const std::exception& e) {
        return make_error(without_exception_tag(e.what()));
    }
    return {};
}

std::string raw_nul_failure(TextPosition nul) {
    return "parse error at line " + std::to_string(nul.line) + ", column " + std::to_string(nul.column) + ": " +
           std::string(kRawNulReason);
}

// Takes the runs of a TextRuns in order and notes where the first raw NUL
// stands, counted as raw_nul_position counts.
class RunCursor {
public:
    explicit RunCursor(TextRuns& runs) : m_runs(runs) {}

    // The next run, empty at the end.
    std::string_view take_run() {
        // Remembers the end, so the source is not asked again once it has given an empty run. A
        // source must therefore not hand out an empty run before its text is over.
        if (m_ended) return {};
        const std::string_view run = m_runs.next();
        if (run.empty()) {
            m_ended = true;
            return {};
        }
        // Only the first NUL matters, so counting stops once it has been found.
        if (!m_nul) note_lines(run);
        return run;
    }
    // Takes the runs the reader left (it stops at a NUL as if the text ended
    // there, and after a failure).
    void drain() {
        while (!take_run().empty()) {
        }
    }
    std::optional<TextPosition> nul() const { return m_nul; }

private:
    void note_lines(std::string_view run) {
        const std::size_t nul_at = run.find('\0');
        // Without a NUL nul_at is npos, and this takes the whole run.
        const std::string_view before = run.substr(0, nul_at);
        const std::size_t last_newline = before.rfind('\n');
        if (last_newline == std::string_view::npos) {
            m_column += before.size();
        } else {
            m_line += static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
            m_column = before.size() - last_newline;
        }
        if (nul_at != std::string_view::npos) m_nul = TextPosition{.line = m_line, .column = m_column};
    }

    TextRuns& m_runs;
    bool m_ended = false;
    std::size_t m_line = 1;
    std::size_t m_column = 1;
    std::optional<TextPosition> m_nul;
};

// The input iterator the reader takes: it reads the current run through
// plain pointers and takes the next run when that one is used up. The
// reader only ever compares the iterator it advances with the end, one made
// without a cursor.
class RunIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    RunIterator() = default;
    explicit RunIterator(RunCursor* cursor) : m_cursor(cursor) {}

    // Valid only after a comparison with the end has answered "not equal", because that comparison
    // is what loads the next run.
    char operator*() const { return *m_at; }
    RunIterator& operator++() {
        ++m_at;
        return *this;
    }
    // The copy shares the cursor but has its own pointers, so a run loaded through one is not seen
    // by the other. Only one of them may be carried on into further runs.
    RunIterator operator++(int) {
        RunIterator before = *this;
        ++*this;
        return before;
    }
    // Tells only whether both sides have ended or both have not; it does not compare positions.
    // Calling it may take a run from the cursor.
    bool operator==(const RunIterator& other) const { return ended() == other.ended(); }
    bool operator!=(const RunIterator& other) const { return !(*this == other); }

private:
    bool ended() const {
        // Both pointers start out null, so the first comparison already loads a run. The pointers
        // are mutable because this happens inside a const comparison.
        if (m_at != m_end) return false;
        if (m_cursor == nullptr) return true;
        const std::string_view run = m_cursor->take_run();
        // Points into the run without copying it, so the source must keep a run's bytes in place
        // until the next one is taken.
        m_at = run.data();
        m_end = run.data() + run.size();
        return run.empty();
    }

    RunCursor* m_cursor = nullptr;
    mutable const char* m_at = nullptr;
    mutable const char* m_end = nullptr;
};

}  // namespace

Result<json> parse(std::string_view text, ParseOptions options) {
    json result;
    // The reader's own failure is answered before any NUL: an unfinished {"a": followed by a NUL
    // gives the reader's reason, and the NUL reason is given only when the part before it is
    // complete JSON.
    if (Status parsed = parse_into(result, text.begin(), text.end(), options); !parsed) {
        return std::move(parsed).take_error();
    }
    // The reader stopped at a NUL as if the text ended there.
    if (auto nul = raw_nul_position(text)) return make_error(raw_nul_failure(*nul));
    return result;
}

Result<json> parse(TextRuns& runs, ParseOptions options) {
    json result;
    RunCursor cursor(runs);
    Status parsed = parse_into(result, RunIterator(&cursor), RunIterator(), options);
    // Done before the result is looked at, so the source is used up on failure as well as on
    // success. A NUL the reader stopped at was already noted when its run was taken.
    cursor.drain();
    if (!parsed) return std::move(parsed).take_error();
    if (auto nul = cursor.nul()) return make_error(raw_nul_failure(*nul));
    return result;
}

// Nothing is converted: a number or a boolean is refused, not turned into text.
Result<std::string> text(const json& value) {
    if (!value.is_string()) return make_error(invalid_type(value, kWantString));
    return value.get<std::string>();
}

Result<bool> boolean(const json& value) {
    if (!value.is_boolean()) return make_error(invalid_type(value, kWantBoolean));
    return value.get<bool>();
}

Result<std::uint64_t> u64(const json& value) { return unsigned_value(value, kWantU64); }
Result<std::uint32_t> u32(const json& value) { return bounded_unsigned<std::uint32_t>(value, kWantU32); }
Result<std::uint16_t> u16(const json& value) { return bounded_unsigned<std::uint16_t>(value, kWantU16); }
Result<std::uint8_t> u8(const json& value) { return bounded_unsigned<std::uint8_t>(value, kWantU8); }

Result<std::int64_t> i64(const json& value) {
    // Parsed numbers without a minus sign come this way. The limit is compared as unsigned, so
    // 9223372036854775807 passes and 9223372036854775808 is an invalid value instead of turning
    // negative.
    if (value.is_number_unsigned()) {
        auto whole = value.get<std::uint64_t>();
        if (whole > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return make_error(invalid_value(value, kWantI64));
        }
        return static_cast<std::int64_t>(whole);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return make_error(invalid_type(value, kWantI64));
}

// Whole numbers are accepted too. Above 2^53 the double may be a neighbour of the number written:
// 9007199254740993 becomes 9007199254740992.
Result<double> f64(const json& value) {
    if (!value.is_number()) return make_error(invalid_type(value, kWantF64));
    return value.get<double>();
}

Result<std::vector<std::string>> text_list(const json& value) {
    if (!value.is_array()) return make_error(invalid_type(value, kWantSequence));
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const json& element : value) {
        // One wrong element refuses the whole list, and the reason shows that element but not its
        // index.
        if (!element.is_string()) return make_error(invalid_type(element, kWantString));
        out.push_back(element.get<std::string>());
    }
    return out;
}

// Checks the kind only; the elements are left to the caller, as the members are in map().
Status sequence(const json& value) {
    if (!value.is_array()) return make_error(invalid_type(value, kWantSequence));
    return {};
}

Status map(const json& value) {
    if (!value.is_object()) return make_error(invalid_type(value, kWantMap));
    return {};
}

Result<std::string> variant(const json& value, std::span<const std::string_view> variants) {
    if (!value.is_string()) return make_error(invalid_type(value, kWantString));
    const auto& name = value.get_ref<const std::string&>();
    // The match is exact, including upper and lower case.
    if (std::find(variants.begin(), variants.end(), name) == variants.end()) {
        return make_error(unknown_variant(name, variants));
    }
    return name;
}

// ---- ObjectReader -------------------------------------------------------------

ObjectReader::ObjectReader(const json& value, std::string_view what) {
    // Keeps a pointer, not a copy, so the JSON value must outlive the reader. For anything but an
    // object the failure is set at once, and find() and deny_unknown_fields() ask ok() before they
    // touch m_object.
    if (value.is_object()) m_object = &value;
    else m_failure = invalid_type(value, what);
}

Status ObjectReader::status() const {
    if (m_failure) return make_error(*m_failure);
    return {};
}

const std::string& ObjectReader::error() const {
    // The function returns a reference, so the empty answer needs a string that outlives the call.
    static const std::string kNone;
    return m_failure ? *m_failure : kNone;
}

// nullptr means that the key is absent or that the reader has already failed. A member that holds
// null is found and gives a pointer to that null.
const json* ObjectReader::find(std::string_view key) const {
    if (!ok()) return nullptr;
    auto it = m_object->find(key);
    return it == m_object->end() ? nullptr : &*it;
}

// Later reasons are dropped, so the one reported belongs to the first problem in the order the
// caller reads the fields.
void ObjectReader::fail(std::string reason) {
    if (!m_failure) m_failure = std::move(reason);
}

// The decode:: prefix is needed here and below, because inside the class the bare name would mean
// the member function.
std::string ObjectReader::text(std::string_view key) { return read<std::string>(key, decode::text); }
bool ObjectReader::boolean(std::string_view key) { return read<bool>(key, decode::boolean); }
std::uint64_t ObjectReader::u64(std::string_view key) { return read<std::uint64_t>(key, decode::u64); }
std::uint32_t ObjectReader::u32(std::string_view key) { return read<std::uint32_t>(key, decode::u32); }
std::uint16_t ObjectReader::u16(std::string_view key) { return read<std::uint16_t>(key, decode::u16); }
std::int64_t ObjectReader::i64(std::string_view key) { return read<std::int64_t>(key, decode::i64); }
double ObjectReader::f64(std::string_view key) { return read<double>(key, decode::f64); }
std::vector<std::string> ObjectReader::text_list(std::string_view key) {
    return read<std::vector<std::string>>(key, decode::text_list);
}
std::string ObjectReader::variant(std::string_view key, std::span<const std::string_view> variants) {
    // The lambda fixes the list of names, so the two-argument decoder fits where read() takes one
    // that needs only the value.
    return read<std::string>(key, [variants](const json& v) { return decode::variant(v, variants); });
}
json ObjectReader::value(std::string_view key) {
    // Copies the member whatever its kind, so this decoding step refuses nothing.
    return read<json>(key, [](const json& v) { return Result<json>(v); });
}

// The optional readers use the same decoders as the required ones, so a value that is decoded must
// meet the same rules in both.
std::optional<std::string> ObjectReader::optional_text(std::string_view key) {
    return read_optional<std::string>(key, decode::text);
}
std::optional<bool> ObjectReader::optional_boolean(std::string_view key) {
    return read_optional<bool>(key, decode::boolean);
}
std::optional<std::uint64_t> ObjectReader::optional_u64(std::string_view key) {
    return read_optional<std::uint64_t>(key, decode::u64);
}
std::optional<std::uint32_t> ObjectReader::optional_u32(std::string_view key) {
    return read_optional<std::uint32_t>(key, decode::u32);
}
std::optional<std::uint16_t> ObjectReader::optional_u16(std::string_view key) {
    return read_optional<std::uint16_t>(key, decode::u16);
}
std::optional<std::int64_t> ObjectReader::optional_i64(std::string_view key) {
    return read_optional<std::int64_t>(key, decode::i64);
}
std::optional<double> ObjectReader::optional_f64(std::string_view key) {
    return read_optional<double>(key, decode::f64);
}
std::optional<std::vector<std::string>> ObjectReader::optional_text_list(std::string_view key) {
    return read_optional<std::vector<std::string>>(key, decode::text_list);
}

void ObjectReader::deny_unknown_fields(std::span<const std::string_view> fields) {
    if (!ok()) return;
    // Stops at the first name not in the list. nlohmann's default object is sorted by key, so with
    // the fields a and b, {"z":1,"c":2} is reported for c, although z comes first in the text.
    for (const auto& [key, member] : m_object->items()) {
        if (std::find(fields.begin(), fields.end(), key) == fields.end()) {
            fail(unknown_field(key, fields));
            return;
        }
    }
}

}  // namespace zantro::decode
