// A quick pass over a project document for the common case: a well-formed
// document whose header is the accepted one, written plainly. It decides
// only acceptance, never a refusal: whatever it does not recognise goes to
// the JSON reader of check_project_header, which finds the fault and words
// its message. Any thread: it keeps one parser's memory from call to
// call (see the source), and calls at the same time do not wait for it.
#pragma once

#include <cstddef>
#include <string_view>

namespace zantro::stores {

// How deep the quick pass nests before it leaves a text to the reader: far
// below the depth at which SQLite's JSON reader gives up (1,000 levels in
// current versions, 2,000 in older ones), so a text it accepts also passes the
// table's json_valid check.
inline constexpr std::size_t kPlainScanMaxDepth = 500;

// True only when `text` is strict JSON (RFC 8259, UTF-8 checked, no byte
// order mark, no raw NUL, every number within a double's range, nesting at
// most kPlainScanMaxDepth) whose top-level object holds "schema":
// "vorlix-zantro" and the integer "version": 1, each once. False says nothing
// about the text.
bool plainly_accepted_project_text(std::string_view text);

}  // namespace zantro::stores
