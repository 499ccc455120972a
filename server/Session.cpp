// The server's connections. This is the only file that includes the WebSocket library: every
// file that does costs several seconds and half a gigabyte to compile. What a session applies
// lives in plain classes (the lobby, the match room and its referee, the key check, the health
// report, the rate limiter, the protocol library).
#include "server/Session.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <deque>
#include <optional>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "online/protocol/ClientMessages.h"
#include "online/protocol/ServerMessages.h"
#include "server/RateLimiter.h"
#include "server/ServerCore.h"

namespace server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// One client connection: the HTTP request (an upgrade or a health check), the WebSocket
// handshake, registration, then requests until one side closes. Everything a session does to
// its socket happens on its event loop; other threads reach it through send() and closeWith().
class Session : public Peer, public std::enable_shared_from_this<Session> {
public:
    Session(ServerCore& server, tcp::socket socket, std::uint64_t id)
        : Peer(id),
          server(server),
          ws(std::move(socket)),
          timer(ws.get_executor()),
          limiter(server.options.messageRate, server.options.messageBurst, Clock::now()) {}

    ~Session() {
        if (countedConnection) server.counters.connections.fetch_sub(1);
        server.forget(id);
    }

    void start() {
        net::dispatch(ws.get_executor(), [self = shared_from_this()] { self->readHttp(); });
    }

    void send(Message message) override {
        net::post(ws.get_executor(), [self = shared_from_this(), m = std::move(message)]() mutable {
            self->enqueueMessage(std::move(m));
        });
    }

    void closeWith(CloseCode code, std::string reason, CloseReason why) override {
        net::post(ws.get_executor(), [self = shared_from_this(), code, r = std::move(reason), why] {
            self->beginClose(static_cast<websocket::close_code>(code), r, why);
        });
    }

    void joinRoom(std::shared_ptr<Room> r, int seat, Message announcement) override {
        net::post(ws.get_executor(), [self = shared_from_this(), r = std::move(r), seat,
                                      a = std::move(announcement)]() mutable {
            if (self->state != State::Registered) {
                r->leave(seat, "left before the match began");
                return;
            }
            self->room = std::move(r);
            self->seat = seat;
            self->enqueueMessage(std::move(a));
        });
    }

    ServerCore& server;

private:
    enum class State { Http, Handshake, Registering, Registered, Closing, Closed };

    void readHttp();
    void onHttp(beast::error_code ec);
    void answerHealth();
    void onAccepted(beast::error_code ec, bool refuse);
    void readMessage();
    void onMessage(beast::error_code ec);
    void handleRegistration(std::string_view text);
    void handleRequest(std::string_view text, Clock::time_point now);
    void enqueueMessage(Message m);
    void writeNext();
    void setCorked(bool on);
    void armTimer();
    void onTimer();
    void beginClose(websocket::close_code code, const std::string& reason, CloseReason why);
    void startClosingHandshake();
    void depart(const char* why);
    void hardClose();

    websocket::stream<tcp::socket> ws;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::empty_body>> parser;
    std::optional<http::response<http::string_body>> healthResponse;
    std::deque<Message> outbox;
    bool writing = false;
    bool flushPosted = false;
    bool corked = false;
    int corkedWrites = 0;
    // A long burst is sent in pieces, so its first messages do not wait for its last.
    static constexpr size_t kMaxCorkedWrites = 32;
    bool closeRequested = false;
    bool departed = false;
    bool countedConnection = false;
    State state = State::Http;
    websocket::close_reason pendingClose;
    net::steady_timer timer;
    RateLimiter limiter;
    Clock::time_point handshakeDeadline{}, registrationDeadline{}, nextPing{}, lastHeard{},
        closeDeadline{};
    std::shared_ptr<Room> room;
    int seat = -1;
};

void Session::readHttp() {
    parser.emplace();
    parser->header_limit(8 * 1024);
    handshakeDeadline = Clock::now() + server.options.handshakeTimeout;
    armTimer();
    http::async_read(ws.next_layer(), buffer, *parser,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         self->onHttp(ec);
                     });
}

void Session::onHttp(beast::error_code ec) {
    if (state != State::Http) return;
    if (ec) {
        hardClose();
        return;
    }
    const auto& request = parser->get();
    if (!websocket::is_upgrade(request)) {
        answerHealth();
        return;
    }
    bool refuse = server.stopping.load();
    if (!refuse) {
        const auto before = server.counters.connections.fetch_add(1);
        if (before >= server.options.maxConnections) {
            server.counters.connections.fetch_sub(1);
            refuse = true;
        } else {
            countedConnection = true;
        }
    }
    state = State::Handshake;
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = server.options.handshakeTimeout;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws.set_option(timeouts);
    ws.read_message_max(server.options.maxMessageBytes);
    ws.auto_fragment(false);
    ws.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
        res.set(http::field::server, "tessaly-server");
    }));
    ws.async_accept(request, [self = shared_from_this(), refuse](beast::error_code e) {
        self->onAccepted(e, refuse);
    });
}

void Session::answerHealth() {
    const auto& request = parser->get();
    healthResponse.emplace();
    auto& res = *healthResponse;
    res.version(request.version());
    res.keep_alive(false);
    res.set(http::field::server, "tessaly-server");
    if (request.method() == http::verb::get && request.target() == "/healthz") {
        res.result(http::status::ok);
        res.set(http::field::content_type, "application/json");
        res.body() = server.healthJson();
    } else {
        res.result(http::status::not_found);
        res.set(http::field::content_type, "text/plain");
        res.body() = "not found\n";
    }
    res.prepare_payload();
    http::async_write(ws.next_layer(), res,
                      [self = shared_from_this()](beast::error_code, std::size_t) {
                          self->hardClose();
                      });
}

void Session::onAccepted(beast::error_code ec, bool refuse) {
    if (state != State::Handshake) return;
    if (ec) {
        if (ec == beast::error::timeout) server.counters.countClose(CloseReason::HandshakeTimeout);
        hardClose();
        return;
    }
    parser.reset();
    buffer.clear();
    buffer.shrink_to_fit();
    if (refuse) {
        state = State::Registering;  // so that beginClose runs the closing handshake
        beginClose(websocket::close_code::try_again_later,
                   server.stopping ? "server shutting down" : "server full",
                   server.stopping ? CloseReason::Shutdown : CloseReason::Full);
        return;
    }
    beast::error_code ignored;
    const auto peer = ws.next_layer().remote_endpoint(ignored);
    server.log("connect #%llu from %s:%u", static_cast<unsigned long long>(id),
               peer.address().to_string(ignored).c_str(), static_cast<unsigned>(peer.port()));
    state = State::Registering;
    enqueueMessage(makeMessage(protocol::buildServerMessage(protocol::ServerKind::Connected)));
    registrationDeadline = Clock::now() + server.options.registrationTimeout;
    armTimer();
    readMessage();
}

void Session::readMessage() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        self->onMessage(ec);
    });
}

void Session::onMessage(beast::error_code ec) {
    if (ec) {
        if (state == State::Registering || state == State::Registered) {
            CloseReason why = CloseReason::PeerClosed;
            if (ec == websocket::error::message_too_big) why = CloseReason::TooBig;
            if (ec == websocket::error::bad_frame_payload) why = CloseReason::BadUtf8;
            server.counters.countClose(why);
            depart(closeReasonName(why));
        }
        hardClose();
        return;
    }
    if (state != State::Registering && state != State::Registered) return;
    const auto now = Clock::now();
    if (!limiter.take(now)) {
        beginClose(websocket::close_code::policy_error, "too many messages", CloseReason::Flood);
        return;
    }
    const std::string_view text(static_cast<const char*>(buffer.data().data()), buffer.size());
    if (!ws.got_text()) {
        server.counters.ignored.fetch_add(1);
    } else if (state == State::Registering) {
        handleRegistration(text);
    } else {
        handleRequest(text, now);
    }
    buffer.consume(buffer.size());
    // A rare large message should not leave every idle connection holding its buffer.
    if (buffer.capacity() > 1024) buffer.shrink_to_fit();
    if (state == State::Registering || state == State::Registered) readMessage();
}

void Session::handleRegistration(std::string_view text) {
    protocol::Registration reg;
    std::string fault;
    switch (protocol::parseRegistration(text, reg, fault)) {
    case protocol::RegistrationStatus::NotObject:
        server.counters.ignored.fetch_add(1);
        return;
    case protocol::RegistrationStatus::Invalid:
        beginClose(websocket::close_code::policy_error, "bad registration: " + fault,
                   CloseReason::BadRegistration);
        return;
    case protocol::RegistrationStatus::Ok:
        break;
    }
    if (!server.appKey.accepts(reg.appKey)) {
        beginClose(websocket::close_code::policy_error, "wrong application key",
                   CloseReason::BadRegistration);
        return;
    }
    player.clientId = std::move(reg.clientId);
    player.user = std::move(reg.user);
    state = State::Registered;
    server.counters.registered.fetch_add(1);
    server.log("registered #%llu as %s", static_cast<unsigned long long>(id),
               printable(player.clientId).c_str());
    enqueueMessage(makeMessage(protocol::buildServerMessage(protocol::ServerKind::AuthSuccess)));
    const auto now = Clock::now();
    lastHeard = now;
    nextPing = now + server.options.pingInterval;
    armTimer();
}

void Session::handleRequest(std::string_view text, Clock::time_point now) {
    protocol::Request request;
    if (!protocol::parseRequest(text, request)) {
        server.counters.ignored.fetch_add(1);
        return;
    }
    switch (request.kind) {
    case protocol::RequestKind::Pong:
        lastHeard = now;
        return;
    case protocol::RequestKind::QuickMatch:
        if (room && !room->isOver()) {
            server.counters.ignored.fetch_add(1);  // already playing
            return;
        }
        room.reset();
        seat = -1;
        if (!server.lobby->enqueue(shared_from_this())) server.counters.ignored.fetch_add(1);
        return;
    case protocol::RequestKind::InGame:
        if (!room) {
            server.counters.dropped.fetch_add(1);
            return;
        }
        if (const char* cheat = room->relay(seat, request)) {
            beginClose(websocket::close_code::policy_error, cheat, CloseReason::Cheat);
        }
        return;
    case protocol::RequestKind::NotUtf8:
        // Passed on, it would make the opponent's client drop the line.
        beginClose(websocket::close_code::bad_payload, "payload is not UTF-8", CloseReason::BadUtf8);
        return;
    case protocol::RequestKind::Other:
        server.counters.ignored.fetch_add(1);
        return;
    }
}

void Session::enqueueMessage(Message m) {
    if (state != State::Registering && state != State::Registered) return;
    if (outbox.size() >= server.options.maxQueuedMessages) {
        // The client does not read: a closing handshake would sit behind the backlog too.
        server.counters.countClose(CloseReason::SlowReader);
        server.log("closing #%llu: it does not read", static_cast<unsigned long long>(id));
        depart(closeReasonName(CloseReason::SlowReader));
        hardClose();
        return;
    }
    outbox.push_back(std::move(m));
    if (writing || flushPosted) return;
    // Start writing once the loop has run what is already queued for it: relayed messages
    // often come in bursts, and a burst goes out corked (below).
    flushPosted = true;
    net::post(ws.get_executor(), [self = shared_from_this()] {
        self->flushPosted = false;
        if (!self->writing && self->state != State::Closed) self->writeNext();
    });
}

void Session::setCorked(bool on) {
    // While corked the kernel gathers our frames into full segments instead of sending (and
    // waking the client) once per frame; uncorking sends what has gathered.
    corked = on;
    const int value = on ? 1 : 0;
    setsockopt(ws.next_layer().native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

void Session::writeNext() {
    if (outbox.empty()) {
        writing = false;
        if (corked) setCorked(false);
        if (closeRequested && state == State::Closing) startClosingHandshake();
        return;
    }
    // Cork only the burst that is queued now, so nothing waits behind later arrivals.
    if (corked && --corkedWrites <= 0) setCorked(false);
    if (!corked && outbox.size() >= 2) {
        setCorked(true);
        corkedWrites = static_cast<int>(std::min<size_t>(outbox.size(), kMaxCorkedWrites));
    }
    writing = true;
    ws.text(true);
    ws.async_write(net::buffer(*outbox.front()),
                   [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (self->state == State::Closed) return;
                       if (ec) {
                           if (self->state != State::Closing) {
                               self->server.counters.countClose(CloseReason::PeerClosed);
                               self->depart(closeReasonName(CloseReason::PeerClosed));
                           }
                           self->hardClose();
                           return;
                       }
                       self->outbox.pop_front();
                       self->writeNext();
                   });
}

void Session::armTimer() {
    Clock::time_point wake;
    switch (state) {
    case State::Http:
    case State::Handshake:
        wake = handshakeDeadline;
        break;
    case State::Registering:
        wake = registrationDeadline;
        break;
    case State::Registered:
        wake = std::min(nextPing, lastHeard + server.options.pongTimeout);
        break;
    case State::Closing:
        wake = closeDeadline;
        break;
    default:
        return;
    }
    timer.expires_at(wake);
    timer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec != net::error::operation_aborted) self->onTimer();
    });
}

void Session::onTimer() {
    const auto now = Clock::now();
    switch (state) {
    case State::Http:
    case State::Handshake:
        if (now >= handshakeDeadline) {
            server.counters.countClose(CloseReason::HandshakeTimeout);
            hardClose();
            return;
        }
        break;
    case State::Registering:
        if (now >= registrationDeadline) {
            beginClose(websocket::close_code::policy_error, "registration timeout",
                       CloseReason::RegistrationTimeout);
            return;
        }
        break;
    case State::Registered:
        if (now >= lastHeard + server.options.pongTimeout) {
            beginClose(websocket::close_code::policy_error, "no answer to pings",
                       CloseReason::PingTimeout);
            return;
        }
        if (now >= nextPing) {
            static const Message ping =
                makeMessage(protocol::buildServerMessage(protocol::ServerKind::Ping));
            nextPing = now + server.options.pingInterval;
            enqueueMessage(ping);
            if (state != State::Registered) return;
        }
        break;
    case State::Closing:
        if (now >= closeDeadline) {
            hardClose();
            return;
        }
        break;
    default:
        return;
    }
    armTimer();
}

void Session::beginClose(websocket::close_code code, const std::string& reason, CloseReason why) {
    if (state == State::Http || state == State::Handshake) {
        if (why == CloseReason::Shutdown) server.counters.countClose(why);
        hardClose();
        return;
    }
    if (state != State::Registering && state != State::Registered) return;
    server.counters.countClose(why);
    if (why != CloseReason::Full) {
        server.log("closing #%llu (%s): %s", static_cast<unsigned long long>(id),
                   closeReasonName(why), reason.c_str());
    }
    depart(closeReasonName(why));
    state = State::Closing;
    // A close reason is at most 123 bytes on the wire.
    pendingClose = websocket::close_reason(code, reason.substr(0, 120));
    closeRequested = true;
    closeDeadline = Clock::now() + server.options.closeTimeout;
    armTimer();
    if (!writing) startClosingHandshake();
}

void Session::startClosingHandshake() {
    closeRequested = false;
    ws.async_close(pendingClose, [self = shared_from_this()](beast::error_code) {
        self->hardClose();
    });
}

void Session::depart(const char* why) {
    if (departed) return;
    departed = true;
    if (state == State::Registered) {
        server.counters.registered.fetch_sub(1);
        server.lobby->dequeue(*this);
        if (room) room->leave(seat, why);
        server.log("departed #%llu (%s)", static_cast<unsigned long long>(id), why);
    }
    room.reset();
}

void Session::hardClose() {
    if (state == State::Closed) return;
    state = State::Closed;
    beast::error_code ec;
    auto& socket = ws.next_layer();
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
    timer.cancel();
    outbox.clear();
}

}  // namespace

std::shared_ptr<Peer> startSession(ServerCore& server, tcp::socket socket, std::uint64_t id) {
    auto session = std::make_shared<Session>(server, std::move(socket), id);
    server.remember(id, session);
    session->start();
    return session;
}

}  // namespace server
