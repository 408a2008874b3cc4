// Random identifiers: UUIDs of version 4 drawn from the system's random
// source, in canonical text form (36 characters, lower-case hexadecimal,
// hyphenated 8-4-4-4-12). Any thread.
#pragma once

#include <string>
#include <string_view>

namespace zantro::platform {

std::string new_uuid_v4();

// True only for the canonical text of a UUID of any version and variant:
// upper-case digits, braces, a URN prefix, missing hyphens or surrounding
// white space all answer false.
bool is_canonical_uuid(std::string_view text);

}  // namespace zantro::platform
