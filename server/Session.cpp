// The server's connections. This is the only file that includes the WebSocket library: every
// file that does costs several seconds and half a gigabyte to compile. What a session applies
// lives in plain classes (the lobby, the match room and its referee, the key check, the health
// report, the rate limiter, the protocol library).
#include "server/Session.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <utility>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "online/protocol/ClientMessages.h"
#include "online/protocol/RequestScanner.h"
#include "online/protocol/ServerMessages.h"
#include "server/ClusterNode.h"
#include "server/ClusterWire.h"
#include "server/LoopMove.h"
#include "server/MatchRoom.h"
#include "server/Metrics.h"
#include "server/Server.h"
#include "server/RateLimiter.h"
#include "server/ServerCore.h"
#include "server/ServerTimer.h"
#include "server/TurnFlusher.h"
#include "server/WebSocketFrames.h"

namespace server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// What a read takes from the socket: shared by the sessions of a thread, so that an idle
// connection holds no read buffer, and large enough for a burst of many connections' worth.
std::vector<char>& readBuffer() {
    thread_local std::vector<char> buffer(64 * 1024);
    return buffer;
}

constexpr int kPolicyError = static_cast<int>(CloseCode::PolicyError);
constexpr int kBadPayload = 1007;
constexpr int kUnsupportedData = 1003;

// One client connection: the HTTP request (an upgrade or a health check), the WebSocket
// handshake, registration, then requests until one side closes. Everything a session does to
// its socket happens on its event loop; other threads reach it through send() and closeWith().
// The WebSocket library answers the handshake; the frames that follow are read and written
// here, a whole read's worth at a time.
//
// A player paired with one of another loop moves to that loop before the match opens (see
// moveNextTo), so that the two players' relays never cross threads. It moves only while it
// waits in the lobby, when nobody but the lobby and a stopping server speaks to it. Whatever
// reaches the loop it has left is passed on to its new one, and whatever that loop's socket
// and timer had pending there is let go.
class Session : public Peer, public Batched, public std::enable_shared_from_this<Session> {
public:
    Session(std::shared_ptr<ServerCore> core, tcp::socket socket, std::uint64_t id, std::string clientAddress)
        : Peer(id),
          core(std::move(core)),
          server(*this->core),
          home(socket.get_executor().target<net::io_context::executor_type>()->context()),
          socket(std::move(socket)),
          timer(this->socket.get_executor()),
          limiter(server.options.messageRate, server.options.messageBurst, Clock::now()),
          flusher(&TurnFlusher::forLoop(home.get())),
          frames(server.options.maxMessageBytes),
          peerAddress(std::move(clientAddress)) {
        server.counters.pending.fetch_add(1);
    }

    ~Session() {
        if (countedConnection) server.counters.connections.fetch_sub(1);
        else server.counters.pending.fetch_sub(1);
        server.forget(id);
    }

    void start() {
        net::dispatch(here(), [self = shared_from_this()] { self->awaitFirstByte(); });
    }

    void send(Message message) override {
        keepOrder();
        atHome([m = std::move(message)](Session& s) { s.enqueueText(*m); });
    }

    void sendRelayed(std::string_view payloadJson) override {
        if (isHome()) {
            enqueueRelayed(payloadJson);
            return;
        }
        if (auto* current = TurnFlusher::running()) {
            current->handOff(here(), shared_from_this(), payloadJson);
            return;
        }
        atHome([p = std::string(payloadJson)](Session& s) { s.enqueueRelayed(p); });
    }

    // A relay handed over by another loop's flusher, to the loop this session lived on then.
    void relayHandedOver(std::string_view payloadJson) override {
        if (isHome()) enqueueRelayed(payloadJson);
        else atHome([p = std::string(payloadJson)](Session& s) { s.enqueueRelayed(p); });
    }

    void closeWith(CloseCode code, std::string reason, CloseReason why) override {
        keepOrder();
        atHome([code, r = std::move(reason), why](Session& s) {
            s.beginClose(static_cast<int>(code), r, why);
        });
    }

    void moveNextTo(Peer& opponent, std::function<void()> next) override {
        auto* other = dynamic_cast<Session*>(&opponent);
        // Behind TLS the link in front of the session works on this loop, and cannot move.
        if (!other || &other->here() == &here() || server.tls) {
            next();
            return;
        }
        atHome([to = other->shared_from_this(), next = std::move(next)](Session& s) mutable {
            s.moveTo(to->here(), std::move(next));
        });
    }

    void joinRoom(std::shared_ptr<Room> r, int seat, Message announcement) override {
        joinRoomThen(std::move(r), seat, std::move(announcement), {});
    }

    void joinRoomThen(std::shared_ptr<Room> r, int seat, Message announcement,
                      std::function<void()> next) override {
        keepOrder();
        atHome([r = std::move(r), seat, a = std::move(announcement),
                next = std::move(next)](Session& s) mutable {
            s.seating = false;
            s.inviteDeadline.reset();  // a friend joined with the code, if it had one
            if (s.state != State::Registered) {
                r->leave(seat, "left before the match began");
            } else {
                s.room = std::move(r);
                s.seat = seat;
                s.enqueueText(*a);
            }
            if (next) next();
        });
    }

    // Called by the room under its lock: on the session's own loop (the session asked to come
    // back) it takes the seat there and then, ahead of any relay the room passes on after it.
    void seatResumed(std::shared_ptr<Room> r, int seat, Message state) override {
        auto take = [r = std::move(r), seat, state = std::move(state)](Session& s) {
            s.seating = false;
            if (s.state != State::Registered || s.departed) {
                r->away(seat, s, "left before it was back");
                return;
            }
            s.room = r;
            s.seat = seat;
            s.enqueueText(*state);
        };
        if (isHome()) {
            take(*this);
            return;
        }
        keepOrder();
        atHome(std::move(take));
    }

    // Let go of the seat first, so that closing does not end the match.
    void seatTaken() override {
        keepOrder();
        atHome([](Session& s) {
            s.room.reset();
            s.seat = -1;
            s.beginClose(kPolicyError, "the match went on on another line", CloseReason::PeerClosed);
        });
    }

    // The loop's turn is over (see TurnFlusher). A flush asked for on a loop the session has
    // left meanwhile is its new loop's business.
    void flush() override {
        if (!isHome()) return;
        flushPosted = false;
        if (tooSlow && (state == State::Registering || state == State::Registered)) {
            dropSlowReader();
            return;
        }
        writeNow();
        if (readAtTurnEnd) {
            readAtTurnEnd = false;
            if (state != State::Closed) waitToRead();
        }
    }

    boost::asio::io_context* loop() override { return &here(); }

    void inviteOpened(const std::string& code, Clock::time_point expires, int ttlSeconds) override {
        atHome([m = makeMessage(protocol::buildInviteCode(code, ttlSeconds)), expires](Session& s) {
            if (s.state != State::Registered) return;
            s.inviteDeadline = expires;
            s.enqueueText(*m);
            s.armTimer();
        });
    }

    void joinRefused(const std::string& code, protocol::JoinRefusal why) override {
        atHome([m = makeMessage(protocol::buildJoinRefused(code, why))](Session& s) {
            s.enqueueText(*m);
            s.countFailedJoin(Clock::now());
        });
    }

private:
    // Held, so that the server outlives its connections: ~Session still counts and forgets.
    const std::shared_ptr<ServerCore> core;
    ServerCore& server;

    enum class State { Http, Handshake, Registering, Registered, Closing, Closed };

    void awaitFirstByte();
    void readHttp();
    void onHttp(beast::error_code ec);
    void answerHealth();
    void answerHttp(unsigned version, http::status status, const char* contentType, std::string body);
    void onAccepted(beast::error_code ec, bool refuse);
    void waitToRead();
    void onReadable(beast::error_code ec);
    void onLanded(beast::error_code ec, std::size_t n);
    void readOn(Clock::time_point now);
    void onBytes(char* data, std::size_t size, Clock::time_point now);
    std::size_t readFrames(char* data, std::size_t size, Clock::time_point now);
    void onMessage(bool text, std::string_view message, Clock::time_point now);
    void onCloseFrame(int code);
    void onLineDropped();
    void handleRegistration(std::string_view text, Clock::time_point now);
    void refuseRegistration(int code, const std::string& reason, Clock::time_point now);
    void handleRequest(std::string_view text, Clock::time_point now);
    bool playing() const { return room && !room->isOver(); }
    void countFailedJoin(Clock::time_point now);
    void askToResume(Clock::time_point now);
    bool mayQueue(std::size_t messages);
    void dropSlowReader();
    void enqueueText(std::string_view text);
    // The loop this session lives on, and whether this thread runs it.
    net::io_context& here() const { return home.get(); }
    bool isHome() const { return home.isHere(); }
    // Runs f(*this) on the session's loop, after what was asked of it before from this thread;
    // if the session has moved by then, on its new loop.
    template <class F>
    void atHome(F f) {
        net::post(here(), [self = shared_from_this(), f = std::move(f)]() mutable {
            if (self->isHome()) f(*self);
            else self->atHome(std::move(f));
        });
    }
    void moveTo(net::io_context& to, std::function<void()> next);
    void arrive(std::function<void()> next);
    void enqueueRelayed(std::string_view payloadJson);
    // Calls from another loop arrive in the order they were made: relays its turn has
    // gathered for this one go first.
    void keepOrder() {
        if (isHome()) return;
        if (auto* current = TurnFlusher::running()) current->handOffNow(here());
    }
    void queued();
    void writeNow();
    void onAllWritten();
    void onWriteFailed();
    void armTimer();
    void onTimer();
    void beginClose(int code, std::string_view reason, CloseReason why);
    void depart(CloseReason why, bool lineLost = false);
    void hardClose();

    // The loop this session lives on: read from any thread, changed only by the session itself
    // as it moves (moveTo).
    HomeLoop home;
    tcp::socket socket;
    // Only while the WebSocket library answers the handshake, which it does on the socket.
    std::optional<websocket::stream<tcp::socket>> upgrade;
    beast::flat_buffer buffer;  // the HTTP request
    std::optional<http::request_parser<http::empty_body>> parser;
    std::optional<http::response<http::string_body>> healthResponse;
    ServerTimer timer;
    RateLimiter limiter;
    TurnFlusher* flusher;  // of this session's loop
    protocol::Request request;  // reused, so that its strings keep their room

    FrameReader frames;
    // What a player in a match reads into (see waitToRead); none outside a match.
    static constexpr std::size_t kLandingBytes = 4096;
    std::unique_ptr<char[]> landing;
    std::string partial;     // the start of a frame the socket has not given whole yet
    bool readBroken = false; // the client broke the framing: the rest it sends is not read
    // Framed messages on their way out: the first outWritten bytes are with the kernel
    // already, outMessages are not in full.
    std::string out;
    std::size_t outWritten = 0;
    std::size_t outMessages = 0;
    bool flushPosted = false;
    // A player in a match that has read all there was reads again at the end of the turn
    // (see onLanded).
    bool readAtTurnEnd = false;
    bool waitingToWrite = false;  // the kernel's buffer is full
    bool closeWhenWritten = false;
    bool tooSlow = false;  // a relay found the queue full: the connection goes at the turn's end

    bool departed = false;
    // Registered while another live line holds this player id: the one thing it may do is take
    // that line's seat back with the match's resume token (a line that dropped quietly is not
    // noticed before three missed pings). Anything else is refused, so the id is never queued
    // twice or paired with itself.
    bool idHeldElsewhere = false;
    bool countedConnection = false;
    State state = State::Http;
    std::string peerAddress;  // the client's, empty when unknown
    Clock::time_point handshakeDeadline{}, registrationDeadline{}, nextPing{}, lastHeard{},
        closeDeadline{};
    std::shared_ptr<Room> room;
    int seat = -1;
    // While this player waits on a code for a friend: when the code runs out.
    std::optional<Clock::time_point> inviteDeadline;
    // This player's joins that paired nobody, in the last kGuessWindow.
    std::deque<Clock::time_point> failedJoins;
};

// A player who types codes at random meets this limit long before it finds one.
constexpr int kMaxFailedJoins = 5;
constexpr std::chrono::minutes kGuessWindow{1};

// A connection that sends nothing at all gets a shorter time than one that is on its way.
void Session::awaitFirstByte() {
    handshakeDeadline = Clock::now() + std::min(server.options.silentTimeout, server.options.handshakeTimeout);
    armTimer();
    socket.async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
        if (self->state != State::Http) return;
        if (ec) {
            self->hardClose();
            return;
        }
        self->readHttp();
    });
}

void Session::readHttp() {
    parser.emplace();
    parser->header_limit(8 * 1024);
    handshakeDeadline = Clock::now() + server.options.handshakeTimeout;
    armTimer();
    http::async_read(socket, buffer, *parser,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         self->onHttp(ec);
                     });
}

void Session::onHttp(beast::error_code ec) {
    if (state != State::Http) return;
    if (ec) {
        // A request that is not one gets a status line, so its sender learns why; a connection
        // that just went away gets nothing.
        http::status status = http::status::bad_request;
        if (ec == http::error::header_limit) status = http::status::request_header_fields_too_large;
        if (ec == http::error::body_limit || ec == http::error::buffer_overflow) {
            status = http::status::payload_too_large;
        }
        if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message) {
            server.counters.countClose(CloseReason::BadRequest);
            answerHttp(11, status, "text/plain", std::string(http::obsolete_reason(status)) + "\n");
            return;
        }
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
        // This connection is one of the open ones already: it may stay if the others leave
        // room for it.
        if (server.openConnections() > server.connectionLimit) {
            refuse = true;
        } else {
            server.counters.pending.fetch_sub(1);
            server.counters.connections.fetch_add(1);
            countedConnection = true;
        }
    }
    state = State::Handshake;
    auto& ws = upgrade.emplace(std::move(socket));
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = server.options.handshakeTimeout;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws.set_option(timeouts);
    ws.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
        res.set(http::field::server, "tessaly-server");
    }));
    ws.async_accept(request, [self = shared_from_this(), refuse](beast::error_code e) {
        self->onAccepted(e, refuse);
    });
}

void Session::answerHealth() {
    const auto& request = parser->get();
    constexpr std::string_view kAdvance = "/clock/advance?ms=";
    const std::string_view target(request.target().data(), request.target().size());
    long long ms = 0;
    if (request.method() == http::verb::get && target == "/healthz") {
        answerHttp(request.version(), http::status::ok, "application/json", server.healthJson());
    } else if (request.method() == http::verb::get && target == "/metrics") {
        answerHttp(request.version(), http::status::ok, kMetricsContentType, server.metricsText());
    } else if (server.options.testClock && request.method() == http::verb::get &&
               target.substr(0, kAdvance.size()) == kAdvance &&
               wire::toNumber(target.substr(kAdvance.size()), ms) && ms >= 0) {
        Server::advanceClock(std::chrono::milliseconds(ms));
        answerHttp(request.version(), http::status::ok, "text/plain", "advanced\n");
    } else {
        answerHttp(request.version(), http::status::not_found, "text/plain", "not found\n");
    }
}

// Answers once and closes.
void Session::answerHttp(unsigned version, http::status status, const char* contentType, std::string body) {
    healthResponse.emplace();
    auto& res = *healthResponse;
    res.version(version);
    res.keep_alive(false);
    res.set(http::field::server, "tessaly-server");
    res.result(status);
    res.set(http::field::content_type, contentType);
    res.body() = std::move(body);
    res.prepare_payload();
    http::async_write(socket, res, [self = shared_from_this()](beast::error_code, std::size_t) {
        self->hardClose();
    });
}

void Session::onAccepted(beast::error_code ec, bool refuse) {
    // The socket comes back from the library, which is done with it.
    socket = std::move(upgrade->next_layer());
    net::post(here(), [self = shared_from_this()] { self->upgrade.reset(); });
    if (state != State::Handshake) return;
    if (ec) {
        if (ec == beast::error::timeout) server.counters.countClose(CloseReason::HandshakeTimeout);
        hardClose();
        return;
    }
    beast::error_code ignored;
    socket.non_blocking(true, ignored);
    parser.reset();
    // Whatever came after the request is the start of the first frames.
    partial.assign(static_cast<const char*>(buffer.data().data()), buffer.size());
    buffer.clear();
    buffer.shrink_to_fit();
    if (refuse) {
        state = State::Registering;  // so that beginClose runs the closing handshake
        beginClose(static_cast<int>(CloseCode::TryAgainLater),
                   server.stopping ? "server shutting down" : "server full",
                   server.stopping ? CloseReason::Shutdown : CloseReason::Full);
        waitToRead();
        return;
    }
    // Behind the TLS front the socket is a local one; the front hands the client's address over.
    if (peerAddress.empty()) {
        const auto peer = socket.remote_endpoint(ignored);
        if (!ignored) peerAddress = peer.address().to_string(ignored);
    }
    state = State::Registering;
    if (!server.registrationGuard.mayTry(peerAddress, Clock::now())) {
        server.registrationGuard.refused(Clock::now());
        beginClose(kPolicyError, "too many failed registrations, try again later", CloseReason::BadRegistration);
        waitToRead();
        return;
    }
    enqueueText(protocol::buildServerMessage(protocol::ServerKind::Connected));
    registrationDeadline = Clock::now() + server.options.registrationTimeout;
    armTimer();
    if (!partial.empty()) {
        std::string early;
        early.swap(partial);
        onBytes(early.data(), early.size(), Clock::now());
        if (state == State::Closed) return;
    }
    waitToRead();
}

// The socket and timer are taken over by the other loop here, on the one the session leaves;
// what they had pending comes back cancelled on this one and is let go. From the moment home
// names the other loop, everything else happens there.
void Session::moveTo(net::io_context& to, std::function<void()> next) {
    if (&to == &here() || state != State::Registered) {
        next();
        return;
    }
    if (!handOverDescriptor(socket, to, tcp::v4())) {
        onLineDropped();
        next();
        return;
    }
    timer.cancel();
    timer = ServerTimer(to);
    flusher = &TurnFlusher::forLoop(to);
    flushPosted = false;
    readAtTurnEnd = false;  // the new loop reads as the session arrives
    waitingToWrite = false;
    home.moveTo(to);
    net::post(to, [self = shared_from_this(), next = std::move(next)]() mutable {
        self->arrive(std::move(next));
    });
}

void Session::arrive(std::function<void()> next) {
    if (state != State::Closed) {
        if (outWritten < out.size() && !flushPosted && !waitingToWrite) {
            flushPosted = true;
            flusher->add(shared_from_this());
        }
        armTimer();
        waitToRead();
    }
    next();
}

// A player in a match reads as it waits: the reactor tries the read at once and, when nothing
// is there, keeps it for the socket's next readiness, where a wait for readiness re-registers
// the socket with epoll every time (Boost 1.74). Such a read needs a buffer of its own, since it
// may complete after other connections of the thread have used the thread's; connections
// outside a match, most of them idle, keep none and wait.
void Session::waitToRead() {
    if (!room) {
        landing.reset();
    } else if (!landing) {
        landing = std::make_unique<char[]>(kLandingBytes);
    }
    if (landing) {
        socket.async_read_some(net::buffer(landing.get(), kLandingBytes),
                               [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                   self->onLanded(ec, n);
                               });
        return;
    }
    socket.async_wait(tcp::socket::wait_read,
                      [self = shared_from_this()](beast::error_code ec) { self->onReadable(ec); });
}

void Session::onLanded(beast::error_code ec, std::size_t n) {
    if (!isHome()) return;  // a read of the socket this session had before it moved
    if (state == State::Closed) return;
    if (ec) {
        onLineDropped();
        return;
    }
    const auto now = Clock::now();
    writeNow();
    onBytes(landing.get(), n, now);
    if (state == State::Closed) return;
    // A full buffer may have left more with the kernel. Otherwise the read starts again at the
    // end of the turn, after this turn's writes: its answers have often come in by then, and
    // the read takes them at once instead of after another wait for the socket.
    if (n == kLandingBytes) {
        readOn(now);
        return;
    }
    readAtTurnEnd = true;
    if (!flushPosted && !waitingToWrite) {
        flushPosted = true;
        flusher->add(shared_from_this());
    } else if (waitingToWrite) {
        readAtTurnEnd = false;
        waitToRead();
    }
}

void Session::onReadable(beast::error_code ec) {
    if (!isHome()) return;  // a wait of the socket this session had before it moved
    if (state == State::Closed) return;
    if (ec) {
        onLineDropped();
        return;
    }
    // What waits to go out leaves first: it carries the acknowledgement of what is read now,
    // which the kernel would otherwise send in a packet of its own.
    writeNow();
    readOn(Clock::now());
}

// Reads what the kernel holds into the thread's buffer, then waits for more. The clock is read
// once for all the messages of a read.
void Session::readOn(Clock::time_point now) {
    auto& in = readBuffer();
    beast::error_code ec;
    for (int reads = 0; state != State::Closed; ++reads) {
        const std::size_t n = socket.read_some(net::buffer(in), ec);
        if (ec == net::error::would_block) break;
        if (ec) {
            onLineDropped();
            return;
        }
        onBytes(in.data(), n, now);
        if (n < in.size()) break;  // a short read empties what the kernel holds
        if (reads == 3) {
            // A flood of one client: the others have their turn before it is read on.
            net::post(here(), [self = shared_from_this()] { self->onReadable({}); });
            return;
        }
    }
    if (state != State::Closed) waitToRead();
}

void Session::onBytes(char* data, std::size_t size, Clock::time_point now) {
    if (readBroken) return;
    if (partial.empty()) {
        const std::size_t used = readFrames(data, size, now);
        if (state != State::Closed && !readBroken && used < size) {
            partial.assign(data + used, size - used);
        }
        return;
    }
    partial.append(data, size);
    const std::size_t used = readFrames(partial.data(), partial.size(), now);
    partial.erase(0, used);
    if (partial.capacity() > 8 * 1024) partial.shrink_to_fit();
}

std::size_t Session::readFrames(char* data, std::size_t size, Clock::time_point now) {
    std::size_t at = 0;
    while (state != State::Closed && !readBroken) {
        std::size_t used;
        const auto event = frames.next(data + at, size - at, used);
        at += used;
        switch (event.kind) {
        case FrameReader::Event::NeedMore:
            return at;
        case FrameReader::Event::Text:
        case FrameReader::Event::Binary:
            onMessage(event.kind == FrameReader::Event::Text, event.data, now);
            break;
        case FrameReader::Event::Ping:
            if (mayQueue(1)) {
                appendFrame(out, Opcode::Pong, event.data);
                queued();
            }
            break;
        case FrameReader::Event::Pong:
            break;
        case FrameReader::Event::Close:
            onCloseFrame(event.code);
            break;
        case FrameReader::Event::Fail: {
            readBroken = true;
            partial.clear();
            CloseReason why = CloseReason::PeerClosed;
            if (event.code == 1009) why = CloseReason::TooBig;
            if (event.code == 1007) why = CloseReason::BadUtf8;
            if (event.code == 1002) why = CloseReason::ProtocolError;
            beginClose(event.code, event.data, why);
            break;
        }
        }
    }
    return size;
}

void Session::onCloseFrame(int code) {
    if (state == State::Closing) {
        // The answer to our close frame.
        if (out.empty()) {
            hardClose();
        } else {
            closeWhenWritten = true;
        }
        return;
    }
    if (state != State::Registering && state != State::Registered) return;
    server.counters.countClose(CloseReason::PeerClosed);
    depart(CloseReason::PeerClosed);
    // Answered with the same code; the client then ends the line.
    state = State::Closing;
    if (code == 1005) {
        appendFrame(out, Opcode::Close, {});
    } else {
        appendCloseFrame(out, code, {});
    }
    queued();
    closeDeadline = Clock::now() + server.options.closeTimeout;
    armTimer();
}

void Session::onLineDropped() {
    if (state == State::Registering || state == State::Registered) {
        server.counters.countClose(CloseReason::PeerClosed);
        depart(CloseReason::PeerClosed, true);
    }
    hardClose();
}

void Session::onMessage(bool text, std::string_view message, Clock::time_point now) {
    if (state != State::Registering && state != State::Registered) return;
    if (!limiter.take(now)) {
        beginClose(kPolicyError, "too many messages",
                   CloseReason::Flood);
        return;
    }
    if (!text && state == State::Registering) {
        refuseRegistration(kUnsupportedData, "registration must be a text frame", now);
        return;
    }
    if (!text) {
        server.counters.ignored.fetch_add(1);
    } else if (state == State::Registering) {
        handleRegistration(message, now);
    } else {
        handleRequest(message, now);
    }
}

// A failed registration counts against its address (RegistrationGuard).
void Session::refuseRegistration(int code, const std::string& reason, Clock::time_point now) {
    server.registrationGuard.failed(peerAddress, now);
    beginClose(code, reason, CloseReason::BadRegistration);
}

void Session::handleRegistration(std::string_view text, Clock::time_point now) {
    protocol::Registration reg;
    std::string fault;
    switch (protocol::parseRegistration(text, reg, fault)) {
    case protocol::RegistrationStatus::NotObject:
        server.counters.ignored.fetch_add(1);
        return;
    case protocol::RegistrationStatus::Invalid:
        refuseRegistration(kPolicyError, "bad registration: " + fault, now);
        return;
    case protocol::RegistrationStatus::Ok:
        break;
    }
    if (!server.appKey.accepts(reg.appKey)) {
        refuseRegistration(kPolicyError, "wrong application key", now);
        return;
    }
    if (!server.claimPlayerId(reg.user.uId, id)) {
        if (reg.user.mpVer < protocol::kResumeVersion) {
            beginClose(kPolicyError, protocol::kAlreadyConnectedReason, CloseReason::BadRegistration);
            return;
        }
        idHeldElsewhere = true;
    }
    player.clientId = std::move(reg.clientId);
    player.user = std::move(reg.user);
    state = State::Registered;
    server.counters.registered.fetch_add(1);
    server.log("registered #%llu from %s as %s", static_cast<unsigned long long>(id),
               peerAddress.empty() ? "an unknown address" : peerAddress.c_str(), printable(player.clientId).c_str());
    enqueueText(protocol::buildServerMessage(protocol::ServerKind::AuthSuccess));
    lastHeard = now;
    nextPing = now + server.options.pingInterval;
    armTimer();
}

void Session::handleRequest(std::string_view text, Clock::time_point now) {
    const TurnFlusher::Handling handling(*flusher);
    // The framing has checked that the text is UTF-8. The quick reader takes what clients
    // send; what it leaves goes through the full one.
    constexpr auto utf8 = protocol::TextEncoding::CheckedUtf8;
    if (!protocol::scanRequest(text, request, utf8) && !protocol::parseRequest(text, request, utf8)) {
        server.counters.ignored.fetch_add(1);
        return;
    }
    if (idHeldElsewhere && request.kind != protocol::RequestKind::Pong &&
        request.kind != protocol::RequestKind::Resume) {
        // The other line may have gone since this one registered: a player who leaves a match
        // and asks for the next at once has a close frame and a registration on their way
        // together, read on different threads. Only a line that still holds the id refuses.
        if (!server.claimPlayerId(player.user.uId, id)) {
            beginClose(kPolicyError, protocol::kAlreadyConnectedReason, CloseReason::BadRegistration);
            return;
        }
        idHeldElsewhere = false;
    }
    switch (request.kind) {
    case protocol::RequestKind::Pong:
        lastHeard = now;
        return;
    case protocol::RequestKind::QuickMatch:
        if (playing()) {
            server.counters.ignored.fetch_add(1);  // already playing
            return;
        }
        room.reset();
        seat = -1;
        server.invites->withdraw(*this);
        inviteDeadline.reset();
        if (!server.lobby->enqueue(shared_from_this())) server.counters.ignored.fetch_add(1);
        return;
    case protocol::RequestKind::Invite:
        if (playing() || seating) {
            server.counters.ignored.fetch_add(1);
            return;
        }
        room.reset();
        seat = -1;
        server.lobby->dequeue(*this);
        server.invites->open(shared_from_this(), now);
        return;
    case protocol::RequestKind::Join:
        if (playing()) {
            server.counters.ignored.fetch_add(1);
            return;
        }
        room.reset();
        seat = -1;
        server.lobby->dequeue(*this);
        // Paired by the quick-match queue a moment ago: that match is on its way.
        if (seating) {
            server.counters.ignored.fetch_add(1);
            return;
        }
        server.invites->join(request.code, shared_from_this(), now);
        return;
    case protocol::RequestKind::InGame:
        if (!room) {
            server.counters.dropped.fetch_add(1);
            return;
        }
        if (const char* cheat = room->relay(seat, request, now)) {
            beginClose(kPolicyError, cheat, CloseReason::Cheat);
        }
        return;
    case protocol::RequestKind::Resume:
        askToResume(now);
        return;
    case protocol::RequestKind::NotUtf8:
        // Passed on, it would make the opponent's client drop the line.
        beginClose(kBadPayload, "payload is not UTF-8", CloseReason::BadUtf8);
        return;
    case protocol::RequestKind::Other:
        server.counters.ignored.fetch_add(1);
        return;
    }
}

// Five wrong codes within a minute end the connection: guessing a friend's code is not a way in.
void Session::countFailedJoin(Clock::time_point now) {
    if (state != State::Registered) return;
    while (!failedJoins.empty() && now - failedJoins.front() >= kGuessWindow) failedJoins.pop_front();
    failedJoins.push_back(now);
    if (static_cast<int>(failedJoins.size()) >= kMaxFailedJoins) {
        beginClose(kPolicyError, "too many wrong codes", CloseReason::Guessing);
    }
}

// A player whose line dropped mid-match comes back on this one. The match may be refereed here,
// or in a cluster by another process (a client from before resuming is not answered at all).
void Session::askToResume(Clock::time_point now) {
    if (player.user.mpVer < protocol::kResumeVersion || playing() || seating) {
        server.counters.ignored.fetch_add(1);
        return;
    }
    server.lobby->dequeue(*this);  // a line back to its match looks for no other
    server.invites->withdraw(*this);
    inviteDeadline.reset();
    room.reset();
    seat = -1;
    const char* refusal = "no such match";
    if (auto match = server.resumableMatch(request.gameId)) {
        refusal = match->resume(player.clientId, request.token, shared_from_this(), now);
    } else if (server.cluster) {
        seating = true;  // until the referee answers
        server.cluster->resume(shared_from_this(), request.gameId, request.token);
        return;
    }
    if (refusal) {
        beginClose(kPolicyError, std::string("resume refused: ") + refusal, CloseReason::ResumeRefused);
        return;
    }
    if (idHeldElsewhere) {
        // The token proved the player: the id is this line's now, and the old line's going
        // releases nothing.
        server.takePlayerId(player.user.uId, id);
        idHeldElsewhere = false;
    }
}

// False, and the connection dropped, when that many more messages would be more than a client
// that does not read may have waiting: a closing handshake would sit behind the backlog too.
bool Session::mayQueue(std::size_t messages) {
    if (state != State::Registering && state != State::Registered) return false;
    if (outMessages + messages <= server.options.maxQueuedMessages) return true;
    dropSlowReader();
    return false;
}

void Session::dropSlowReader() {
    server.counters.countClose(CloseReason::SlowReader);
    server.log("closing #%llu: it does not read", static_cast<unsigned long long>(id));
    depart(CloseReason::SlowReader);
    hardClose();
}

void Session::enqueueText(std::string_view text) {
    if (!mayQueue(1)) return;
    appendFrame(out, Opcode::Text, text);
    queued();
}

// A relayed payload goes out as {"res":"nm","da":PAYLOAD}, built straight into the queue.
constexpr std::string_view kRelayedHead = "{\"res\":\"nm\",\"da\":";
constexpr std::string_view kRelayedTail = "}";

// A relay may come straight from the opponent's request, while the match room holds its lock:
// a reader it finds too slow is dropped at the end of the turn, when its departure may reach
// the room, and queues nothing more meanwhile.
void Session::enqueueRelayed(std::string_view payloadJson) {
    if (state != State::Registering && state != State::Registered) return;
    if (tooSlow) return;
    if (outMessages + 1 > server.options.maxQueuedMessages) {
        tooSlow = true;
        if (!flushPosted) {
            flushPosted = true;
            flusher->add(shared_from_this());
        }
        return;
    }
    appendFrame(out, Opcode::Text, kRelayedHead, payloadJson, kRelayedTail);
    queued();
}

// One more frame is in `out`: it leaves at the end of this turn of the loop, with whatever else
// the turn gives this connection.
void Session::queued() {
    ++outMessages;
    if (flushPosted || waitingToWrite) return;
    flushPosted = true;
    flusher->add(shared_from_this());
}

void Session::writeNow() {
    if (waitingToWrite || state == State::Closed || outWritten == out.size()) return;
    beast::error_code ec;
    const std::size_t n =
        socket.write_some(net::buffer(out.data() + outWritten, out.size() - outWritten), ec);
    if (ec && ec != net::error::would_block) {
        onWriteFailed();
        return;
    }
    if (!ec) outWritten += n;
    if (outWritten == out.size()) {
        out.clear();
        outWritten = 0;
        outMessages = 0;
        // A burst should not leave an idle connection holding a large buffer.
        if (out.capacity() > 4096) std::string().swap(out);
        onAllWritten();
        return;
    }
    // The kernel holds all it takes: the rest waits until the client has read some.
    const Unsent unsent = unsentFrames(out, outWritten);
    outMessages = unsent.messages;
    if (unsent.firstStart >= out.size() / 2) {
        out.erase(0, unsent.firstStart);
        outWritten -= unsent.firstStart;
    }
    waitingToWrite = true;
    socket.async_wait(tcp::socket::wait_write, [self = shared_from_this()](beast::error_code e) {
        if (!self->isHome()) return;
        self->waitingToWrite = false;
        if (self->state == State::Closed) return;
        if (e) {
            self->onWriteFailed();
            return;
        }
        self->writeNow();
    });
}

void Session::onAllWritten() {
    if (state != State::Closing) return;
    // Our close frame is out, and nothing follows it.
    if (closeWhenWritten) {
        hardClose();
        return;
    }
    beast::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_send, ignored);
}

void Session::onWriteFailed() {
    if (state == State::Closed) return;
    if (state != State::Closing) {
        server.counters.countClose(CloseReason::PeerClosed);
        depart(CloseReason::PeerClosed, true);
    }
    hardClose();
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
        if (inviteDeadline) wake = std::min(wake, *inviteDeadline);
        break;
    case State::Closing:
        wake = closeDeadline;
        break;
    default:
        return;
    }
    timer.expires_at(wake);
    timer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec != net::error::operation_aborted && self->isHome()) self->onTimer();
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
            beginClose(kPolicyError, "registration timeout",
                       CloseReason::RegistrationTimeout);
            return;
        }
        break;
    case State::Registered:
        if (now >= lastHeard + server.options.pongTimeout) {
            beginClose(kPolicyError, "no answer to pings",
                       CloseReason::PingTimeout);
            return;
        }
        if (inviteDeadline && now >= *inviteDeadline) {
            inviteDeadline.reset();
            if (server.invites->expire(*this, now)) {
                enqueueText(protocol::buildServerMessage(protocol::ServerKind::InviteExpired));
                if (state != State::Registered) return;
            }
        }
        if (now >= nextPing) {
            static const Message ping =
                makeMessage(protocol::buildServerMessage(protocol::ServerKind::Ping));
            nextPing = now + server.options.pingInterval;
            enqueueText(*ping);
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

void Session::beginClose(int code, std::string_view reason, CloseReason why) {
    if (state == State::Http || state == State::Handshake) {
        if (why == CloseReason::Shutdown) server.counters.countClose(why);
        hardClose();
        return;
    }
    if (state != State::Registering && state != State::Registered) return;
    server.counters.countClose(why);
    // Failed registrations reach the log in aggregate (RegistrationGuard).
    if (why != CloseReason::Full && why != CloseReason::BadRegistration) {
        server.log("closing #%llu (%s): %.*s", static_cast<unsigned long long>(id),
                   closeReasonName(why), static_cast<int>(reason.size()), reason.data());
    }
    depart(why, why == CloseReason::PingTimeout || why == CloseReason::Shutdown);
    state = State::Closing;
    // The close frame goes out behind the messages already waiting; the client answers it
    // with its own and ends the line, or the deadline does.
    appendCloseFrame(out, code, reason.substr(0, 120));
    queued();
    closeDeadline = Clock::now() + server.options.closeTimeout;
    armTimer();
}

// A line lost without a word from the client (dropped, failed or silent) may come back to its
// match (Room::away). A client that closes the line itself has left; a stopping server ends the
// match with no winner.
void Session::depart(CloseReason why, bool lineLost) {
    if (departed) return;
    departed = true;
    const char* name = closeReasonName(why);
    if (state == State::Registered) {
        if (!idHeldElsewhere) server.releasePlayerId(player.user.uId, id);
        server.counters.registered.fetch_sub(1);
        server.lobby->dequeue(*this);
        server.invites->withdraw(*this);
        if (room) {
            // A stopping server ends the matches it referees with no winner: nobody hears that an
            // opponent left. A line lost otherwise may come back to its match.
            if (why == CloseReason::Shutdown) room->interrupt(seat);
            else if (lineLost) room->away(seat, *this, name);
            else room->leave(seat, name);
        }
        server.log("departed #%llu (%s)", static_cast<unsigned long long>(id), name);
    }
    room.reset();
}

void Session::hardClose() {
    if (state == State::Closed) return;
    state = State::Closed;
    beast::error_code ec;
    out.clear();
    partial.clear();
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
    timer.cancel();
}

}  // namespace

std::shared_ptr<Peer> startSession(ServerCore& server, tcp::socket socket, std::uint64_t id,
                                   std::string clientAddress) {
    auto session = std::make_shared<Session>(server.shared_from_this(), std::move(socket), id,
                                             std::move(clientAddress));
    server.remember(id, session);
    session->start();
    return session;
}

}  // namespace server
