#include "fakes/tls_front.h"

#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace zantro::fakes {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// The io_context is declared first so that it is destroyed last, after the acceptor that refers to
// it.
struct TlsFront::Impl {
    asio::io_context io;
    ssl::context tls{ssl::context::tls_server};
    tcp::acceptor acceptor{io};
    unsigned short backend_port = 0;
    unsigned short port = 0;
    std::filesystem::path ca_file;
    std::thread thread;

    void accept();
};

namespace {

// One client connection and its backend connection. Everything runs on the
// front's single thread, so one read and one write may be pending on the TLS
// stream at once.
class Relay : public std::enable_shared_from_this<Relay> {
public:
    Relay(tcp::socket socket, TlsFront::Impl& front)
        : m_client(std::move(socket), front.tls), m_backend(front.io), m_backend_port(front.backend_port) {}

    // Needs an owning shared_ptr, because shared_from_this() throws std::bad_weak_ptr without one.
    // On a failed handshake the handler drops the last reference, and the destructors close the
    // sockets.
    void start() {
        m_client.async_handshake(ssl::stream_base::server, [self = shared_from_this()](error_code ec) {
            if (ec) return;
            const tcp::endpoint backend(asio::ip::make_address("127.0.0.1"), self->m_backend_port);
            self->m_backend.async_connect(backend, [self](error_code ec) {
                if (ec) return self->close();
                self->client_to_backend();
                self->backend_to_client();
            });
        });
    }

private:
    // The next read starts once async_write has sent all n bytes, so m_up is not overwritten while
    // it is still being sent.
    void client_to_backend() {
        m_client.async_read_some(asio::buffer(m_up), [self = shared_from_this()](error_code ec, std::size_t n) {
            if (ec) return self->close();
            asio::async_write(self->m_backend, asio::buffer(self->m_up, n), [self](error_code ec, std::size_t) {
                if (ec) return self->close();
                self->client_to_backend();
            });
        });
    }

    void backend_to_client() {
        m_backend.async_read_some(asio::buffer(m_down), [self = shared_from_this()](error_code ec, std::size_t n) {
            if (ec) {
                // The backend closed: end the TLS session the same way.
                self->m_client.async_shutdown([self](error_code) { self->close(); });
                return;
            }
            asio::async_write(self->m_client, asio::buffer(self->m_down, n), [self](error_code ec, std::size_t) {
                if (ec) return self->close();
                self->backend_to_client();
            });
        });
    }

    // Both loops can end here, so it may run twice; the error_code overloads keep a failed close
    // from throwing out of a handler and through io.run().
    void close() {
        error_code ignored;
        m_backend.close(ignored);
        m_client.lowest_layer().close(ignored);
    }

    ssl::stream<tcp::socket> m_client;
    tcp::socket m_backend;
    unsigned short m_backend_port;
    std::array<char, 16 * 1024> m_up{};
    std::array<char, 16 * 1024> m_down{};
};

// The -nodes option leaves the key unencrypted, so loading it needs no passphrase.
void make_certificate(const std::string& host, const std::filesystem::path& folder) {
    // The host is a fixed test name; nothing outside the test chooses it.
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                                " -subj /CN=" + host + " -addext subjectAltName=DNS:" + host +
                                " -keyout '" + (folder / "key.pem").string() + "' -out '" +
                                (folder / "cert.pem").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a test certificate");
}

}  // namespace

void TlsFront::Impl::accept() {
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        if (ec) return;
        std::make_shared<Relay>(std::move(socket), *this)->start();
        accept();
    });
}

TlsFront::TlsFront(const std::string& host, unsigned short backend_port, const std::filesystem::path& folder)
    : m_impl(std::make_unique<Impl>()) {
    make_certificate(host, folder);
    m_impl->tls.use_certificate_chain_file((folder / "cert.pem").string());
    m_impl->tls.use_private_key_file((folder / "key.pem").string(), ssl::context::pem);
    m_impl->ca_file = folder / "cert.pem";
    m_impl->backend_port = backend_port;
    // Port 0 lets the system pick a free port, so the real number can be read only after bind.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    m_impl->acceptor.open(endpoint.protocol());
    m_impl->acceptor.bind(endpoint);
    m_impl->acceptor.listen();
    m_impl->port = m_impl->acceptor.local_endpoint().port();
    // Queued before the thread starts, because run() returns at once when there is no work.
    m_impl->accept();
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->io.run(); });
}

TlsFront::~TlsFront() {
    // stop() may be called from another thread. The join must follow, as handlers use Impl until
    // run() returns.
    m_impl->io.stop();
    m_impl->thread.join();
}

unsigned short TlsFront::port() const { return m_impl->port; }

std::filesystem::path TlsFront::ca_file() const { return m_impl->ca_file; }

}  // namespace zantro::fakes
