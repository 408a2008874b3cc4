/*
 * Each add() call writes one package version to disk, packs it with tar, hashes the archive and
 * registers routes for the tarball and for the JSON document that lists the versions. Manifests
 * gathered in m_versions last between calls, so a package's document is rebuilt with its earlier
 * versions still in it. The order matters: the digest needs the finished tarball, and the document
 * needs the digest.
 */
#include "fakes/npm_registry.h"

#include "common/base64.h"
#include "platform/child_process.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <fstream>
#include <iterator>

namespace zantro::fakes {
namespace {

namespace fs = std::filesystem;

// Turns a scoped name into a single path component, so "@scope/name" becomes "_scope_name" and its
// folder lies directly under the work folder.
std::string flat_name(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        if (c == '/' || c == '@') c = '_';
    }
    return out;
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Hashes the raw bytes and encodes the binary digest, not its hex text, because that is the form
// npm compares in an integrity field.
std::string sha512_integrity(const std::string& bytes) {
    std::uint8_t digest[crypto_hash_sha512_BYTES];
    crypto_hash_sha512(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return "sha512-" + base64::encode(digest);
}

}  // namespace

NpmRegistry::NpmRegistry(fs::path work) : m_work(std::move(work)) {
    [[maybe_unused]] static const int sodium_ready = sodium_init();
}

bool NpmRegistry::add(const FakePackage& package) {
    using nlohmann::json;
    const std::string flat = flat_name(package.name) + "-" + package.version;
    const fs::path root = m_work / flat;
    // Without this, files of an earlier add() of the same version would be packed into the new
    // tarball.
    fs::remove_all(root);
    json manifest = {{"name", package.name}, {"version", package.version}};
    if (!package.dependencies.empty()) manifest["dependencies"] = package.dependencies;
    if (!package.scripts.empty()) manifest["scripts"] = package.scripts;
    for (const auto& [path, content] : package.files) write_file(root / "package" / path, content);
    // Written before "dist" and "hasInstallScript" join the manifest: the packed file cannot
    // contain the digest of the archive it is part of.
    if (!package.files.contains("package.json")) write_file(root / "package" / "package.json", manifest.dump(2));

    const fs::path tarball = m_work / (flat + ".tgz");
    auto packed = platform::run_child({
        .program = "/bin/tar",
        // Same files, same bytes: lockfiles in the fixtures record these
        // tarballs' digests.
        .arguments = {"--sort=name", "--mtime=@0", "--owner=0", "--group=0", "--numeric-owner", "--mode=a=rX,u+w",
                      "-I", "gzip -n", "-cf", tarball.string(), "-C", root.string(), "package"},
        .deadline = std::chrono::seconds(30),
    });
    // Leaves before m_versions or a route changes, so a failed packing announces nothing.
    if (!packed || packed->end != platform::ChildEnd::exited || packed->exit_code != 0) return false;
    std::string bytes = read_file(tarball);
    // Where the public registry keeps it, so that a lockfile's "resolved"
    // address maps onto this registry.
    const std::string base_name = package.name.substr(package.name.find('/') + 1);
    // For "@scope/name" 1.0.1 this gives "/@scope/name/-/name-1.0.1.tgz"; without a slash, npos +
    // 1 wraps to 0 and the whole name is kept.
    const std::string tarball_path = "/" + package.name + "/-/" + base_name + "-" + package.version + ".tgz";

    std::string integrity = sha512_integrity(bytes);
    // Still a well-formed digest, but of other bytes; the tarball itself is served unchanged.
    if (package.wrong_integrity) integrity = sha512_integrity(bytes + "changed");
    manifest["dist"] = {{"tarball", base_url() + tarball_path}, {"integrity", integrity}};
    if (package.scripts.contains("install") || package.scripts.contains("preinstall") ||
        package.scripts.contains("postinstall")) {
        manifest["hasInstallScript"] = true;
    }
    m_versions[package.name][package.version] = manifest.dump();

    json packument = {{"name", package.name}, {"versions", json::object()}};
    std::string latest;
    for (const auto& [version, text] : m_versions[package.name]) {
        packument["versions"][version] = json::parse(text);
        latest = version;
    }
    packument["dist-tags"] = {{"latest", latest}};
    m_server.route(tarball_path, {.body = std::move(bytes), .headers = {{"Content-Type", "application/octet-stream"}}});
    FakeResponse document{
        .body = packument.dump(), .headers = {{"Content-Type", "application/json"}}, .delay = package.delay};
    std::string escaped = package.name;
    // A client may send the slash of a scoped name raw, as %2F or as %2f, so each spelling gets
    // its own route; an unscoped name needs only the last one.
    if (const auto slash = escaped.find('/'); slash != std::string::npos) {
        m_server.route("/" + escaped, document);
        m_server.route("/" + escaped.substr(0, slash) + "%2F" + escaped.substr(slash + 1), document);
        escaped = escaped.substr(0, slash) + "%2f" + escaped.substr(slash + 1);
    }
    m_server.route("/" + escaped, document);
    return true;
}

}  // namespace zantro::fakes
