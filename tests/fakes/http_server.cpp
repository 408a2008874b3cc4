/*
 * Answers HTTP requests from one background thread that runs a single io_context. Each accepted
 * connection becomes a Session, which reads a request, records it, picks a route, the fallback or
 * a 404, and writes the answer; after an ordinary write on a kept-alive connection it reads again.
 * Sessions are owned by the shared pointers in their pending handlers, so one ends as soon as it
 * starts no further operation. Routes, fallback and records are shared with the caller's threads
 * under one mutex.
 */
#include "fakes/http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <optional>
#include <sstream>
#include <thread>

namespace zantro::fakes {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct HttpServer::Impl {
    // Declared first so that it is destroyed last, after the acceptor that refers to it.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    // Set before the thread starts and left unchanged afterwards, so it is read without the mutex.
    unsigned short port = 0;
    std::thread thread;
    mutable std::mutex mutex;
    std::map<std::string, FakeResponse> routes;  // guarded by mutex
    std::function<FakeResponse(const RecordedRequest&)> fallback;  // guarded by mutex
    std::vector<RecordedRequest> requests;       // guarded by mutex

    void accept();
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, HttpServer::Impl& server)
        : m_socket(std::move(socket)), m_timer(m_socket.get_executor()), m_server(server) {}

    void start() { read(); }

private:
    void read() {
        m_request = {};
        // A parser handles one message, so each request on a kept-alive connection gets a new one.
        // m_buffer is kept, since it may already hold the start of the next request.
        m_parser.emplace();
        m_parser->body_limit(64 * 1024 * 1024);
        m_parser->header_limit(64 * 1024);
        http::async_read(m_socket, m_buffer, *m_parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            // On an error, including the client closing, nothing new is started, so the last
            // reference goes and the socket closes.
            if (!ec) self->on_request();
        });
    }

    void on_request() {
        m_request = m_parser->release();
        const std::string target(m_request.target());
        FakeResponse canned{.status = 404, .body = "not found"};
        std::function<FakeResponse(const RecordedRequest&)> fallback;
        RecordedRequest recorded{std::string(m_request.method_string()), target, m_request.body(), {}};
        for (const auto& field : m_request) {
            recorded.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        {
            std::lock_guard lock(m_server.mutex);
            // Recorded before an answer is chosen, so a client that has its reply finds the
            // request in requests().
            m_server.requests.push_back(recorded);
            // "/v1/user?x=1" is looked up as "/v1/user"; without a '?', find returns npos and
            // substr keeps the whole target.
            const auto path = target.substr(0, target.find('?'));
            if (auto found = m_server.routes.find(path); found != m_server.routes.end()) {
                canned = found->second;
            } else {
                fallback = m_server.fallback;
            }
        }
        // Outside the lock: the fallback may ask the server for its records.
        if (fallback) canned = fallback(recorded);
        // A stalled answer takes its own way out: delay, hold, chunked and the pause or cut-off
        // settings are not consulted.
        if (canned.stall_after_bytes) {
            stall(canned);
            return;
        }
        m_response = {};
        m_response.version(11);
        m_response.result(canned.status);
        for (const auto& [name, value] : canned.headers) m_response.set(name, value);
        m_response.body() = canned.body;
        m_response.keep_alive(m_request.keep_alive());
        if (canned.chunked) {
            m_response.chunked(true);
        } else {
            // Sets Content-Length from the whole body, which is what the two-part write goes on
            // declaring even when it cuts the body short.
            m_response.prepare_payload();
        }
        m_canned = std::move(canned);
        m_timer.expires_after(m_canned.delay);
        // A zero delay expires at once, so immediate and delayed answers share this path.
        m_timer.async_wait([self = shared_from_this()](beast::error_code) { self->respond_when_released(); });
    }

    // Other connections are served meanwhile: a held response looks again
    // every few milliseconds instead of blocking the server's thread.
    void respond_when_released() {
        // A default-constructed hold is not valid and means no waiting; the zero timeout only
        // polls, so the thread is never blocked here.
        if (m_canned.hold.valid() && m_canned.hold.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            m_timer.expires_after(std::chrono::milliseconds(10));
            m_timer.async_wait([self = shared_from_this()](beast::error_code ec) {
                if (!ec) self->respond_when_released();
            });
            return;
        }
        if (m_canned.body_pause.count() > 0 || m_canned.cut_off) {
            write_in_two_parts();
        } else {
            write();
        }
    }

    // The whole response as raw bytes, sent as two writes with a pause (or a
    // closed connection) between them.
    void write_in_two_parts() {
        const std::string& body = m_response.body();
        std::string head;
        {
            http::response<http::empty_body> header_only;
            header_only.base() = m_response.base();
            std::ostringstream out;
            out << header_only.base();
            head = out.str();
        }
        // Clamped so that substr stays in range: with a 10-byte body, a pause at 4 sends 4 bytes
        // and then 6, while a pause at 50 sends all 10 first and leaves the rest empty.
        const std::size_t split = std::min(m_canned.body_pause_at, body.size());
        m_first = head + body.substr(0, split);
        m_rest = body.substr(split);
        // The buffers only point at m_first and m_rest, so both are members that live as long as
        // the session.
        asio::async_write(m_socket, asio::buffer(m_first), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return;
            self->m_timer.expires_after(self->m_canned.body_pause);
            self->m_timer.async_wait([self](beast::error_code) {
                beast::error_code ignored;
                if (self->m_canned.cut_off) {
                    self->m_socket.shutdown(tcp::socket::shutdown_both, ignored);
                    self->m_socket.close(ignored);
                    return;
                }
                asio::async_write(self->m_socket, asio::buffer(self->m_rest),
                                  [self](beast::error_code, std::size_t) {
                                      beast::error_code ignored;
                                      self->m_socket.shutdown(tcp::socket::shutdown_send, ignored);
                                  });
            });
        });
    }

    // The head and the first bytes of the body, then nothing more until the
    // server stops: a peer that stalls in the middle of its reply.
    void stall(const FakeResponse& canned) {
        std::string head = "HTTP/1.1 " + std::to_string(canned.status) + " " +
                           std::string(http::obsolete_reason(http::int_to_status(canned.status))) + "\r\n";
        for (const auto& [name, value] : canned.headers) head += name + ": " + value + "\r\n";
        head += "Content-Length: " + std::to_string(canned.body.size()) + "\r\n\r\n";
        m_raw = head + canned.body.substr(0, *canned.stall_after_bytes);
        asio::async_write(m_socket, asio::buffer(m_raw), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return;
            // The pending wait holds self and so keeps the socket open; without it the session
            // would be freed and the connection closed here.
            self->m_timer.expires_after(std::chrono::hours(1));
            self->m_timer.async_wait([self](beast::error_code) {});
        });
    }

    void write() {
        http::async_write(m_socket, m_response, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return;
            if (self->m_response.keep_alive()) {
                self->read();
            } else {
                beast::error_code ignored;
                self->m_socket.shutdown(tcp::socket::shutdown_send, ignored);
            }
        });
    }

    tcp::socket m_socket;
    asio::steady_timer m_timer;
    HttpServer::Impl& m_server;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    http::request<http::string_body> m_request;
    http::response<http::string_body> m_response;
    FakeResponse m_canned;
    std::string m_first;
    std::string m_rest;
    std::string m_raw;
};

}  // namespace

void HttpServer::Impl::accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec) return;
        // start() cannot move into the constructor, because shared_from_this needs a shared_ptr
        // that already owns the session.
        std::make_shared<Session>(std::move(socket), *this)->start();
        accept();
    });
}

HttpServer::HttpServer() : m_impl(std::make_unique<Impl>()) {
    // Port 0 lets the system pick a free port, which is read back after the bind.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    m_impl->acceptor.open(endpoint.protocol());
    m_impl->acceptor.set_option(asio::socket_base::reuse_address(true));
    m_impl->acceptor.bind(endpoint);
    m_impl->acceptor.listen();
    m_impl->port = m_impl->acceptor.local_endpoint().port();
    // Queued before the thread starts, because io.run() returns at once when there is no work.
    m_impl->accept();
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->io.run(); });
}

HttpServer::~HttpServer() {
    // stop() abandons delayed, held and stalled answers instead of waiting for them. The join must
    // finish before m_impl is freed, since the thread uses it through a raw pointer.
    m_impl->io.stop();
    m_impl->thread.join();
}

unsigned short HttpServer::port() const { return m_impl->port; }

std::string HttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port()); }

void HttpServer::route(const std::string& path, FakeResponse response) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[path] = std::move(response);
}

void HttpServer::fallback(std::function<FakeResponse(const RecordedRequest&)> answer) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->fallback = std::move(answer);
}

std::vector<RecordedRequest> HttpServer::requests() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

}  // namespace zantro::fakes
