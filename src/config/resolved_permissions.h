// The capability resolved against the manifests: which shell plug-in commands
// the page may call and the global file-system scope. Resolved once by
// build_app_context; read-only afterwards, from any thread without a lock.
// check_plugin_command answers "Command <name> not allowed by ACL" or
// "Command <name> not found".
#pragma once

#include "common/result.h"
#include "config/permission_manifests.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zantro::config {

// What one permission contributed to a command key.
struct Grant {
    std::vector<std::string> windows;   // glob patterns on the calling window's label
    std::vector<std::string> webviews;  // glob patterns on the calling web view's label
    bool local_origin = true;           // only the embedded front end may call
    std::optional<std::size_t> command_scope;  // index into command_scopes
};

struct ScopeEntries {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

struct ResolvedPermissions {
    // Key: "plugin:<plug-in>|<command>"; one grant per permission, in the order met.
    std::map<std::string, std::vector<Grant>> allowed;
    std::map<std::string, std::vector<Grant>> denied;
    std::vector<ScopeEntries> command_scopes;
    std::map<std::string, ScopeEntries> global_scopes;  // plug-in name -> scope
    // Every command key some manifest declares, granted or not.
    std::set<std::string> known_commands;
};

// Resolves the capability for one target system. Fails only on a name that no
// manifest has, which is a fault of the tables themselves.
Result<ResolvedPermissions> resolve_capability(const Manifests& manifests, const Capability& capability,
                                               Platform target);

// The page's call of a shell plug-in command (name "plugin:<plug-in>|<command>"
// exactly as sent), from the window with this label, from the embedded front
// end or not. Any thread.
Status check_plugin_command(const ResolvedPermissions& resolved, std::string_view name,
                            std::string_view window_label, bool local_origin);

// Glob match of a label: '*' any run of characters, '?' one character. File
// system scopes match each path segment by the same rule.
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace zantro::config
