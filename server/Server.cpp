// The server's networking: sessions, match rooms, the lobby and the listener. They share one
// translation unit on purpose, because every file that includes the WebSocket library costs
// several seconds and half a gigabyte to compile; the rules they apply live in pure files
// (MatchReferee, RateLimiter, the protocol library).
#include "server/Server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "online/protocol/ClientMessages.h"
#include "online/protocol/ServerMessages.h"
#include "server/MatchReferee.h"
#include "server/RateLimiter.h"

namespace server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Message = std::shared_ptr<const std::string>;

namespace {

constexpr const char* kCloseReasonNames[] = {
    "bad_registration", "registration_timeout", "handshake_timeout", "too_big", "bad_utf8",
    "flood", "slow_reader", "full", "ping_timeout", "cheat", "turn_timeout", "shutdown",
    "peer_closed",
};
static_assert(sizeof(kCloseReasonNames) / sizeof(kCloseReasonNames[0]) ==
              static_cast<size_t>(CloseReason::Count));

// Client ids go into the log; keep them to one short printable line whatever a client sent.
std::string printable(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 64)) out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    return out;
}

Message makeMessage(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

std::vector<std::unique_ptr<net::io_context>> makeLoops(const ServerOptions& o) {
    int count = o.threads > 0 ? o.threads : static_cast<int>(std::thread::hardware_concurrency());
    std::vector<std::unique_ptr<net::io_context>> loops;
    for (int i = 0; i < std::max(1, count); ++i) loops.push_back(std::make_unique<net::io_context>(1));
    return loops;
}

}  // namespace

const char* closeReasonName(CloseReason reason) {
    const auto i = static_cast<size_t>(reason);
    return i < static_cast<size_t>(CloseReason::Count) ? kCloseReasonNames[i] : "";
}

class Session;
class MatchRoom;

struct ServerCore : std::enable_shared_from_this<ServerCore> {
    explicit ServerCore(ServerOptions o);

    void log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    ServerStats stats() const;
    std::string healthJson() const;
    void countClose(CloseReason r) { closed[static_cast<size_t>(r)].fetch_add(1); }

    void doAccept();
    void shutdown();
    void awaitDrained(Clock::time_point giveUp);

    // The quick-match queue. Guarded by lobbyMutex, as is every Session::queued flag.
    void enqueue(const std::shared_ptr<Session>& s);
    void dequeue(Session& s);
    std::string nextGameId();

    ServerOptions options;
    // One event loop per worker thread; a session lives on one loop all its life, so its
    // handlers never run concurrently and need no strand. Sessions reach each other by posting.
    std::vector<std::unique_ptr<net::io_context>> loops;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> work;
    std::atomic<unsigned> nextLoop{0};
    net::io_context& mainLoop() { return *loops.front(); }
    net::io_context& pickLoop() { return *loops[nextLoop.fetch_add(1) % loops.size()]; }
    tcp::acceptor acceptor;
    net::steady_timer acceptRetry;
    net::steady_timer drainTimer;
    net::signal_set signals;
    std::vector<std::thread> threads;
    std::atomic<bool> stopping{false};
    unsigned short boundPort = 0;

    std::mutex registryMutex;
    std::unordered_map<std::uint64_t, std::weak_ptr<Session>> registry;
    std::atomic<std::uint64_t> nextSessionId{1};

    std::mutex lobbyMutex;
    std::deque<std::shared_ptr<Session>> queue;
    std::uint64_t gameCounter = 0;
    std::uint32_t runId = 0;

    std::atomic<std::int64_t> connections{0}, registered{0}, queued{0}, matches{0};
    std::atomic<std::uint64_t> relayed{0}, dropped{0}, ignored{0};
    std::array<std::atomic<std::uint64_t>, static_cast<size_t>(CloseReason::Count)> closed{};
};

// Two players and the referee of their match (and of the rematches that follow). Shared by both
// sessions; its lock guards the referee, the turn timer and the over flag.
class MatchRoom : public std::enable_shared_from_this<MatchRoom> {
public:
    MatchRoom(ServerCore& server, std::string gameId, protocol::PlayerInfo p1,
              protocol::PlayerInfo p2)
        : server(server),
          gameId(std::move(gameId)),
          players{std::move(p1), std::move(p2)},
          referee(players[0].user.uId, players[1].user.uId, server.options.turnTimes),
          turnTimer(server.pickLoop()) {}

    void seat(int index, const std::shared_ptr<Session>& s) { seats[index] = s; }

    // Referees one in-game request from a seat and passes it on. Returns the cheat's reason
    // when the sender must go, else null.
    const char* relay(int from, const protocol::Request& request);
    // A player is gone (closed, silent, cheating or out of time): the match is over and the
    // other player hears of it at once. Only the first call does anything.
    void leave(int index, const char* why);
    bool isOver() {
        std::lock_guard<std::mutex> lock(mutex);
        return over;
    }

    ServerCore& server;
    const std::string gameId;
    const protocol::PlayerInfo players[2];

private:
    void endLocked(int leaver, const char* why);
    void armTurnTimerLocked();

    std::mutex mutex;
    MatchReferee referee;
    std::weak_ptr<Session> seats[2];
    net::steady_timer turnTimer;
    bool over = false;
};

// One client connection: the HTTP request (an upgrade or a health check), the WebSocket
// handshake, registration, then requests until one side closes. Everything a session does to
// its socket happens on its event loop; other threads reach it through send() and closeWith().
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(ServerCore& server, tcp::socket socket, std::uint64_t id)
        : server(server),
          id(id),
          ws(std::move(socket)),
          timer(ws.get_executor()),
          limiter(server.options.messageRate, server.options.messageBurst, Clock::now()) {}

    ~Session() {
        if (countedConnection) server.connections.fetch_sub(1);
        std::lock_guard<std::mutex> lock(server.registryMutex);
        server.registry.erase(id);
    }

    void start() {
        net::dispatch(ws.get_executor(), [self = shared_from_this()] { self->readHttp(); });
    }

    void send(Message message) {
        net::post(ws.get_executor(), [self = shared_from_this(), m = std::move(message)]() mutable {
            self->enqueueMessage(std::move(m));
        });
    }

    void closeWith(websocket::close_code code, std::string reason, CloseReason why) {
        net::post(ws.get_executor(), [self = shared_from_this(), code, r = std::move(reason), why] {
            self->beginClose(code, r, why);
        });
    }

    // Posted by the lobby when this session has been paired.
    void joinRoom(std::shared_ptr<MatchRoom> r, int seat, Message announcement) {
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
    const std::uint64_t id;
    protocol::PlayerInfo player;  // written once, on its loop, before the session is queued
    bool queued = false;          // guarded by the lobby mutex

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
    std::shared_ptr<MatchRoom> room;
    int seat = -1;
};

// ---------------------------------------------------------------------------------------------
// Session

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
        const auto before = server.connections.fetch_add(1);
        if (before >= server.options.maxConnections) {
            server.connections.fetch_sub(1);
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
        if (ec == beast::error::timeout) server.countClose(CloseReason::HandshakeTimeout);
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
            server.countClose(why);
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
        server.ignored.fetch_add(1);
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
        server.ignored.fetch_add(1);
        return;
    case protocol::RegistrationStatus::Invalid:
        beginClose(websocket::close_code::policy_error, "bad registration: " + fault,
                   CloseReason::BadRegistration);
        return;
    case protocol::RegistrationStatus::Ok:
        break;
    }
    // Compared without an early exit, so the time taken says nothing about the key.
    const std::string& key = server.options.appKey;
    unsigned char diff = reg.appKey.size() == key.size() && !key.empty() ? 0 : 1;
    for (size_t i = 0; i < reg.appKey.size() && !key.empty(); ++i) {
        diff |= static_cast<unsigned char>(reg.appKey[i] ^ key[i % key.size()]);
    }
    if (diff != 0) {
        beginClose(websocket::close_code::policy_error, "wrong application key",
                   CloseReason::BadRegistration);
        return;
    }
    player.clientId = std::move(reg.clientId);
    player.user = std::move(reg.user);
    state = State::Registered;
    server.registered.fetch_add(1);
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
        server.ignored.fetch_add(1);
        return;
    }
    switch (request.kind) {
    case protocol::RequestKind::Pong:
        lastHeard = now;
        return;
    case protocol::RequestKind::QuickMatch:
        if (room && !room->isOver()) {
            server.ignored.fetch_add(1);  // already playing
            return;
        }
        room.reset();
        seat = -1;
        server.enqueue(shared_from_this());
        return;
    case protocol::RequestKind::InGame:
        if (!room) {
            server.dropped.fetch_add(1);
            return;
        }
        if (const char* cheat = room->relay(seat, request)) {
            beginClose(websocket::close_code::policy_error, cheat, CloseReason::Cheat);
        }
        return;
    case protocol::RequestKind::Other:
        server.ignored.fetch_add(1);
        return;
    }
}

void Session::enqueueMessage(Message m) {
    if (state != State::Registering && state != State::Registered) return;
    if (outbox.size() >= server.options.maxQueuedMessages) {
        // The client does not read: a closing handshake would sit behind the backlog too.
        server.countClose(CloseReason::SlowReader);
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
                               self->server.countClose(CloseReason::PeerClosed);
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
            server.countClose(CloseReason::HandshakeTimeout);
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
        if (why == CloseReason::Shutdown) server.countClose(why);
        hardClose();
        return;
    }
    if (state != State::Registering && state != State::Registered) return;
    server.countClose(why);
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
        server.registered.fetch_sub(1);
        server.dequeue(*this);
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

// ---------------------------------------------------------------------------------------------
// MatchRoom

const char* MatchRoom::relay(int from, const protocol::Request& request) {
    std::lock_guard<std::mutex> lock(mutex);
    const int to = 1 - from;
    if (over || request.to != players[to].clientId) {
        server.dropped.fetch_add(1);
        return nullptr;
    }
    const auto ruling = referee.onPayload(from, request.payload, Clock::now());
    switch (ruling.verdict) {
    case MatchReferee::Verdict::Relay:
        if (auto peer = seats[to].lock()) {
            peer->send(makeMessage(protocol::buildRelayed(request.payloadJson)));
            server.relayed.fetch_add(1);
        }
        armTurnTimerLocked();
        return nullptr;
    case MatchReferee::Verdict::Drop:
        server.dropped.fetch_add(1);
        return nullptr;
    case MatchReferee::Verdict::Cheat:
        server.dropped.fetch_add(1);
        endLocked(from, ruling.reason);
        return ruling.reason;
    }
    return nullptr;
}

void MatchRoom::leave(int index, const char* why) {
    std::lock_guard<std::mutex> lock(mutex);
    endLocked(index, why);
}

void MatchRoom::endLocked(int leaver, const char* why) {
    if (over) return;
    over = true;
    turnTimer.cancel();
    server.matches.fetch_sub(1);
    server.log("match %s over: %s left (%s)", gameId.c_str(),
               printable(players[leaver].clientId).c_str(), why);
    static const Message left =
        makeMessage(protocol::buildServerMessage(protocol::ServerKind::OpponentLeft));
    if (auto peer = seats[1 - leaver].lock()) peer->send(left);
}

void MatchRoom::armTurnTimerLocked() {
    const auto deadline = referee.turnDeadline();
    if (!deadline) {
        turnTimer.cancel();
        return;
    }
    turnTimer.expires_at(*deadline);
    turnTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec == net::error::operation_aborted) return;
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->over) return;
        const int late = self->referee.overdueSeat(Clock::now());
        if (late < 0) {
            self->armTurnTimerLocked();
            return;
        }
        self->endLocked(late, "turn time exceeded");
        if (auto s = self->seats[late].lock()) {
            s->closeWith(websocket::close_code::policy_error, "turn time exceeded",
                         CloseReason::TurnTimeout);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// ServerCore

ServerCore::ServerCore(ServerOptions o)
    : options(std::move(o)),
      loops(makeLoops(options)),
      acceptor(mainLoop()),
      acceptRetry(acceptor.get_executor()),
      drainTimer(mainLoop()),
      signals(mainLoop()) {
    runId = std::random_device{}();
}

void ServerCore::log(const char* format, ...) {
    if (!options.log) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::fprintf(stderr, "%02d:%02d:%02d tessaly-server: %s\n", tm.tm_hour, tm.tm_min, tm.tm_sec,
                 line);
}

void ServerCore::doAccept() {
    acceptor.async_accept(pickLoop(), [self = shared_from_this()](
                                                     beast::error_code ec, tcp::socket socket) {
        if (self->stopping) return;
        if (ec) {
            // Out of descriptors, most likely: wait a moment instead of spinning.
            self->acceptRetry.expires_after(std::chrono::milliseconds(100));
            self->acceptRetry.async_wait([self](beast::error_code e) {
                if (!e && !self->stopping) self->doAccept();
            });
            return;
        }
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        if (self->options.socketSendBuffer > 0) {
            socket.set_option(net::socket_base::send_buffer_size(self->options.socketSendBuffer),
                              ignored);
        }
        const auto id = self->nextSessionId.fetch_add(1);
        auto session = std::make_shared<Session>(*self, std::move(socket), id);
        {
            std::lock_guard<std::mutex> lock(self->registryMutex);
            self->registry.emplace(id, session);
        }
        session->start();
        self->doAccept();
    });
}

void ServerCore::enqueue(const std::shared_ptr<Session>& s) {
    std::lock_guard<std::mutex> lock(lobbyMutex);
    if (s->queued) {
        ignored.fetch_add(1);
        return;
    }
    static const Message created =
        makeMessage(protocol::buildServerMessage(protocol::ServerKind::GameCreated));
    s->send(created);
    s->queued = true;
    queue.push_back(s);
    queued.fetch_add(1);
    while (queue.size() >= 2) {
        auto a = std::move(queue.front());
        queue.pop_front();
        auto b = std::move(queue.front());
        queue.pop_front();
        a->queued = b->queued = false;
        queued.fetch_sub(2);
        protocol::GameInfo game;
        game.gameId = nextGameId();
        game.p1 = a->player;
        game.p2 = b->player;
        auto room = std::make_shared<MatchRoom>(*this, game.gameId, a->player, b->player);
        room->seat(0, a);
        room->seat(1, b);
        matches.fetch_add(1);
        log("match %s: #%llu %s vs #%llu %s", game.gameId.c_str(),
            static_cast<unsigned long long>(a->id), printable(a->player.clientId).c_str(),
            static_cast<unsigned long long>(b->id), printable(b->player.clientId).c_str());
        const Message announcement = makeMessage(protocol::buildGameConnected(game));
        a->joinRoom(room, 0, announcement);
        b->joinRoom(room, 1, announcement);
    }
}

void ServerCore::dequeue(Session& s) {
    std::lock_guard<std::mutex> lock(lobbyMutex);
    if (!s.queued) return;
    s.queued = false;
    queued.fetch_sub(1);
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (it->get() == &s) {
            queue.erase(it);
            break;
        }
    }
}

std::string ServerCore::nextGameId() {
    char id[32];
    std::snprintf(id, sizeof id, "%08x-%llu", runId, static_cast<unsigned long long>(++gameCounter));
    return id;
}

void ServerCore::shutdown() {
    if (stopping.exchange(true)) return;
    log("shutting down");
    net::post(acceptor.get_executor(), [self = shared_from_this()] {
        beast::error_code ec;
        self->acceptor.close(ec);
        self->acceptRetry.cancel();
        self->signals.cancel(ec);
    });
    std::vector<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        for (auto& [id, weak] : registry) {
            if (auto s = weak.lock()) sessions.push_back(std::move(s));
        }
    }
    for (auto& s : sessions) {
        s->closeWith(websocket::close_code::going_away, "server shutting down",
                     CloseReason::Shutdown);
    }
    sessions.clear();
    {
        // Queued sessions are held by the queue; let them go so the drain can finish.
        std::lock_guard<std::mutex> lock(lobbyMutex);
        for (auto& s : queue) s->queued = false;
        queued.fetch_sub(static_cast<std::int64_t>(queue.size()));
        queue.clear();
    }
    net::post(drainTimer.get_executor(), [self = shared_from_this()] {
        self->awaitDrained(Clock::now() + self->options.closeTimeout +
                           std::chrono::milliseconds(500));
    });
}

void ServerCore::awaitDrained(Clock::time_point giveUp) {
    bool empty;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        empty = registry.empty();
    }
    if (empty || Clock::now() >= giveUp) {
        work.clear();
        for (auto& loop : loops) loop->stop();
        return;
    }
    drainTimer.expires_after(std::chrono::milliseconds(10));
    drainTimer.async_wait([self = shared_from_this(), giveUp](beast::error_code) {
        self->awaitDrained(giveUp);
    });
}

// ---------------------------------------------------------------------------------------------
// Server

Server::Server(ServerOptions options) : impl(std::make_shared<ServerCore>(std::move(options))) {}

Server::~Server() { stop(); }

bool Server::start(std::string& error) {
    auto& o = impl->options;
    beast::error_code ec;
    const auto address = net::ip::make_address(o.bindAddress, ec);
    if (ec) {
        error = "cannot use the address " + o.bindAddress + ": " + ec.message();
        return false;
    }
    const tcp::endpoint endpoint(address, o.port);
    auto& acceptor = impl->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + o.bindAddress + " port " + std::to_string(o.port) + ": " +
                ec.message();
        return false;
    }
    impl->boundPort = acceptor.local_endpoint(ec).port();
    if (o.handleSignals) {
        impl->signals.add(SIGINT);
        impl->signals.add(SIGTERM);
        impl->signals.async_wait([weak = std::weak_ptr<ServerCore>(impl)](beast::error_code e, int) {
            if (e) return;
            if (auto self = weak.lock()) self->shutdown();
        });
    }
    for (auto& loop : impl->loops) impl->work.push_back(net::make_work_guard(*loop));
    impl->doAccept();
    const int count = static_cast<int>(impl->loops.size());
    impl->log("listening on %s port %u with %d thread%s%s", o.bindAddress.c_str(),
              static_cast<unsigned>(impl->boundPort), count, count == 1 ? "" : "s",
              o.appKeyIsDevelopmentDefault ? " (development application key)" : "");
    for (int i = 0; i < count; ++i) {
        impl->threads.emplace_back([self = impl, i] { self->loops[static_cast<size_t>(i)]->run(); });
    }
    return true;
}

unsigned short Server::port() const { return impl->boundPort; }

void Server::stop() {
    if (impl->threads.empty()) return;
    impl->shutdown();
    wait();
}

void Server::wait() {
    for (auto& t : impl->threads) {
        if (t.joinable()) t.join();
    }
    impl->threads.clear();
    // Completions still queued hold sessions and the core itself; run them out so that
    // everything is freed (each sees the server stopped and starts nothing new).
    for (auto& loop : impl->loops) {
        loop->restart();
        loop->poll();
    }
}

ServerStats Server::stats() const { return impl->stats(); }

std::string Server::healthJson() const { return impl->healthJson(); }

ServerStats ServerCore::stats() const {
    ServerStats s;
    s.connections = connections.load();
    s.registered = registered.load();
    s.queued = queued.load();
    s.matches = matches.load();
    s.relayed = relayed.load();
    s.dropped = dropped.load();
    s.ignored = ignored.load();
    for (size_t i = 0; i < s.closed.size(); ++i) s.closed[i] = closed[i].load();
    return s;
}

std::string ServerCore::healthJson() const {
    const ServerStats s = stats();
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    w.StartObject();
    w.Key("connections");
    w.Int64(s.connections);
    w.Key("registered");
    w.Int64(s.registered);
    w.Key("queued");
    w.Int64(s.queued);
    w.Key("matches");
    w.Int64(s.matches);
    w.Key("relayed");
    w.Uint64(s.relayed);
    w.Key("dropped");
    w.Uint64(s.dropped);
    w.Key("ignored");
    w.Uint64(s.ignored);
    w.Key("closed");
    w.StartObject();
    for (size_t i = 0; i < s.closed.size(); ++i) {
        w.Key(kCloseReasonNames[i]);
        w.Uint64(s.closed[i]);
    }
    w.EndObject();
    w.EndObject();
    return sb.GetString();
}

}  // namespace server
