// The server's connections. This is the only file that includes the WebSocket library: every
// file that does costs several seconds and half a gigabyte to compile. What a session applies
// lives in plain classes (the lobby, the match room and its referee, the key check, the health
// report, the rate limiter, the protocol library).
#include "server/Session.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstring>
#include <utility>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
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

class SendQueue;

// Flushes the send queues of one event loop once a turn. The loop runs its ready handlers in
// the order they were posted, and the WebSocket library posts the completion of a read it can
// serve from data already received; so the flush goes to the back of the line again while any
// session of the loop has such a read on its way. By the time it runs, a connection may have
// been handed several messages (a client's burst, the relays of many senders), and they leave
// in one write instead of one each. Used only by the thread running the loop.
class TurnFlusher : public std::enable_shared_from_this<TurnFlusher> {
public:
    explicit TurnFlusher(net::io_context& loop) : loop(loop) {}

    // The flusher of a loop, for the thread running it.
    static TurnFlusher& forLoop(net::io_context& loop) {
        thread_local std::vector<std::shared_ptr<TurnFlusher>> flushers;
        for (auto& f : flushers) {
            if (&f->loop == &loop) return *f;
        }
        flushers.push_back(std::make_shared<TurnFlusher>(loop));
        return *flushers.back();
    }

    void add(SendQueue* queue, std::shared_ptr<void> keep) {
        waiting.push_back({queue, std::move(keep)});
        if (posted) return;
        posted = true;
        deferrals = 0;
        post();
    }

    // A session's next message is already received and its completion queued.
    void readQueued() { ++queuedReads; }
    void readDone() { --queuedReads; }

private:
    struct Waiting {
        SendQueue* queue;
        std::shared_ptr<void> keep;  // the queue's owner
    };
    // A bound, so that a long burst of one client cannot hold every other connection's
    // messages back.
    static constexpr int kMaxDeferrals = 8;

    void post() {
        net::post(loop, [self = shared_from_this()] { self->run(); });
    }
    void run();

    net::io_context& loop;
    bool posted = false;
    int deferrals = 0;
    int queuedReads = 0;
    std::vector<Waiting> waiting, running;
};

// The socket under a session's WebSocket stream, and the one way out of it. Everything the
// session sends waits in one byte queue here and leaves in a single write per turn of the event
// loop: the session's own messages, which it frames here, and what the WebSocket library writes
// by itself (the handshake answer, pongs, the close frame), so the two never interleave. A write
// of the library completes once its bytes have been handed to the kernel. Reads pass through.
class SendQueue {
public:
    using executor_type = tcp::socket::executor_type;
    using next_layer_type = tcp::socket;
    // Called on the loop when a write failed; the queue takes nothing more after it.
    using ErrorHandler = void (*)(void* owner, beast::error_code ec);

    explicit SendQueue(tcp::socket socket)
        : socket(std::move(socket)),
          loop(this->socket.get_executor().target<net::io_context::executor_type>()->context()) {}

    // Who keeps this queue alive while a write is on its way, and hears of its failure.
    void setOwner(std::weak_ptr<void> keeper, void* owner, ErrorHandler onError) {
        this->keeper = std::move(keeper);
        this->owner = owner;
        this->onError = onError;
    }

    executor_type get_executor() noexcept { return socket.get_executor(); }
    tcp::socket& next_layer() noexcept { return socket; }
    const tcp::socket& next_layer() const noexcept { return socket; }

    template <class MutableBuffers, class Handler>
    auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        readsFromSocket = true;
        return socket.async_read_some(buffers, std::forward<Handler>(handler));
    }

    // Whether the WebSocket library has gone to the socket for more input since the last call.
    bool wentToSocket() { return std::exchange(readsFromSocket, false); }
    TurnFlusher& flusher() { return TurnFlusher::forLoop(loop); }

    template <class ConstBuffers, class Handler>
    auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        return net::async_initiate<Handler, void(beast::error_code, std::size_t)>(
            [this](auto h, const ConstBuffers& b) {
                const std::size_t n = net::buffer_size(b);
                if (failed) {
                    net::post(get_executor(), beast::bind_front_handler(std::move(h), failed, 0));
                    return;
                }
                const std::size_t at = pending.size();
                pending.resize(at + n);
                net::buffer_copy(net::buffer(&pending[at], n), b);
                heldPending.push_back(std::make_unique<Held<decltype(h)>>(std::move(h), n));
                flushSoon();
            },
            handler, buffers);
    }

    // Queues one unmasked text frame holding head + body + tail.
    void appendText(std::string_view head, std::string_view body = {}, std::string_view tail = {}) {
        const std::size_t n = head.size() + body.size() + tail.size();
        char header[10];
        std::size_t headerSize = 2;
        header[0] = static_cast<char>(0x81);  // a whole text message in one frame
        if (n < 126) {
            header[1] = static_cast<char>(n);
        } else if (n < 65536) {
            header[1] = 126;
            header[2] = static_cast<char>(n >> 8);
            header[3] = static_cast<char>(n);
            headerSize = 4;
        } else {
            header[1] = 127;
            for (int i = 0; i < 8; ++i) header[2 + i] = static_cast<char>(std::uint64_t(n) >> (56 - 8 * i));
            headerSize = 10;
        }
        pending.append(header, headerSize).append(head).append(body).append(tail);
        ++pendingMessages;
        flushSoon();
    }

    // Messages queued and not yet handed to the kernel.
    std::size_t queuedMessages() const { return pendingMessages + inFlightMessages; }
    bool isFailed() const { return bool(failed); }

    // The connection is being torn down: nothing more goes out.
    void discard() {
        failed = net::error::operation_aborted;
        pending.clear();
        pendingMessages = 0;
        completeHeld(heldPending, failed);
    }

private:
    struct HeldWrite {
        explicit HeldWrite(std::size_t bytes) : bytes(bytes) {}
        virtual ~HeldWrite() = default;
        virtual void complete(beast::error_code ec) = 0;
        const std::size_t bytes;
    };
    template <class Handler>
    struct Held : HeldWrite {
        Held(Handler h, std::size_t bytes) : HeldWrite(bytes), handler(std::move(h)) {}
        void complete(beast::error_code ec) override { std::move(handler)(ec, ec ? 0 : bytes); }
        Handler handler;
    };
    using HeldList = std::vector<std::unique_ptr<HeldWrite>>;

    static void completeHeld(HeldList& list, beast::error_code ec) {
        HeldList done;
        done.swap(list);
        for (auto& h : done) h->complete(ec);
    }

    // At the end of this turn of the loop, so that what every ready handler queued goes out
    // together.
    void flushSoon() {
        if (flushing || flushPosted) return;
        flushPosted = true;
        TurnFlusher::forLoop(loop).add(this, keeper.lock());
    }

public:
    // The loop's turn is over (see TurnFlusher).
    void flush() {
        flushPosted = false;
        if (flushing || failed || pending.empty()) return;
        flushing = true;
        inFlight.swap(pending);
        inFlightMessages = pendingMessages;
        pendingMessages = 0;
        heldInFlight.swap(heldPending);
        net::async_write(socket, net::buffer(inFlight),
                         [this, keep = keeper.lock()](beast::error_code ec, std::size_t) {
                             onWritten(ec);
                         });
    }

    void onWritten(beast::error_code ec) {
        flushing = false;
        inFlight.clear();
        // A burst should not leave an idle connection holding a large buffer.
        if (inFlight.capacity() > kKeptCapacity) std::string().swap(inFlight);
        inFlightMessages = 0;
        if (ec && !failed) failed = ec;
        completeHeld(heldInFlight, failed);
        if (failed) {
            pending.clear();
            pendingMessages = 0;
            completeHeld(heldPending, failed);
            if (ec && onError) onError(owner, ec);
            return;
        }
        flushSoon();  // what was queued meanwhile
    }

private:
    static constexpr std::size_t kKeptCapacity = 4096;

    tcp::socket socket;
    net::io_context& loop;
    std::weak_ptr<void> keeper;
    void* owner = nullptr;
    ErrorHandler onError = nullptr;
    std::string pending, inFlight;
    std::size_t pendingMessages = 0, inFlightMessages = 0;
    HeldList heldPending, heldInFlight;
    bool flushing = false;
    bool flushPosted = false;
    bool readsFromSocket = false;
    beast::error_code failed;
};

void TurnFlusher::run() {
    if (queuedReads > 0 && deferrals++ < kMaxDeferrals) {
        post();
        return;
    }
    posted = false;
    running.swap(waiting);
    for (auto& w : running) {
        if (w.keep) w.queue->flush();
    }
    running.clear();
}

// The WebSocket library closes the connection through this when its closing handshake is done
// or has failed; the close frame has then gone out (it completes only once written).
template <class Handler>
void async_teardown(beast::role_type role, SendQueue& queue, Handler&& handler) {
    queue.discard();
    beast::websocket::async_teardown(role, queue.next_layer(), std::forward<Handler>(handler));
}

// One client connection: the HTTP request (an upgrade or a health check), the WebSocket
// handshake, registration, then requests until one side closes. Everything a session does to
// its socket happens on its event loop; other threads reach it through send() and closeWith().
class Session : public Peer, public std::enable_shared_from_this<Session> {
public:
    Session(ServerCore& server, tcp::socket socket, std::uint64_t id)
        : Peer(id),
          server(server),
          loop(*socket.get_executor().target<net::io_context::executor_type>()),
          ws(std::move(socket)),
          timer(ws.get_executor()),
          limiter(server.options.messageRate, server.options.messageBurst, Clock::now()) {}

    ~Session() {
        if (countedConnection) server.counters.connections.fetch_sub(1);
        server.forget(id);
    }

    void start() {
        ws.next_layer().setOwner(weak_from_this(), this, [](void* owner, beast::error_code) {
            static_cast<Session*>(owner)->onWriteFailed();
        });
        net::dispatch(ws.get_executor(), [self = shared_from_this()] { self->readHttp(); });
    }

    void send(Message message) override {
        net::post(ws.get_executor(), [self = shared_from_this(), m = std::move(message)]() mutable {
            self->enqueueText(*m);
        });
    }

    void sendRelayed(std::string_view payloadJson) override {
        if (loop.running_in_this_thread()) {
            enqueueRelayed(payloadJson);
            return;
        }
        // From a session on another loop: relays gather in the inbox, and one post hands over
        // whatever has gathered by the time this loop gets to it.
        bool first;
        {
            std::lock_guard<std::mutex> lock(inboxMutex);
            first = inbox.empty();
            appendRelayed(inbox, payloadJson);
        }
        if (first) {
            net::post(ws.get_executor(), [self = shared_from_this()] { self->takeInbox(); });
        }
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
            self->enqueueText(*a);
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
    bool mayQueue(std::size_t messages);
    void enqueueText(std::string_view text);
    void enqueueRelayed(std::string_view payloadJson);
    static void appendRelayed(std::string& to, std::string_view payloadJson);
    void takeInbox();
    void onWriteFailed();
    void armTimer();
    void onTimer();
    void beginClose(websocket::close_code code, const std::string& reason, CloseReason why);
    void startClosingHandshake();
    void depart(const char* why);
    void hardClose();

    const net::io_context::executor_type loop;  // the one this session lives on
    websocket::stream<SendQueue> ws;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::empty_body>> parser;
    std::optional<http::response<http::string_body>> healthResponse;
    protocol::Request request;  // reused, so that its strings keep their room
    // Relayed payloads from sessions on other loops, each a length (4 bytes) and the text.
    bool readQueued = false;  // see readMessage
    std::mutex inboxMutex;
    std::string inbox, inboxTaken;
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
    http::async_read(ws.next_layer().next_layer(), buffer, *parser,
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
    const auto peer = ws.next_layer().next_layer().remote_endpoint(ignored);
    server.log("connect #%llu from %s:%u", static_cast<unsigned long long>(id),
               peer.address().to_string(ignored).c_str(), static_cast<unsigned>(peer.port()));
    state = State::Registering;
    enqueueText(protocol::buildServerMessage(protocol::ServerKind::Connected));
    registrationDeadline = Clock::now() + server.options.registrationTimeout;
    armTimer();
    readMessage();
}

void Session::readMessage() {
    ws.next_layer().wentToSocket();
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        self->onMessage(ec);
    });
    // Served from what was already received: the completion is on its way this turn.
    readQueued = !ws.next_layer().wentToSocket();
    if (readQueued) ws.next_layer().flusher().readQueued();
}

void Session::onMessage(beast::error_code ec) {
    if (readQueued) {
        readQueued = false;
        ws.next_layer().flusher().readDone();
    }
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
    // A rare large message should not leave every idle connection holding its buffer. Each
    // read prepares about a TCP frame's worth (1.5 KB) in it anyway, so a buffer of that size
    // stays rather than being freed and taken again for every message.
    if (buffer.capacity() > 4096) buffer.shrink_to_fit();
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
    enqueueText(protocol::buildServerMessage(protocol::ServerKind::AuthSuccess));
    const auto now = Clock::now();
    lastHeard = now;
    nextPing = now + server.options.pingInterval;
    armTimer();
}

void Session::handleRequest(std::string_view text, Clock::time_point now) {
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

// False, and the connection dropped, when that many more messages would be more than a client
// that does not read may have waiting: a closing handshake would sit behind the backlog too.
bool Session::mayQueue(std::size_t messages) {
    if (state != State::Registering && state != State::Registered) return false;
    if (ws.next_layer().queuedMessages() + messages <= server.options.maxQueuedMessages) return true;
    server.counters.countClose(CloseReason::SlowReader);
    server.log("closing #%llu: it does not read", static_cast<unsigned long long>(id));
    depart(closeReasonName(CloseReason::SlowReader));
    hardClose();
    return false;
}

void Session::enqueueText(std::string_view text) {
    if (mayQueue(1)) ws.next_layer().appendText(text);
}

// A relayed payload goes out as {"res":"nm","da":PAYLOAD}, built straight into the queue.
constexpr std::string_view kRelayedHead = "{\"res\":\"nm\",\"da\":";
constexpr std::string_view kRelayedTail = "}";

void Session::enqueueRelayed(std::string_view payloadJson) {
    if (mayQueue(1)) ws.next_layer().appendText(kRelayedHead, payloadJson, kRelayedTail);
}

void Session::appendRelayed(std::string& to, std::string_view payloadJson) {
    const auto n = static_cast<std::uint32_t>(payloadJson.size());
    to.append(reinterpret_cast<const char*>(&n), sizeof n).append(payloadJson);
}

void Session::takeInbox() {
    {
        std::lock_guard<std::mutex> lock(inboxMutex);
        inboxTaken.swap(inbox);
    }
    std::string_view rest(inboxTaken);
    while (rest.size() >= sizeof(std::uint32_t)) {
        std::uint32_t n;
        std::memcpy(&n, rest.data(), sizeof n);
        enqueueRelayed(rest.substr(sizeof n, n));
        rest.remove_prefix(sizeof n + n);
    }
    inboxTaken.clear();
    if (inboxTaken.capacity() > 4096) std::string().swap(inboxTaken);
}

void Session::onWriteFailed() {
    if (state == State::Closed) return;
    if (state != State::Closing) {
        server.counters.countClose(CloseReason::PeerClosed);
        depart(closeReasonName(CloseReason::PeerClosed));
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
    closeDeadline = Clock::now() + server.options.closeTimeout;
    armTimer();
    // The close frame queues behind the messages already waiting.
    startClosingHandshake();
}

void Session::startClosingHandshake() {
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
    ws.next_layer().discard();
    auto& socket = ws.next_layer().next_layer();
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
    timer.cancel();
}

}  // namespace

std::shared_ptr<Peer> startSession(ServerCore& server, tcp::socket socket, std::uint64_t id) {
    auto session = std::make_shared<Session>(server, std::move(socket), id);
    server.remember(id, session);
    session->start();
    return session;
}

}  // namespace server
