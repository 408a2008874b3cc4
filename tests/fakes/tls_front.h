// HTTPS in front of a plain test server: accepts TLS on 127.0.0.1 with a
// certificate made for one host name, and passes the decrypted bytes both
// ways to a backend port (usually a fakes::HttpServer). Every canned answer
// and fault of the backend then arrives over TLS. The certificate is
// self-signed, made by the openssl program in a folder the caller owns; the
// client trusts it through http::testing::route_https_host.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace zantro::fakes {

class TlsFront {
public:
    // Writes <folder>/cert.pem and <folder>/key.pem for `host`, then listens.
    TlsFront(const std::string& host, unsigned short backend_port, const std::filesystem::path& folder);
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    unsigned short port() const;
    // The certificate to trust (it is its own issuer).
    std::filesystem::path ca_file() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zantro::fakes
