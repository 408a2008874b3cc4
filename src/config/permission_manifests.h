// The permission manifests of the shell's plug-ins and the one capability the
// window `main` is granted. Built by build_app_context from the command lists
// below: each command gets its allow-/deny- pair by rule, and only the
// departures (dialog, fs) are spelled out. Pure data; no errors.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zantro::config {

enum class Platform { Linux, Windows, MacOs, Android, Ios };

struct PermissionScope {
    std::vector<nlohmann::json> allow;  // each {"path": pattern}
    std::vector<nlohmann::json> deny;
};

struct Permission {
    std::string identifier;
    std::vector<std::string> allow;  // command names
    std::vector<std::string> deny;
    std::optional<PermissionScope> scope;
    std::optional<std::vector<Platform>> platforms;  // absent: every platform
};

struct PermissionSet {
    std::string identifier;
    std::vector<std::string> permissions;  // permissions or sets of the same manifest
};

struct Manifest {
    std::string name;  // "rozi:window", "fs", ...
    std::vector<std::string> commands;  // every command of the plug-in, identifier order
    std::optional<PermissionSet> default_set;
    std::map<std::string, Permission> permissions;
    std::map<std::string, PermissionSet> sets;
};

using Manifests = std::map<std::string, Manifest>;

// What the window `main` is granted: permission or set names, each
// "<manifest>:<identifier>" ("rozi:default" is the rozi manifest's default set).
struct Capability {
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    bool local_origin_only = true;
    std::vector<std::string> permissions;
};

// The command of the rozi:app plug-in that reports the shell's own version.
inline constexpr const char* kShellVersionCommand = "shell_version";

// The 14 manifests, keyed by name.
Manifests build_manifests();

// The capability of the window `main`.
Capability build_capability();

}  // namespace zantro::config
