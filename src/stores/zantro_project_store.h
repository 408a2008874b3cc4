// The project store: the workspace's one project document, kept whole as JSON
// text in row 1 of zantro_project_state. Called by the project commands and by
// the media store's project replace. Errors: "Unsupported Zantro project
// format.", "Zantro project storage is not initialized.", the JSON reader's
// message for a document that does not parse, or the store database's errors.
#pragma once

#include "common/command_message.h"
#include "common/result.h"
#include "stores/store_database.h"

#include <string>
#include <string_view>

namespace zantro::stores {

inline constexpr std::string_view kUnsupportedProjectFormat = "Unsupported Zantro project format.";
inline constexpr std::string_view kProjectNotInitialized = "Zantro project storage is not initialized.";

// Checks that `document` is well-formed JSON whose top-level object holds
// "schema" = "vorlix-zantro" and "version" = 1 (each once, with those types).
// Touches nothing; any thread.
Status check_project_header(std::string_view document);

// The same check by the JSON reader alone, which check_project_header runs
// only on the texts its quick pass does not recognise (see
// project_header_scan.h); the two answer alike. Touches nothing; any thread.
Status read_project_header(std::string_view document);

// The stored document, or `initial` after storing it when nothing is stored
// yet (then `initial` must pass the header check). Blocking; any thread.
Result<std::string> open_project_document(const AppHandle& app, std::string initial);

// Replaces the stored document with `document` after the header check. The
// store must have been opened once. Blocking; any thread.
Status save_project_document(const AppHandle& app, std::string_view document);

// Writes `document` (already checked) into row 1 on an open connection, as one
// statement of the caller's transaction; fails with kProjectNotInitialized
// when the row does not exist.
Status write_project_document(Connection& connection, std::string_view document);

}  // namespace zantro::stores
