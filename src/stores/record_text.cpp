/*
 * Normalises and measures UTF-8 text with ICU: each public function converts its input to UTF-16
 * and works there, and those that return text convert the result back. They share the small
 * helpers below but no state, so calls do not affect one another.
 */
#include "stores/record_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace zantro::stores {
namespace {

icu::UnicodeString to_unicode(std::string_view text) {
    // ICU lengths are signed 32-bit, so the text must stay below 2 GiB.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string to_utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

bool is_white_space(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

}  // namespace

std::string trim_white_space(std::string_view text) {
    const icu::UnicodeString value = to_unicode(text);
    int32_t begin = 0;
    int32_t end = value.length();
    while (begin < end && is_white_space(value.char32At(begin))) begin = value.moveIndex32(begin, 1);
    while (end > begin) {
        // end is exclusive, so the last character starts one code point before it; stepping by
        // code point never splits a surrogate pair. For " a ", begin is 1 and end goes from 3 to
        // 2, leaving "a".
        const int32_t last = value.moveIndex32(end, -1);
        if (!is_white_space(value.char32At(last))) break;
        end = last;
    }
    return to_utf8(icu::UnicodeString(value, begin, end - begin));
}

std::string collapse_white_space(std::string_view text) {
    const icu::UnicodeString value = to_unicode(text);
    icu::UnicodeString out;
    bool pending_space = false;
    for (int32_t i = 0; i < value.length(); i = value.moveIndex32(i, 1)) {
        const UChar32 c = value.char32At(i);
        if (is_white_space(c)) {
            // Still false while out is empty, which drops a leading run; a trailing run is never
            // followed by the append below. "  a  b " gives "a b".
            pending_space = !out.isEmpty();
            continue;
        }
        if (pending_space) out.append(static_cast<UChar>(u' '));
        pending_space = false;
        out.append(c);
    }
    return to_utf8(out);
}

std::size_t utf16_length(std::string_view text) { return static_cast<std::size_t>(to_unicode(text).length()); }

std::string full_lower_case(std::string_view text) {
    // Lower-casing can lengthen the text, so a length measured before it may not hold afterwards.
    icu::UnicodeString value = to_unicode(text);
    // The root locale gives the language-independent mapping (no Turkish or
    // Lithuanian rules), with the final-sigma context applied.
    value.toLower(icu::Locale::getRoot());
    return to_utf8(value);
}

}  // namespace zantro::stores
