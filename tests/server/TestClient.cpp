/*
 * Drives a server over loopback in four ways: a WebSocket client with its own io thread, a bare
 * TCP socket, a blocking registration over TLS and a single HTTP GET. In the WebSocket client,
 * received messages, pings and the close move from the io thread into a mutex-guarded state, and
 * the test's calls wait on one condition variable for them. Writes go the other way: they are
 * posted to the io thread and queued there. The constructor connects before that thread starts,
 * and the destructor shuts the socket and joins it. Waits for the server carry a time limit, so a
 * silent server gives a result instead of a hang.
 */
#include "TestClient.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace servertest {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Held by shared_ptr because the handlers capture it: a read or write still pending keeps the
// stream, the buffer and the queues alive until its handler has run.
struct TestClient::State : std::enable_shared_from_this<TestClient::State> {
    // Declared before ws, which is built on it and so must be destroyed first.
    net::io_context ioc;
    websocket::stream<tcp::socket> ws{ioc};
    beast::flat_buffer buffer;
    ClientOptions options;
    std::thread thread;

    // Guards the fields from inbox to reading, which the test's thread and the io thread both
    // touch. The io thread notifies changed after each new message, ping or close, since the
    // waiting calls test those fields.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> inbox;
    bool open = false;
    bool closed = false;
    // Stays -1 until the connection has ended; then the peer's close code, or 1006.
    int code = -1;
    std::string reason;
    int pings = 0;
    bool reading = true;

    // The front entry is the one being written. async_write refers to its characters without
    // copying them, and appending to a deque leaves references to existing elements valid, so new
    // messages can be queued meanwhile.
    std::deque<std::pair<std::string, bool>> outbox;  // io thread only
    bool writing = false;

    void readLoop() {
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->onRead(ec);
        });
    }

    // Each completed read starts the next one from here, so there is one read at a time. An error
    // ends the chain, and without a pending read the io loop can run out of work.
    void onRead(beast::error_code ec) {
        if (ec) {
            std::lock_guard<std::mutex> lock(mutex);
            closed = true;
            open = false;
            // A close frame from the server makes the read fail with error::closed, and its code
            // is passed on, say 1000. Other errors, such as end of file or a reset, carried no
            // close frame and count as 1006.
            code = ec == websocket::error::closed ? static_cast<int>(ws.reason().code) : 1006;
            reason = std::string(ws.reason().reason.c_str());
            changed.notify_all();
            return;
        }
        std::string text = beast::buffers_to_string(buffer.data());
        // async_read appends to the buffer, so without this the next message would begin with the
        // text of this one.
        buffer.consume(buffer.size());
        // Only this exact text is a ping. It is counted and not put in the inbox, which is why
        // next and quietFor don't see it.
        if (text == "{\"res\":\"ping\"}") {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++pings;
                changed.notify_all();
            }
            if (options.answerPings) queueWrite("{\"cId\":\"test\",\"z\":\"pong\"}", false, nullptr);
        } else {
            std::lock_guard<std::mutex> lock(mutex);
            inbox.push_back(std::move(text));
            changed.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex);
        // The mutex is still held here, which is fine because Asio doesn't run a completion
        // handler inside the call that starts the operation; onRead locks again only later.
        if (reading) readLoop();
    }

    // io thread only. done (if given) is called with the outcome.
    std::deque<std::function<void(bool)>> callbacks;
    // Adds one entry to both queues, even when done is empty, so that their fronts belong to the
    // same message. If a write is under way, its completion picks up the new entry; Beast allows
    // only one async_write at a time on a stream.
    void queueWrite(std::string text, bool binary, std::function<void(bool)> done) {
        outbox.emplace_back(std::move(text), binary);
        callbacks.push_back(std::move(done));
        if (!writing) writeNext();
    }
    void writeNext() {
        if (outbox.empty()) {
            writing = false;
            return;
        }
        writing = true;
        ws.binary(outbox.front().second);
        ws.async_write(net::buffer(outbox.front().first),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                           // Taken out before the pops, because both front entries are gone by the
                           // time it is called. A failed write reports false and the queue still
                           // moves on, so each queued message gets its own outcome.
                           auto done = std::move(self->callbacks.front());
                           self->callbacks.pop_front();
                           self->outbox.pop_front();
                           if (done) done(!ec);
                           self->writeNext();
                       });
    }
};

// Connects and shakes hands synchronously, each step running only if those before it succeeded. A
// failure leaves the object usable but closed with code 1006, so tests see it through isOpen or
// closeCode and not as an exception.
TestClient::TestClient(unsigned short port, ClientOptions options)
    : state(std::make_shared<State>()) {
    state->options = options;
    beast::error_code ec;
    auto& socket = state->ws.next_layer();
    socket.open(tcp::v4(), ec);
    if (!ec && options.receiveBuffer > 0) {
        // Set before connecting, because TCP settles its window scaling during the connection
        // handshake.
        socket.set_option(net::socket_base::receive_buffer_size(options.receiveBuffer), ec);
    }
    if (!ec) socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
    if (!ec) state->ws.handshake("127.0.0.1:" + std::to_string(port), "/", ec);
    if (ec) {
        state->closed = true;
        state->code = 1006;
        return;
    }
    state->open = true;
    // Must come before the thread starts: run() returns at once when there is no work, and this
    // pending read is what keeps it going.
    state->readLoop();
    state->thread = std::thread([s = state] { s->ioc.run(); });
}

// The shutdown makes a pending read fail, which ends the read chain and lets run() return, so the
// join can finish. It is posted because the io thread may be using the stream.
TestClient::~TestClient() {
    net::post(state->ioc, [s = state] {
        beast::error_code ec;
        s->ws.next_layer().shutdown(tcp::socket::shutdown_both, ec);
        s->ws.next_layer().close(ec);
    });
    if (state->thread.joinable()) state->thread.join();
    // The loop ends by itself once the server has closed; run what was posted after that, since
    // each handler holds the state.
    state->ioc.restart();
    // Without the restart this would return at once, as a loop that ran out of work counts as
    // stopped. After a failed connect there was no thread, and the posted close runs here.
    state->ioc.run();
}

bool TestClient::isOpen() const {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->open;
}

bool TestClient::send(const std::string& text, bool binary) {
    if (!isOpen()) return false;
    // Shared with the handler, since on a timeout this call returns while the write may still
    // finish and set the value.
    auto result = std::make_shared<std::promise<bool>>();
    auto future = result->get_future();
    net::post(state->ioc, [s = state, text, binary, result] {
        s->queueWrite(text, binary, [result](bool ok) { result->set_value(ok); });
    });
    if (future.wait_for(2s) != std::future_status::ready) return false;
    return future.get();
}

std::optional<std::string> TestClient::next(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(state->mutex);
    // A close wakes the wait too, but the inbox is looked at first, so messages that came before
    // the close can still be fetched after it.
    state->changed.wait_for(lock, timeout, [&] { return !state->inbox.empty() || state->closed; });
    if (state->inbox.empty()) return std::nullopt;
    std::string text = std::move(state->inbox.front());
    state->inbox.pop_front();
    return text;
}

std::optional<std::string> TestClient::nextOf(const std::string& res,
                                              std::chrono::milliseconds timeout) {
    // One deadline for the whole search: messages that are skipped, and thereby lost from the
    // inbox, don't extend it.
    const auto until = std::chrono::steady_clock::now() + timeout;
    // For res "error" this is {"res":"error" without what follows, so further fields may come
    // after it, but "res" has to be the first key.
    const std::string marker = "{\"res\":\"" + res + "\"";
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto m = next(left);
        if (!m) return std::nullopt;
        if (m->compare(0, marker.size(), marker) == 0) return m;
    }
}

// A message already waiting in the inbox counts as noise and gives false at once. It stays there
// for next. A close does not end the wait early.
bool TestClient::quietFor(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(state->mutex);
    state->changed.wait_for(lock, time, [&] { return !state->inbox.empty(); });
    return state->inbox.empty();
}

int TestClient::closeCode(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(state->mutex);
    state->changed.wait_for(lock, timeout, [&] { return state->closed; });
    return state->closed ? state->code : -1;
}

std::string TestClient::closeReason() const {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->reason;
}

bool TestClient::awaitPings(int count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(state->mutex);
    // count is the total since connecting, not since this call. A close ends the wait early, and
    // the second test then decides: with 2 pings before the close, waiting for 3 gives false.
    return state->changed.wait_for(lock, timeout, [&] { return state->pings >= count || state->closed; }) &&
           state->pings >= count;
}

int TestClient::pingsReceived() const {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->pings;
}

// A read already pending still completes and delivers its message; only the read after it is not
// started.
void TestClient::stopReading() {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->reading = false;
}

void TestClient::close() {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    net::post(state->ioc, [s = state, done] {
        // The promise is set whatever the outcome, so a failed close ends the wait as well.
        s->ws.async_close(websocket::close_code::normal,
                          [done](beast::error_code) { done->set_value(); });
    });
    future.wait_for(2s);
}

void TestClient::drop() {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    net::post(state->ioc, [s = state, done] {
        beast::error_code ignored;
        // The pending read then fails without a close frame, so closeCode gives 1006.
        s->ws.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
        done->set_value();
    });
    future.wait_for(2s);
}

RawConnection::RawConnection(unsigned short port) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        // -1 marks a connection that was never made; the other methods test for it before using
        // fd.
        fd = -1;
    }
}

RawConnection::~RawConnection() {
    if (fd >= 0) ::close(fd);
}

bool RawConnection::send(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test process. A partial write counts as failure.
    return fd >= 0 && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

namespace {

// Reads into received until wanted (if any) is there (1), the line ends (0) or time is up (-1).
int readFor(int fd, std::string& received, const std::string& wanted, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Searches all that was received, not just the last chunk, so a match split over two reads
        // is found, and text the caller already had needs no reading.
        if (!wanted.empty() && received.find(wanted) != std::string::npos) return 1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // Clamped because poll takes a negative timeout as waiting forever. With 0 it still
        // reports bytes or an end that have already arrived.
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) return -1;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return 0;  // an orderly end, or a reset
        received.append(chunk, static_cast<size_t>(n));
    }
}

}  // namespace

bool RawConnection::readUntil(std::string& received, const std::string& wanted, std::chrono::milliseconds timeout) {
    return fd >= 0 && readFor(fd, received, wanted, timeout) == 1;
}

bool RawConnection::readToEnd(std::string& received, std::chrono::milliseconds timeout) {
    // A connection that was never made counts as ended here, whereas readUntil gives false for it.
    return fd < 0 || readFor(fd, received, {}, timeout) == 0;
}

bool RawConnection::endedByServer() {
    std::string ignored;
    // With 0 ms, bytes that have already come are read and thrown away until the end of the stream
    // or nothing more is there, so unread data doesn't hide an end behind it.
    return readToEnd(ignored, 0ms);
}

void RawConnection::stopSending() {
    if (fd >= 0) ::shutdown(fd, SHUT_WR);
}

std::string registerOverTls(unsigned short port, const std::string& from, const std::string& caFile,
                            const std::string& registration) {
    net::io_context ioc;
    net::ssl::context context(net::ssl::context::tls_client);
    context.load_verify_file(caFile);
    context.set_verify_mode(net::ssl::verify_peer);
    websocket::stream<beast::ssl_stream<tcp::socket>> ws(ioc, context);
    beast::error_code ec;
    auto& socket = beast::get_lowest_layer(ws);
    socket.open(tcp::v4(), ec);
    // Port 0 lets the system choose the port while the address is fixed, so the server sees the
    // connection coming from `from`.
    if (!ec) socket.bind(tcp::endpoint(net::ip::make_address(from), 0), ec);
    if (!ec) socket.connect(tcp::endpoint(net::ip::address_v4::loopback(), port), ec);
    if (ec) return "connect: " + ec.message();
    // Reads that hang fail instead of stalling the test.
    const timeval limit{5, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ws.next_layer().handshake(net::ssl::stream_base::client, ec);
    if (!ec) ws.handshake("127.0.0.1", "/", ec);
    if (ec) return "handshake: " + ec.message();
    // Returns an empty string when a message was read into text, otherwise the final result for
    // the caller: the close as "1008 some reason", or the read error.
    const auto readOne = [&](std::string& text) {
        beast::flat_buffer buffer;
        ws.read(buffer, ec);
        if (ec == websocket::error::closed)
            return std::to_string(ws.reason().code) + " " + std::string(ws.reason().reason.c_str());
        if (ec) return "read: " + ec.message();
        text = beast::buffers_to_string(buffer.data());
        return std::string();
    };
    std::string text;
    if (auto ended = readOne(text); !ended.empty()) return ended;
    // The server's greeting has to come before the registration is sent; any other message ends
    // the attempt and is returned.
    if (text != "{\"res\":\"connected\"}") return "unexpected " + text;
    ws.text(true);
    ws.write(net::buffer(registration), ec);
    if (ec) return "write: " + ec.message();
    if (auto ended = readOne(text); !ended.empty()) return ended;
    if (text != "{\"res\":\"auth_success\"}") return "unexpected " + text;
    // The outcome is already decided, so an error while closing is not looked at.
    ws.close(websocket::close_code::normal, ec);
    return "auth_success";
}

HttpAnswer httpGet(unsigned short port, const std::string& target) {
    HttpAnswer answer;
    net::io_context ioc;
    tcp::socket socket(ioc);
    beast::error_code ec;
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
    // The early returns hand back the untouched answer, whose status 0 means failure.
    if (ec) return answer;
    http::request<http::empty_body> req(http::verb::get, target, 11);
    // HTTP/1.1, the 11 above, requires a Host header.
    req.set(http::field::host, "127.0.0.1");
    http::write(socket, req, ec);
    if (ec) return answer;
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res, ec);
    if (ec && ec != http::error::end_of_stream) return answer;
    answer.status = static_cast<int>(res.result_int());
    answer.body = res.body();
    return answer;
}

}  // namespace servertest
