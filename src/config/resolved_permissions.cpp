/*
 * Flattens the named permissions of a capability into lookup tables keyed by command, then answers
 * whether a window may call a given command. Resolver walks each capability entry through nested
 * sets down to single permissions and records grants, denials and path scopes.
 * check_plugin_command afterwards only reads those tables, so resolving has to come first and any
 * change to a manifest or capability requires resolving again. An unknown name stops the
 * resolution with an error instead of being skipped.
 */
#include "config/resolved_permissions.h"

#include <algorithm>

namespace zantro::config {
namespace {

// "rozi:window" serves commands under the plug-in name "window".
std::string plugin_name(std::string_view manifest) {
    // The colon is part of the prefix, so the manifest "rozi" itself keeps its name while
    // "rozi:window" becomes "window".
    constexpr std::string_view kRoziPrefix = "rozi:";
    if (manifest.starts_with(kRoziPrefix)) return std::string(manifest.substr(kRoziPrefix.size()));
    return std::string(manifest);
}

// Builds the key shared by all command tables, for example "plugin:window|close".
// check_plugin_command expects its name argument in exactly this form.
std::string command_key(std::string_view manifest, std::string_view command) {
    return "plugin:" + plugin_name(manifest) + "|" + std::string(command);
}

// Meant for one run: run moves the collected result out. The manifests and the capability are held
// by reference and must outlive the object.
class Resolver {
public:
    Resolver(const Manifests& manifests, const Capability& capability, Platform target)
        : m_manifests(manifests), m_capability(capability), m_target(target) {}

    Result<ResolvedPermissions> run() {
        for (const auto& [name, manifest] : m_manifests) {
            // Commands of all manifests are recorded, granted or not, so that a later check can
            // tell a command that does not exist from one that is not allowed.
            for (const auto& command : manifest.commands) m_out.known_commands.insert(command_key(name, command));
        }
        for (const auto& entry : m_capability.permissions) {
            // Splits at the last colon because manifest names may contain one:
            // "rozi:window:allow-destroy" gives "rozi:window" and "allow-destroy".
            const auto colon = entry.rfind(':');
            if (colon == std::string::npos) return make_error("permission without a manifest: " + entry);
            // "rozi:default" names the default set of the manifest "rozi".
            if (Status s = expand(entry.substr(0, colon), entry.substr(colon + 1)); !s) {
                return std::move(s).take_error();
            }
        }
        return std::move(m_out);
    }

private:
    // Sets are looked up before permissions, so a set hides a permission of the same name. The
    // recursion ends at permissions, which means sets must not contain each other in a circle.
    // "default" on a manifest without a default set falls through to the permission lookup and
    // normally ends as an unknown permission.
    Status expand(const std::string& manifest_name, const std::string& id) {
        const auto found = m_manifests.find(manifest_name);
        if (found == m_manifests.end()) return make_error("unknown manifest: " + manifest_name);
        const Manifest& manifest = found->second;

        const PermissionSet* set = nullptr;
        if (id == "default") {
            if (manifest.default_set) set = &*manifest.default_set;
        } else if (auto s = manifest.sets.find(id); s != manifest.sets.end()) {
            set = &s->second;
        }
        if (set) {
            for (const auto& member : set->permissions) {
                // A member with a colon names another manifest's permission or set.
                if (const auto colon = member.rfind(':'); colon != std::string::npos) {
                    if (Status s = expand(member.substr(0, colon), member.substr(colon + 1)); !s) return s;
                } else if (Status s = expand(manifest_name, member); !s) {
                    return s;
                }
            }
            return {};
        }
        const auto permission = manifest.permissions.find(id);
        if (permission == manifest.permissions.end()) {
            return make_error("unknown permission: " + manifest_name + ":" + id);
        }
        apply(manifest_name, permission->second);
        return {};
    }

    void apply(const std::string& manifest_name, const Permission& p) {
        // A permission without a platform list applies everywhere; one for other platforms is
        // dropped quietly.
        if (p.platforms && std::find(p.platforms->begin(), p.platforms->end(), m_target) == p.platforms->end()) {
            return;
        }
        const Grant grant{m_capability.windows, m_capability.webviews, m_capability.local_origin_only, std::nullopt};
        // A permission reached by two routes adds its grant twice. This does not change the
        // answer, since one matching grant is enough.
        for (const auto& command : p.allow) m_out.allowed[command_key(manifest_name, command)].push_back(grant);
        for (const auto& command : p.deny) m_out.denied[command_key(manifest_name, command)].push_back(grant);
        if (p.scope && p.allow.empty() && p.deny.empty()) {
            ScopeEntries& global = m_out.global_scopes[plugin_name(manifest_name)];
            global.allow.insert(global.allow.end(), p.scope->allow.begin(), p.scope->allow.end());
            global.deny.insert(global.deny.end(), p.scope->deny.begin(), p.scope->deny.end());
        }
    }

    const Manifests& m_manifests;
    const Capability& m_capability;
    Platform m_target;
    ResolvedPermissions m_out;
};

// A grant restricted to local origins never matches a remote one, whatever the window. An empty
// window list matches no window.
bool grant_matches(const Grant& grant, std::string_view window_label, bool local_origin) {
    if (grant.local_origin && !local_origin) return false;
    return std::any_of(grant.windows.begin(), grant.windows.end(),
                       [&](const std::string& pattern) { return label_matches(pattern, window_label); });
}

}  // namespace

Result<ResolvedPermissions> resolve_capability(const Manifests& manifests, const Capability& capability,
                                               Platform target) {
    return Resolver(manifests, capability, target).run();
}

// "*" stands for any run of characters, including none, and "?" for exactly one. With "ma*n" and
// "main", the star first tries "in" against "n" and fails, then skips "i" and matches.
bool label_matches(std::string_view pattern, std::string_view label) {
    if (pattern.empty()) return label.empty();
    if (pattern.front() == '*') {
        // The bound includes the full length, so the star can also take the whole rest of the
        // label or match an empty one.
        for (std::size_t skip = 0; skip <= label.size(); ++skip) {
            if (label_matches(pattern.substr(1), label.substr(skip))) return true;
        }
        return false;
    }
    if (label.empty()) return false;
    if (pattern.front() != '?' && pattern.front() != label.front()) return false;
    return label_matches(pattern.substr(1), label.substr(1));
}

// Refusal is the default: a known command without a matching allow grant is rejected even if
// nothing denies it.
Status check_plugin_command(const ResolvedPermissions& resolved, std::string_view name,
                            std::string_view window_label, bool local_origin) {
    const std::string key(name);
    if (!resolved.known_commands.contains(key)) return make_error("Command " + key + " not found");
    const auto matches = [&](const std::map<std::string, std::vector<Grant>>& table) {
        const auto found = table.find(key);
        if (found == table.end()) return false;
        return std::any_of(found->second.begin(), found->second.end(),
                           [&](const Grant& g) { return grant_matches(g, window_label, local_origin); });
    };
    // A deny grant outweighs any allow grant.
    if (matches(resolved.denied) || !matches(resolved.allowed)) {
        return make_error("Command " + key + " not allowed by ACL");
    }
    return {};
}

}  // namespace zantro::config
