/*
 * Parses URL text into a Url with the WHATWG state machine, writes it back as text and derives its
 * origin. Both parse overloads enter run_parser, which walks the cleaned input byte by byte,
 * gathers pieces in a buffer and stores them in the Url when a delimiter ends them. Host text goes
 * through parse_host, which chooses between IPv6, opaque, domain and IPv4 handling; other
 * components are percent-encoded on their way into the Url. href and pathname join the stored
 * pieces without encoding them again, so the fields must already hold encoded text.
 */
#include "common/whatwg_url.h"

#include <idn2.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace zantro::url {
namespace {

// Whichever check refuses the input, this is the text returned, so a caller cannot tell a bad host
// from a bad port.
constexpr std::string_view kInvalid = "Invalid URL";

// Plain range comparisons do not depend on the locale and accept negative char values, so bytes of
// a UTF-8 sequence can be passed in directly.
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Bytes outside A to Z pass unchanged, so lower() can run over UTF-8 text without damaging
// multi-byte characters.
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = to_lower(c);
    return out;
}
// Needs a character that is_ascii_hex accepts; for others the number is meaningless. 'F' becomes
// 'f' first and gives 5 + 10 = 15.
int hex_value(char c) {
    if (is_ascii_digit(c)) return c - '0';
    return to_lower(c) - 'a' + 10;
}

// Rebuilds each code point so that its value can be checked as well as the byte pattern. E2 82 AC
// starts with code 0x2, becomes 0x82 and then 0x20AC. Empty text is valid.
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte must lie inside the text; a sequence cut off at the end fails
        // here, before the loop below would read past it.
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code point that needs this many continuation bytes; slot 0 is not reached
        // because ASCII was skipped above. C0 AF decodes to 0x2F, below 0x80, so this overlong
        // form of "/" is refused. Surrogates and values past 0x10FFFF are refused too.
        static constexpr std::array<std::uint32_t, 4> kMinimum = {0, 0x80, 0x800, 0x10000};
        if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// The percent-encode sets, as byte predicates. Every byte of a non-ASCII
// character is above 0x7E, so encoding UTF-8 byte by byte is exact.
bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
bool in_fragment_set(unsigned char c) {
    return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
// Not a superset of the fragment set: the backtick stays as it is here, while "#" is encoded
// because a bare one would start the fragment when the text is parsed again.
bool in_query_set(unsigned char c) {
    return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_special_query_set(unsigned char c) { return in_query_set(c) || c == '\''; }
bool in_path_set(unsigned char c) {
    return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}
// "@", ":" and "/" divide the authority, so they must be encoded inside stored credentials or
// href() would give text that splits differently. "a:b:c@host" yields user name "a" and password
// "b%3Ac".
bool in_userinfo_set(unsigned char c) {
    return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
           (c >= '[' && c <= '^') || c == '|';
}

// "%" is in none of the sets, so text that is already encoded passes through unchanged: "%20"
// stays "%20", and a space becomes "%20". A two-byte character such as C3 A9 takes two calls and
// gives "%C3%A9".
void percent_encode_into(std::string& out, char byte, bool (*in_set)(unsigned char)) {
    const auto c = static_cast<unsigned char>(byte);
    if (!in_set(c)) {
        out.push_back(byte);
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0x0F]);
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits after it is copied literally: "%41" becomes "A", "%4" stays
        // "%4". The decoded bytes can have arbitrary values, so the result need not be valid UTF-8
        // even when the input was.
        if (text[i] == '%' && i + 2 < text.size() &&
            is_ascii_hex(text[i + 1]) && is_ascii_hex(text[i + 2])) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// "%" is not refused here because an opaque host may carry escapes. The domain variant below adds
// it, since a domain has already been decoded when it is tested.
bool is_forbidden_host_code_point(char c) {
    switch (c) {
        case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
        case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}
bool is_forbidden_domain_code_point(char c) {
    const auto u = static_cast<unsigned char>(c);
    return is_forbidden_host_code_point(c) || u <= 0x1F || c == '%' || u == 0x7F;
}

// --- IPv4 ---------------------------------------------------------------

// The value of one dotted part (decimal, 0x hexadecimal or 0 octal), capped
// so that an absurdly long part cannot overflow: anything above 2^32 fails
// the range checks just the same.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) return std::nullopt;
    int radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // Reached when only a prefix was given: "0x" counts as zero, so the host "0x" becomes 0.0.0.0.
    // A lone "0" is too short for the prefix tests and is read as decimal.
    if (input.empty()) return 0;
    std::uint64_t value = 0;
    constexpr std::uint64_t kCap = std::uint64_t{1} << 40;
    for (const char c : input) {
        int digit;
        if (radix == 16 && is_ascii_hex(c)) digit = hex_value(c);
        else if (radix == 10 && is_ascii_digit(c)) digit = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
        else return std::nullopt;
        value = value * radix + digit;
        if (value > kCap) value = kCap;
    }
    return value;
}

// The result has at least one entry, which the callers' parts.back() relies on: empty text gives
// one empty part, and "a." gives "a" and an empty part. The parts are views, so the text must
// outlive them.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

bool ends_in_a_number(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const auto last = parts.back();
    // Digits are tested before the number parser because "09" is not valid octal and would give
    // none there. "a.09" must still count as ending in a number, so that it is refused rather than
    // accepted as a domain.
    if (!last.empty()) {
        bool digits = true;
        for (const char c : last) digits = digits && is_ascii_digit(c);
        if (digits) return true;
    }
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view input) {
    auto parts = split_dots(input);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    // Besides refusing long addresses, this keeps n at four or less, so that 5 - n below cannot
    // wrap around.
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        auto number = parse_ipv4_number(part);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    // The last number fills the bytes that the earlier ones leave over, so its limit is 256 to the
    // power 5 - n. For "127.1", n is 2, the limit is 16777216, and the address is 1 + (127 << 24),
    // which is 127.0.0.1. A lone "256" gives 0.0.1.0.
    const std::size_t n = numbers.size();
    std::uint64_t limit = 1;
    for (std::size_t i = 0; i < 5 - n; ++i) limit *= 256;
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < n; ++i) address += numbers[i] << (8 * (3 - i));
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) +
           "." + std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// --- IPv6 ---------------------------------------------------------------

std::optional<std::string> parse_ipv6(std::string_view input) {
    // Must start as zeros: the pieces that "::" stands for are not written, and the dotted tail
    // builds on what its piece already holds.
    std::array<std::uint16_t, 8> pieces{};
    int piece_index = 0;
    // The index just after the one zero piece that "::" takes up at least. Being set also marks
    // that "::" was seen, and a second one is refused because its length would be ambiguous.
    std::optional<int> compress;
    std::size_t p = 0;
    auto at = [&](std::size_t i) -> int {
        return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
    };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        ++piece_index;
        compress = piece_index;
    }
    while (at(p) != -1) {
        // Refuses a ninth piece and thereby keeps the writes to pieces in range.
        if (piece_index == 8) return std::nullopt;
        if (at(p) == ':') {
            if (compress) return std::nullopt;
            ++p;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        int value = 0, length = 0;
        while (length < 4 && at(p) != -1 && is_ascii_hex(static_cast<char>(at(p)))) {
            value = value * 16 + hex_value(static_cast<char>(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return std::nullopt;
            p -= length;
            if (piece_index > 6) return std::nullopt;
            int numbers_seen = 0;
            while (at(p) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) ++p;
                    else return std::nullopt;
                }
                if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) return std::nullopt;
                while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
                    const int number = at(p) - '0';
                    // -1 means that no digit has been read yet. A zero followed by another digit
                    // is refused, so "01" fails here, unlike in parse_ipv4, where it is octal.
                    if (ipv4_piece == -1) ipv4_piece = number;
                    else if (ipv4_piece == 0) return std::nullopt;
                    else ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                pieces[piece_index] = static_cast<std::uint16_t>(pieces[piece_index] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        } else if (at(p) == ':') {
            ++p;
            // A single colon has to be followed by something: "1:" fails, while in "1::" the
            // second colon is still there and the next round takes it as the compression.
            if (at(p) == -1) return std::nullopt;
        } else if (at(p) != -1) {
            return std::nullopt;
        }
        pieces[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    // Moves the pieces read after "::" to the end, leaving zeros between. "1::2" has read 1 into
    // piece 0 and 2 into piece 2, with compress 2 and piece_index 3, so one swap exchanges pieces
    // 7 and 2. Without "::" exactly eight pieces are required.
    if (compress) {
        int swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(pieces[piece_index], pieces[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return std::nullopt;
    }

    // Serialize: the first longest run of two or more zero pieces becomes "::".
    int best_start = -1, best_length = 1;
    for (int i = 0; i < 8;) {
        if (pieces[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && pieces[j] == 0) ++j;
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j;
    }
    std::string out = "[";
    bool ignore0 = false;
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && pieces[i] == 0) continue;
        ignore0 = false;
        if (i == best_start) {
            // The piece before the run has already written its own colon, so one more completes
            // "::"; a run at the start has no such piece and writes both. "1::2" is built from
            // "1:", ":" and "2".
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string hex;
        std::uint16_t v = pieces[i];
        do {
            hex.insert(hex.begin(), kHex[v & 0xF]);
            v >>= 4;
        } while (v != 0);
        out += hex;
        if (i != 7) out += ":";
    }
    out += "]";
    return out;
}

// --- hosts ----------------------------------------------------------------

std::optional<std::string> domain_to_ascii(const std::string& domain) {
    // libidn2 reads NUL-terminated text only, so a NUL that came from "%00"
    // would cut the host short there and hide everything after it from the
    // checks below. An ASCII forbidden code point stays what it is through
    // the UTS #46 mapping, so refusing it first gives the standard's answer.
    for (const char c : domain)
        if (static_cast<unsigned char>(c) < 0x80 && is_forbidden_domain_code_point(c)) return std::nullopt;
    bool ascii = true;
    for (const char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        // ASCII labels need no IDNA processing beyond lower-casing unless one
        // claims to be Punycode, which must then decode to a valid label.
        std::string lowered = lower(domain);
        bool punycode = false;
        for (const auto label : split_dots(lowered)) punycode = punycode || label.starts_with("xn--");
        if (!punycode) return lowered;
    }
    char* out = nullptr;
    const int rc = idn2_to_ascii_8z(domain.c_str(), &out, IDN2_NONTRANSITIONAL);
    // Takes ownership before the result code is looked at, so the library's buffer is released on
    // the failure returns as well.
    std::unique_ptr<char, decltype(&idn2_free)> owned(out, &idn2_free);
    if (rc != IDN2_OK || out == nullptr) return std::nullopt;
    std::string result = out;
    if (result.empty()) return std::nullopt;
    return lower(result);
}

std::optional<std::string> parse_host(std::string_view input, bool not_special) {
    // Brackets mean IPv6 for special and other schemes alike, so they are tested first. After that
    // a non-special host stays opaque: its letter case is kept, it is not read as IPv4, and empty
    // text is accepted as an empty host.
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) return std::nullopt;
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (not_special) {
        for (const char c : input)
            if (is_forbidden_host_code_point(c)) return std::nullopt;
        std::string out;
        for (const char c : input) percent_encode_into(out, c, in_c0_control_set);
        return out;
    }
    const std::string domain = percent_decode(input);
    // run_parser checked the raw text, but decoding can bring in new bytes: "%FF" is valid ASCII
    // before decoding and not UTF-8 after it.
    if (!valid_utf8(domain)) return std::nullopt;
    auto ascii = domain_to_ascii(domain);
    if (!ascii) return std::nullopt;
    // The mapping can turn a non-ASCII character, such as a full-width form, into a forbidden
    // ASCII one, so the check inside domain_to_ascii, made before the mapping, is not enough.
    for (const char c : *ascii)
        if (is_forbidden_domain_code_point(c)) return std::nullopt;
    // Tested on the decoded and mapped name, so escaped digits count as well: "%31%32%37.1"
    // becomes "127.1" and then 127.0.0.1.
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

// --- paths ----------------------------------------------------------------

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
// Stored paths are tested with this stricter form, because the path state rewrites "C|" to "C:"
// before it stores a leading drive letter.
bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
bool is_single_dot(std::string_view s) { return s == "." || lower(s) == "%2e"; }
// Escaped dots count as dots in either letter case, so "/a/%2e%2E/b" becomes "/b" just as
// "/a/../b" does.
bool is_double_dot(std::string_view s) {
    const auto l = lower(s);
    return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// A file path that consists of just a drive letter is kept, so ".." cannot climb above "C:". On an
// empty path nothing happens, which makes "/../a" the same as "/a".
void shorten_path(Url& url) {
    if (url.scheme == "file" && url.path.size() == 1 &&
        is_normalized_windows_drive_letter(url.path[0]))
        return;
    if (!url.path.empty()) url.path.pop_back();
}

// `rest` starts with a drive letter such as "c:" or "c|" that ends there or
// is followed by a slash, "?" or "#".
bool starts_with_windows_drive_letter(std::string_view rest) {
    if (rest.size() < 2 || !is_windows_drive_letter(rest.substr(0, 2))) return false;
    if (rest.size() == 2) return true;
    const char next = rest[2];
    return next == '/' || next == '\\' || next == '?' || next == '#';
}

enum class State {
    scheme_start, scheme, no_scheme, special_relative_or_authority, relative, relative_slash,
    special_authority_slashes, special_authority_ignore_slashes,
    path_or_authority, authority, host, port, file, file_slash, file_host, path_start, path,
    opaque_path, query, fragment,
};

}  // namespace

// "file" has no default port yet is special, so a missing port must not be taken to mean that the
// scheme is not special.
bool Url::is_special() const { return default_port(scheme).has_value() || scheme == "file"; }

// Expects lower case, the form in which run_parser stores a scheme; "HTTP" gives none.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// Segments are stored without slashes: "a" followed by an empty segment gives "/a/", and a path
// without segments gives empty text.
std::string Url::pathname() const {
    if (opaque_path) return opaque_path_text;
    std::string out;
    for (const auto& segment : path) out += "/" + segment;
    return out;
}

std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += *host;
        if (port) out += ":" + std::to_string(*port);
    } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
        // Without a host, an empty first segment would put "//" right after the scheme, and
        // reading the text again would take the next segment for a host. The segments "" and "x"
        // are therefore written as "/.//x".
        out += "/.";
    }
    out += pathname();
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::string Url::origin() const {
    if (scheme == "blob") {
        // A blob URL carries the origin of the page that made it.
        auto inner = parse(pathname());
        if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
        return "null";
    }
    if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
        scheme == "ftp") {
        std::string out = scheme + "://" + host.value_or("");
        if (port) out += ":" + std::to_string(*port);
        return out;
    }
    return "null";
}

namespace {

// The basic URL parser without a state override. `base` is null for an
// absolute URL.
Result<Url> run_parser(std::string_view raw, const Url* base) {
    auto fail = [] { return make_error(std::string(kInvalid)); };
    if (!valid_utf8(raw)) return fail();

    // Drop surrounding C0 controls and spaces, then every tab and line break.
    std::size_t first = 0, last = raw.size();
    while (first < last && static_cast<unsigned char>(raw[first]) <= 0x20) ++first;
    while (last > first && static_cast<unsigned char>(raw[last - 1]) <= 0x20) --last;
    std::string input;
    for (std::size_t i = first; i < last; ++i)
        if (raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r') input.push_back(raw[i]);

    Url url;
    State state = State::scheme_start;
    std::string buffer;
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
    constexpr int kEof = -1;
    // Bytes are returned as 0 to 255 so that none can be mistaken for kEof, which a negative char
    // could be.
    auto at = [&](std::ptrdiff_t i) -> int {
        return (i >= 0 && static_cast<std::size_t>(i) < input.size())
                   ? static_cast<unsigned char>(input[static_cast<std::size_t>(i)])
                   : kEof;
    };
    // The text after position p, without the byte at p; callers that want that byte included pass
    // p - 1. The start is clamped to the input, so substr cannot throw at either end.
    auto remaining = [&](std::ptrdiff_t p) {
        return std::string_view(input).substr(
            std::min(input.size(), static_cast<std::size_t>(std::max<std::ptrdiff_t>(p + 1, 0))));
    };

    // Each round feeds one byte, or kEof, to the current state. A state that hands its byte on
    // steps p back so that the next state reads the same byte again; without that step the byte
    // would be lost.
    for (std::ptrdiff_t p = 0;; ++p) {
        const int c = at(p);
        const bool special = url.is_special();
        const bool special_backslash = special && c == '\\';
        switch (state) {
            case State::scheme_start:
                if (c != kEof && is_ascii_alpha(static_cast<char>(c))) {
                    buffer.push_back(to_lower(static_cast<char>(c)));
                    state = State::scheme;
                } else {
                    state = State::no_scheme;
                    --p;
                }
                break;
            case State::scheme:
                if (c != kEof && (is_ascii_alpha(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)) ||
                                  c == '+' || c == '-' || c == '.')) {
                    buffer.push_back(to_lower(static_cast<char>(c)));
                } else if (c == ':') {
                    url.scheme = buffer;
                    buffer.clear();
                    // "file" has to be tested before the special branches, because is_special() is
                    // true for it as well and would send it to the authority states.
                    if (url.scheme == "file") {
                        state = State::file;
                    } else if (url.is_special() && base && base->scheme == url.scheme) {
                        state = State::special_relative_or_authority;
                    } else if (url.is_special()) {
                        state = State::special_authority_slashes;
                    } else if (remaining(p).starts_with("/")) {
                        state = State::path_or_authority;
                        ++p;
                    } else {
                        url.opaque_path = true;
                        state = State::opaque_path;
                    }
                } else {
                    // Not a scheme after all: read the whole input again as
                    // a reference relative to the base.
                    buffer.clear();
                    state = State::no_scheme;
                    p = -1;
                }
                break;
            case State::no_scheme:
                // A base with an opaque path has no segments to resolve against, so only a new
                // fragment is accepted: "#x" against "mailto:a" gives "mailto:a#x".
                if (!base || (base->opaque_path && c != '#')) return fail();
                if (base->opaque_path) {
                    url.scheme = base->scheme;
                    url.opaque_path = true;
                    url.opaque_path_text = base->opaque_path_text;
                    url.query = base->query;
                    url.fragment = "";
                    state = State::fragment;
                } else {
                    state = base->scheme == "file" ? State::file : State::relative;
                    --p;
                }
                break;
            case State::special_relative_or_authority:
                if (c == '/' && remaining(p).starts_with("/")) {
                    state = State::special_authority_ignore_slashes;
                    ++p;
                } else {
                    state = State::relative;
                    --p;
                }
                break;
            case State::relative:
                // The scheme may be set only now, so the flag computed at the top of this round
                // can be out of date; the test below calls is_special() again.
                url.scheme = base->scheme;
                if (c == '/' || (url.is_special() && c == '\\')) {
                    state = State::relative_slash;
                } else {
                    // Copies the base, then drops what the reference replaces: "?x" keeps the
                    // path, "#x" also keeps the query, and "d" against "/a/b" gives "/a/d". An
                    // empty reference keeps the query, but the base's fragment is not copied.
                    url.username = base->username;
                    url.password = base->password;
                    url.host = base->host;
                    url.port = base->port;
                    url.path = base->path;
                    url.query = base->query;
                    if (c == '?') {
                        url.query = "";
                        state = State::query;
                    } else if (c == '#') {
                        url.fragment = "";
                        state = State::fragment;
                    } else if (c != kEof) {
                        url.query.reset();
                        shorten_path(url);
                        state = State::path;
                        --p;
                    }
                }
                break;
            case State::relative_slash:
                if (url.is_special() && (c == '/' || c == '\\')) {
                    state = State::special_authority_ignore_slashes;
                } else if (c == '/') {
                    state = State::authority;
                } else {
                    url.username = base->username;
                    url.password = base->password;
                    url.host = base->host;
                    url.port = base->port;
                    state = State::path;
                    --p;
                }
                break;
            case State::special_authority_slashes:
                if (c == '/' && remaining(p).starts_with("/")) {
                    state = State::special_authority_ignore_slashes;
                    ++p;
                } else {
                    state = State::special_authority_ignore_slashes;
                    --p;
                }
                break;
            case State::special_authority_ignore_slashes:
                if (c != '/' && c != '\\') {
                    state = State::authority;
                    --p;
                }
                break;
            case State::path_or_authority:
                if (c == '/') {
                    state = State::authority;
                } else {
                    state = State::path;
                    --p;
                }
                break;
            case State::authority:
                if (c == '@') {
                    // An earlier "@" turned out to belong to the credentials, so it is put back in
                    // encoded form: "a@b@host" gives user name "a%40b".
                    if (at_sign_seen) buffer.insert(0, "%40");
                    at_sign_seen = true;
                    for (const char b : buffer) {
                        if (b == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        percent_encode_into(password_token_seen ? url.password : url.username, b,
                                            in_userinfo_set);
                    }
                    buffer.clear();
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || special_backslash) {
                    if (at_sign_seen && buffer.empty()) return fail();
                    p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                    buffer.clear();
                    state = State::host;
                } else {
                    buffer.push_back(static_cast<char>(c));
                }
                break;
            case State::host:
                // Colons between brackets belong to an IPv6 address: in "[::1]:80" only the last
                // one starts the port.
                if (c == ':' && !inside_brackets) {
                    if (buffer.empty()) return fail();
                    auto host = parse_host(buffer, !special);
                    if (!host) return fail();
                    url.host = std::move(*host);
                    buffer.clear();
                    state = State::port;
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || special_backslash) {
                    --p;
                    if (special && buffer.empty()) return fail();
                    auto host = parse_host(buffer, !special);
                    if (!host) return fail();
                    url.host = std::move(*host);
                    buffer.clear();
                    state = State::path_start;
                } else {
                    if (c == '[') inside_brackets = true;
                    if (c == ']') inside_brackets = false;
                    buffer.push_back(static_cast<char>(c));
                }
                break;
            case State::port:
                if (c != kEof && is_ascii_digit(static_cast<char>(c))) {
                    buffer.push_back(static_cast<char>(c));
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || special_backslash) {
                    if (!buffer.empty()) {
                        std::uint32_t port = 0;
                        for (const char d : buffer) {
                            port = port * 10 + static_cast<std::uint32_t>(d - '0');
                            // Testing after each digit keeps the number small, so a long run of
                            // digits cannot overflow, while leading zeros do no harm.
                            if (port > 65535) return fail();
                        }
                        if (default_port(url.scheme) == port) url.port.reset();
                        else url.port = static_cast<std::uint16_t>(port);
                        buffer.clear();
                    }
                    state = State::path_start;
                    --p;
                } else {
                    return fail();
                }
                break;
            case State::file:
                url.scheme = "file";
                url.host = "";
                if (c == '/' || c == '\\') {
                    state = State::file_slash;
                } else if (base && base->scheme == "file") {
                    url.host = base->host;
                    url.path = base->path;
                    url.query = base->query;
                    if (c == '?') {
                        url.query = "";
                        state = State::query;
                    } else if (c == '#') {
                        url.fragment = "";
                        state = State::fragment;
                    } else if (c != kEof) {
                        url.query.reset();
                        // p - 1 makes the text start at the current byte. A reference that begins
                        // with a drive letter, such as "c|/x", replaces the base path instead of
                        // being appended to its folder.
                        if (!starts_with_windows_drive_letter(remaining(p - 1))) shorten_path(url);
                        else url.path.clear();
                        state = State::path;
                        --p;
                    }
                } else {
                    state = State::path;
                    --p;
                }
                break;
            case State::file_slash:
                if (c == '/' || c == '\\') {
                    state = State::file_host;
                } else {
                    if (base && base->scheme == "file") {
                        url.host = base->host;
                        if (!starts_with_windows_drive_letter(remaining(p - 1)) && !base->path.empty() &&
                            is_normalized_windows_drive_letter(base->path[0]))
                            url.path.push_back(base->path[0]);
                    }
                    state = State::path;
                    --p;
                }
                break;
            case State::file_host:
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p;
                    if (is_windows_drive_letter(buffer)) {
                        state = State::path;  // the drive letter becomes the first segment
                    } else if (buffer.empty()) {
                        url.host = "";
                        state = State::path_start;
                    } else {
                        auto host = parse_host(buffer, false);
                        if (!host) return fail();
                        url.host = *host == "localhost" ? std::string() : std::move(*host);
                        buffer.clear();
                        state = State::path_start;
                    }
                } else {
                    buffer.push_back(static_cast<char>(c));
                }
                break;
            case State::path_start:
                if (special) {
                    state = State::path;
                    if (c != '/' && c != '\\') --p;
                } else if (c == '?') {
                    url.query = "";
                    state = State::query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::fragment;
                } else if (c != kEof) {
                    state = State::path;
                    if (c != '/') --p;
                }
                break;
            case State::path:
                if (c == kEof || c == '/' || special_backslash || c == '?' || c == '#') {
                    const bool slash = c == '/' || special_backslash;
                    // A dot segment at the end leaves an empty segment behind so that the trailing
                    // slash survives: "/a/b/.." gives "/a/" and "/a/." gives "/a/". When a slash
                    // follows, nothing is added, because the next segment takes that place.
                    if (is_double_dot(buffer)) {
                        shorten_path(url);
                        if (!slash) url.path.emplace_back();
                    } else if (is_single_dot(buffer) && !slash) {
                        url.path.emplace_back();
                    } else if (!is_single_dot(buffer)) {
                        if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer))
                            buffer[1] = ':';
                        url.path.push_back(buffer);
                    }
                    buffer.clear();
                    if (c == '?') {
                        url.query = "";
                        state = State::query;
                    } else if (c == '#') {
                        url.fragment = "";
                        state = State::fragment;
                    }
                } else {
                    percent_encode_into(buffer, static_cast<char>(c), in_path_set);
                }
                break;
            case State::opaque_path:
                if (c == '?') {
                    url.query = "";
                    state = State::query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::fragment;
                } else if (c == ' ' && (remaining(p).starts_with("?") || remaining(p).starts_with("#"))) {
                    // A space that ends the path would be lost once the query
                    // or fragment is removed again.
                    url.opaque_path_text += "%20";
                } else if (c != kEof) {
                    percent_encode_into(url.opaque_path_text, static_cast<char>(c), in_c0_control_set);
                }
                break;
            case State::query:
                // Encoding waits until the query ends. The set depends on the scheme: an
                // apostrophe becomes "%27" in an http URL and stays as it is under a non-special
                // scheme.
                if (c == '#' || c == kEof) {
                    for (const char b : buffer)
                        percent_encode_into(*url.query, b, special ? in_special_query_set : in_query_set);
                    buffer.clear();
                    if (c == '#') {
                        url.fragment = "";
                        state = State::fragment;
                    }
                } else {
                    buffer.push_back(static_cast<char>(c));
                }
                break;
            case State::fragment:
                // No byte leads out of this state, so a further "#" is kept as plain text and
                // "#a#b" has the fragment "a#b".
                if (c != kEof) percent_encode_into(*url.fragment, static_cast<char>(c), in_fragment_set);
                break;
        }
        // p is tested as well as c because a state may have stepped back at the end of the input;
        // the next state then still gets its own round with kEof, in which it stores its buffer.
        if (c == kEof && p >= static_cast<std::ptrdiff_t>(input.size())) break;
    }
    return url;
}

}  // namespace

// Without a base, text that has no scheme, such as "/x", is refused.
Result<Url> parse(std::string_view input) { return run_parser(input, nullptr); }

// The base is read during the call only; what the result takes from it is copied.
Result<Url> parse(std::string_view input, const Url& base) { return run_parser(input, &base); }

}  // namespace zantro::url
