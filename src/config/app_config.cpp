/*
 * Assembles the application's context from compiled-in constants, and parses and orders version
 * texts. build_app_context fills the configuration first, then parses the version, then resolves
 * the permission tables from the manifests it has just stored in the same context. A constant that
 * fails its check ends the build with an exception, so no partly filled context is returned. The
 * version functions keep no state: a text is cut into parts, each part is checked, and the
 * resulting values are compared field by field.
 */
#include "config/app_config.h"

#include "common/base64.h"
#include "common/endpoints.h"
#include "common/http_client.h"
#include "config/app_identity.h"
#include "config/update_key.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace zantro::config {
namespace {

constexpr std::string_view kDevUrl = "http://127.0.0.1:5173/";
constexpr std::string_view kFrontendDist = "../web/dist";

UpdaterConfig updater_config() {
    UpdaterConfig u;
    // The two texts are joined as they are; the feed path brings its own leading slash.
    u.endpoints = {std::string(endpoints::default_base_url(endpoints::kUpdates)) + std::string(kUpdateFeedPath)};
    // The whole key file is encoded, not just the key inside it.
    u.pubkey = base64::encode(std::span(reinterpret_cast<const std::uint8_t*>(kUpdatePublicKeyFile.data()),
                                        kUpdatePublicKeyFile.size()));
    u.signed_versions_required = true;
    return u;
}

// Identifiers of a pre-release or build part: non-empty, [0-9A-Za-z-].
bool valid_identifiers(std::string_view text) {
    if (text.empty()) return false;
    std::size_t start = 0;
    while (true) {
        // Positions count from the start of the whole text. "rc.1" yields "rc", then "1" from
        // position 3; "rc." and "a..b" each yield an empty part and are refused.
        const auto dot = text.find('.', start);
        const auto part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty()) return false;
        for (char c : part) {
            // std::isalnum is undefined for negative values, which a plain char can hold for bytes
            // above 127, hence the cast.
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
        }
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

bool numeric(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<unsigned> number(std::string_view s) {
    // "0" passes, "01" does not. The digit check also keeps signs and spaces out.
    if (!numeric(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A number too large for unsigned sets ec, so it is refused instead of wrapping round.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

int compare_pre_release(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return a.empty() ? (b.empty() ? 0 : 1) : -1;  // a release outranks a pre-release
    while (true) {
        // Without a further dot, substr takes all that is left, so the last identifier needs no
        // special case.
        const auto da = a.find('.'), db = b.find('.');
        const auto pa = a.substr(0, da), pb = b.substr(0, db);
        if (pa != pb) {
            const bool na = numeric(pa), nb = numeric(pb);
            if (na && nb) {
                // The digit count decides before the text does, so nothing is converted and
                // nothing can overflow: in "rc.2" against "rc.10", 2 ranks lower, although "10"
                // sorts first as text.
                if (pa.size() != pb.size()) return pa.size() < pb.size() ? -1 : 1;
                return pa < pb ? -1 : 1;
            }
            if (na != nb) return na ? -1 : 1;  // numeric identifiers rank lower
            return pa < pb ? -1 : 1;
        }
        // The identifiers so far are equal here. "alpha" against "alpha.1" ends first and gives
        // -1.
        if (da == std::string_view::npos || db == std::string_view::npos) {
            if (da == db) return 0;
            return da == std::string_view::npos ? -1 : 1;  // fewer identifiers rank lower
        }
        a.remove_prefix(da + 1);
        b.remove_prefix(db + 1);
    }
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion v;
    // The build part must be cut off before the search for '-', because it may contain one:
    // "1.2.3+a-b" has the build "a-b" and no pre-release.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        if (!valid_identifiers(text.substr(plus + 1))) return std::nullopt;
        v.build = std::string(text.substr(plus + 1));
        text = text.substr(0, plus);
    }
    // Only the first '-' separates; "1.0.0-x-y" has the pre-release "x-y".
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        if (!valid_identifiers(text.substr(dash + 1))) return std::nullopt;
        v.pre_release = std::string(text.substr(dash + 1));
        text = text.substr(0, dash);
    }
    const auto d1 = text.find('.');
    if (d1 == std::string_view::npos) return std::nullopt;
    const auto d2 = text.find('.', d1 + 1);
    if (d2 == std::string_view::npos) return std::nullopt;
    const auto major = number(text.substr(0, d1));
    const auto minor = number(text.substr(d1 + 1, d2 - d1 - 1));
    const auto patch = number(text.substr(d2 + 1));
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    return compare_pre_release(a.pre_release, b.pre_release);
}

AppContext build_app_context(const assets::EmbeddedAssetTable& assets) {
    AppContext context;
    AppConfig& c = context.config;
    c.product_name = std::string(kProductName);
    c.version = std::string(kVersion);
    c.identifier = std::string(kIdentifier);
    c.window.title = std::string(kProductName);

    // Parsed only as a check; the text itself is what gets stored.
    if (!http::parse_url(kDevUrl)) throw std::runtime_error("the development address is not a URL");
    c.dev_url = std::string(kDevUrl);
    c.frontend_dist = std::string(kFrontendDist);
    c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                      "icons/icon.ico"};
    c.content_security_policy = std::nullopt;

    c.updater = updater_config();
    c.plugins = nlohmann::ordered_json::object();
    c.plugins["updater"] = nlohmann::ordered_json::object();
    // The plug-in settings repeat the typed ones, so c.updater must be filled before this.
    c.plugins["updater"]["endpoints"] = c.updater.endpoints;
    c.plugins["updater"]["pubkey"] = c.updater.pubkey;
    c.plugins["updater"]["requireSignedVersion"] = c.updater.signed_versions_required;

    // Only the address is kept: the table must outlive the context.
    context.assets = &assets;

    const auto version = parse_semantic_version(kVersion);
    if (!version) throw std::runtime_error("the version is not a semantic version");
    context.package = PackageInfo{
        .name = std::string(kProductName),
        .version = *version,
        .authors = "Vorlix",
        .description = "Vorlix Zantro Desktop",
        .package_name = "vorlix-zantro",
    };

    // Must come before the resolving step, which reads the manifests from the context.
    context.manifests = build_manifests();
    auto resolved = resolve_capability(context.manifests, build_capability(), Platform::Linux);
    if (!resolved) throw std::runtime_error("the permission tables do not resolve: " + resolved.error());
    context.permissions = std::move(resolved.value());
    return context;
}

}  // namespace zantro::config
