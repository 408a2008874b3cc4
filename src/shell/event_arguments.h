// The arguments of one call of the bridge's emit function, as the GVariant
// dictionary (a{sv}) WebKit takes: {"event": s, "text": s, "more": i}. WebKit
// walks the dictionary in a way that makes GLib write out a dictionary built
// from parts into fresh memory first, which for a piece of megabytes is a
// copy as costly as the rest of the call; this one is laid out in its
// serialised form from the start, with the text copied into it once. Main
// thread or any other; GLib only, so it is tested on its own.
#pragma once

#include <glib.h>

#include <cstddef>
#include <string_view>

namespace zantro::shell {

// An event whose JSON text is longer than this reaches the page in pieces of
// at most this many bytes (see Shell::emit_json).
inline constexpr std::size_t kEventPieceBytes = std::size_t{1} << 20;

// A new floating a{sv} in GLib's normal serialised form. `event` and `text`
// must hold no NUL byte and be valid UTF-8 (they are trusted as strings).
GVariant* emit_arguments(std::string_view event, std::string_view text, bool more);

}  // namespace zantro::shell
