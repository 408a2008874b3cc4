#include "wallet_import/loopback_bridge.h"

#include "platform/uuid.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <fcntl.h>

#include <array>
#include <limits>
#include <system_error>
#include <thread>

namespace zantro::wallet_import {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// A request header larger than this is refused by closing the connection.
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
// Connections held open at once; more are closed as they arrive, so a local
// program cannot run the session out of descriptors.
constexpr std::size_t kMaxConnections = 32;
// After an answer that leaves a body unread, the rest of the body is read and
// dropped for a while before the socket closes: closing with unread input
// resets the connection, and the reset can overtake the answer.
constexpr std::chrono::seconds kLingerTime{2};
constexpr std::size_t kMaxLingerBytes = 1024 * 1024;
// The free room the read buffer keeps while a body is read.
constexpr std::size_t kBodyReadBytes = 64 * 1024;

// Bridge sockets never reach a child process (a browser started later would
// keep the port open).
void set_close_on_exec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace

std::string replace_all(std::string text, std::string_view placeholder, std::string_view value) {
    if (placeholder.empty()) return text;
    std::size_t at = 0;
    while ((at = text.find(placeholder, at)) != std::string::npos) {
        text.replace(at, placeholder.size(), value);
        at += value.size();
    }
    return text;
}

std::string fill_bridge_page_template(std::string_view page_template) {
    return replace_all(replace_all(std::string(page_template), "{{VERSION}}", kBridgeVersion), "{{LINKS}}", "");
}

std::string BridgeIdentity::url(std::string_view fragment_suffix) const {
    std::string url = origin + "/#" + token;
    url += fragment_suffix;
    return url;
}

std::string_view first_header(const RequestHeader& header, std::string_view name) {
    auto found = header.find(beast::string_view(name.data(), name.size()));
    if (found == header.end()) return {};
    const beast::string_view value = found->value();
    return {value.data(), value.size()};
}

bool host_rule_passes(const RequestHeader& header, const BridgeIdentity& identity) {
    return header.find(http::field::host) != header.end() && first_header(header, "Host") == identity.host;
}

bool origin_and_token_pass(const RequestHeader& header, const BridgeIdentity& identity) {
    const bool has_origin = header.find(http::field::origin) != header.end();
    const bool has_token = header.find(beast::string_view(kTokenHeader.data(), kTokenHeader.size())) != header.end();
    return has_origin && has_token && first_header(header, "Origin") == identity.origin &&
           first_header(header, kTokenHeader) == identity.token;
}

std::string_view target_path(const RequestHeader& header) {
    const beast::string_view target = header.target();
    const std::string_view whole(target.data(), target.size());
    return whole.substr(0, whole.find('?'));
}

BridgeResponse text_response(unsigned status, std::string_view text) {
    return BridgeResponse{.status = status, .headers = {{"Content-Type", kTextType}}, .body = std::string(text)};
}

// ---- Server -------------------------------------------------------------

struct LoopbackServer::Impl {
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
};

namespace {

class Session;

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Session& session, tcp::socket socket) : m_session(session), m_stream(std::move(socket)) {}
    // A body being read goes away with the connection: its watcher lets go
    // of it first.
    ~Connection() {
        if (m_on_progress) m_on_progress(nullptr, 0);
    }
    void start() { read_header(); }
    void close() {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.socket().close(ignored);
    }

private:
    void linger_close();
    void drain();
    void read_header();
    void on_header(beast::error_code ec);
    void read_body_part();
    void on_body(beast::error_code ec);
    void send(BridgeHandler::Reply reply, bool close_after, bool head = false);

    Session& m_session;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::empty_body>> m_header_parser;
    std::optional<http::request_parser<http::string_body>> m_body_parser;
    std::function<void(const char* data, std::size_t size)> m_on_progress;
    std::optional<http::response<http::string_body>> m_response;
    std::array<char, 16 * 1024> m_drain{};
    std::size_t m_drained = 0;
};

class Session {
public:
    Session(LoopbackServer::Impl& server, BridgeHandler& handler, const SessionRules& rules)
        : m_server(server), m_handler(handler), m_rules(rules), m_retry_timer(server.io) {}

    BridgeHandler& handler() { return m_handler; }
    std::chrono::milliseconds connection_idle() const { return m_rules.connection_idle; }
    bool ended() const { return m_ended; }
    // False once an import was accepted: requests still arriving on other
    // connections are dropped, so an import is never emitted twice.
    bool taking_requests() const { return !m_ended && !m_closing; }

    void accept_next() {
        if (!taking_requests()) return;
        m_server.acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (!taking_requests()) return;
            if (ec) {
                if (m_rules.receive_failure_ends_session) {
                    if (m_rules.on_receive_failure) m_rules.on_receive_failure(ec.message());
                    return end();
                }
                // Retried when the slot is over, never at once.
                m_retry_timer.expires_after(kWaitSlot);
                m_retry_timer.async_wait([this](beast::error_code) { accept_next(); });
                return;
            }
            set_close_on_exec(socket.native_handle());
            prune();
            if (m_connections.size() >= kMaxConnections) {
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                auto connection = std::make_shared<Connection>(*this, std::move(socket));
                m_connections.push_back(connection);
                connection->start();
            }
            accept_next();
        });
    }

    // The import was accepted: no new connection is taken from now on.
    void stop_accepting() {
        m_closing = true;
        beast::error_code ignored;
        m_server.acceptor.close(ignored);
    }

    void end() {
        m_ended = true;
        stop_accepting();
        m_retry_timer.cancel();
        for (auto& weak : m_connections) {
            if (auto connection = weak.lock()) connection->close();
        }
        m_connections.clear();
        m_server.io.stop();
    }

    void run() {
        const auto start = m_rules.clock();
        accept_next();
        while (!m_ended) {
            if (m_rules.expired(start, m_rules.clock())) break;
            m_server.io.restart();
            m_server.io.run_for(kWaitSlot);
        }
        end();
    }

private:
    void prune() {
        std::erase_if(m_connections, [](const std::weak_ptr<Connection>& weak) { return weak.expired(); });
    }

    LoopbackServer::Impl& m_server;
    BridgeHandler& m_handler;
    const SessionRules& m_rules;
    asio::steady_timer m_retry_timer;
    std::vector<std::weak_ptr<Connection>> m_connections;
    bool m_ended = false;
    bool m_closing = false;
};

void Connection::linger_close() {
    beast::error_code ignored;
    m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    m_stream.expires_after(kLingerTime);
    drain();
}

void Connection::drain() {
    m_stream.async_read_some(asio::buffer(m_drain), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
        self->m_drained += n;
        if (ec || self->m_drained > kMaxLingerBytes || !self->m_session.taking_requests()) return self->close();
        self->drain();
    });
}

void Connection::read_header() {
    m_header_parser.emplace();
    m_header_parser->header_limit(kHeaderLimit);
    // The announced length is judged by the handler, not by the parser.
    m_header_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    m_stream.expires_after(m_session.connection_idle());
    http::async_read_header(m_stream, m_buffer, *m_header_parser,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
}

void Connection::on_header(beast::error_code ec) {
    if (!m_session.taking_requests()) return close();
    // A malformed or oversized header has no answer a bridge page could use.
    if (ec) return close();
    auto decision = m_session.handler().on_header(m_header_parser->get());
    if (auto* reply = std::get_if<BridgeHandler::Reply>(&decision)) {
        // A body left unread cannot be skipped reliably: the connection ends.
        const bool close_after = !m_header_parser->is_done() || !m_header_parser->get().keep_alive();
        return send(std::move(*reply), close_after, m_header_parser->get().method() == http::verb::head);
    }
    auto& read_body = std::get<BridgeHandler::ReadBody>(decision);
    const auto max_bytes = read_body.max_bytes;
    // The previous body's watcher, if any, lets go of its buffer first.
    if (m_on_progress) std::exchange(m_on_progress, nullptr)(nullptr, 0);
    m_body_parser.emplace(std::move(*m_header_parser));
    m_header_parser.reset();
    m_body_parser->body_limit(max_bytes);
    // The announced length is taken up front, so a body of megabytes is not
    // moved to a larger buffer again and again while it arrives. The parser
    // stores no more than the announced length, so the buffer never moves,
    // which is what a handler watching the progress relies on.
    if (const auto announced = m_body_parser->content_length(); announced && *announced <= max_bytes) {
        m_body_parser->get().body().reserve(static_cast<std::size_t>(*announced));
        m_on_progress = std::move(read_body.on_progress);
    }
    // Each read fills at most the buffer's free room, which after a header is
    // a few hundred bytes: a body of megabytes would take tens of thousands
    // of reads, each re-arming the idle timer. With room for the largest read
    // Beast makes (64 KiB), it takes a few hundred.
    m_buffer.reserve(kBodyReadBytes);
    m_stream.expires_after(m_session.connection_idle());
    if (m_on_progress && !m_body_parser->is_done()) return read_body_part();
    http::async_read(m_stream, m_buffer, *m_body_parser,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_body(ec); });
}

// The body read by parts, the handler told after each; the idle deadline set
// before the first part covers the whole body, as for a body read at once.
void Connection::read_body_part() {
    http::async_read_some(m_stream, m_buffer, *m_body_parser,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (!ec) {
                                  const std::string& body = self->m_body_parser->get().body();
                                  self->m_on_progress(body.data(), body.size());
                              }
                              if (ec || self->m_body_parser->is_done()) return self->on_body(ec);
                              self->read_body_part();
                          });
}

void Connection::on_body(beast::error_code ec) {
    if (!m_session.taking_requests()) return close();
    Result<std::string> body = ec ? Result<std::string>(make_error(ec.message()))
                                  : Result<std::string>(std::move(m_body_parser->get().body()));
    auto reply = m_session.handler().on_body(m_body_parser->get(), std::move(body));
    send(std::move(reply), ec || !m_body_parser->get().keep_alive());
}

void Connection::send(BridgeHandler::Reply reply, bool close_after, bool head) {
    if (reply.ends_session) m_session.stop_accepting();
    m_response.emplace(static_cast<http::status>(reply.response.status), 11);
    for (const auto& [name, value] : reply.response.headers) {
        m_response->insert(beast::string_view(name.data(), name.size()),
                           beast::string_view(value.data(), value.size()));
    }
    m_response->body() = std::move(reply.response.body);
    m_response->keep_alive(!close_after && !reply.ends_session);
    m_response->prepare_payload();
    // An answer to HEAD announces its length but carries no body.
    if (head) m_response->body().clear();
    m_stream.expires_after(m_session.connection_idle());
    http::async_write(m_stream, *m_response,
                      [self = shared_from_this(), ends = reply.ends_session, close_after](beast::error_code ec,
                                                                                           std::size_t) {
                          // A browser that went away is not the bridge's concern.
                          if (ends) return self->m_session.end();
                          if (!self->m_session.taking_requests() || ec) return self->close();
                          if (close_after) return self->linger_close();
                          self->read_header();
                      });
}

}  // namespace

LoopbackServer::LoopbackServer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
LoopbackServer::~LoopbackServer() = default;

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::bind() {
    auto impl = std::make_unique<Impl>();
    beast::error_code ec;
    impl->acceptor.open(tcp::v4(), ec);
    if (!ec) {
        set_close_on_exec(impl->acceptor.native_handle());
        // Only the loopback interface, and a port the system picks.
        impl->acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0), ec);
    }
    if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return make_error(ec.message());
    return std::unique_ptr<LoopbackServer>(new LoopbackServer(std::move(impl)));
}

std::uint16_t LoopbackServer::port() const {
    beast::error_code ec;
    return m_impl->acceptor.local_endpoint(ec).port();
}

void LoopbackServer::serve(BridgeHandler& handler, const SessionRules& rules) {
    Session session(*m_impl, handler, rules);
    session.run();
    // Handlers still queued see the session ended and do nothing.
    m_impl->io.restart();
    m_impl->io.poll();
}

Result<BoundBridge> bind_bridge() {
    auto server = LoopbackServer::bind();
    if (!server) return std::move(server).take_error();
    BoundBridge bound{.server = std::move(server).value(), .identity = {}};
    BridgeIdentity& identity = bound.identity;
    identity.port = bound.server->port();
    identity.host = "127.0.0.1:" + std::to_string(identity.port);
    identity.origin = "http://" + identity.host;
    identity.token = platform::new_uuid_v4();
    return bound;
}

Status start_session_thread(std::unique_ptr<LoopbackServer> server, std::unique_ptr<BridgeHandler> handler,
                            SessionRules rules) {
    try {
        std::thread([server = std::move(server), handler = std::move(handler), rules = std::move(rules)] {
            server->serve(*handler, rules);
        }).detach();
    } catch (const std::system_error& error) {
        return make_error(error.code().message());
    }
    return {};
}

}  // namespace zantro::wallet_import
