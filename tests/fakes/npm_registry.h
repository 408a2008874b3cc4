// A fake npm registry on 127.0.0.1 for tests: packages made from a few files
// in memory, packed as npm packs them (a gzip tarball with a "package/"
// folder, byte for byte the same for the same files), announced in packuments
// with their real sha512 integrity, and served with the HttpServer fake at the
// public registry's tarball paths. Records every request it got.
#pragma once

#include "fakes/http_server.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

namespace zantro::fakes {

struct FakePackage {
    std::string name;     // "argon2", "@scope/name"
    std::string version;  // "1.0.1"
    // Path inside the package -> content; package.json is written from the
    // fields below when it is not given.
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> dependencies = {};
    std::map<std::string, std::string> scripts = {};
    // Announce a wrong integrity for the tarball (npm must refuse it).
    bool wrong_integrity = false;
    // Before the packument is answered (a slow registry).
    std::chrono::milliseconds delay{0};
};

class NpmRegistry {
public:
    // `work` is a folder the registry may use to pack tarballs.
    explicit NpmRegistry(std::filesystem::path work);

    // Adds (or replaces) one version of a package. Fails the calling test
    // through its return value when packing fails.
    bool add(const FakePackage& package);

    std::string base_url() const { return m_server.base_url(); }
    std::vector<RecordedRequest> requests() const { return m_server.requests(); }

private:
    HttpServer m_server;
    std::filesystem::path m_work;
    std::map<std::string, std::map<std::string, std::string>> m_versions;  // name -> version -> manifest JSON text
};

}  // namespace zantro::fakes
