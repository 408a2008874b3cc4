// Fresh random identifiers from the system's random source (libsodium).
// Any thread.
#pragma once

#include <string>

namespace zantro::platform {

// A random UUID of version 4 in its 36-character lower-case hyphenated form
// (8-4-4-4-12).
std::string random_uuid_v4();

}  // namespace zantro::platform
