// The WebSocket client against the real server on loopback. Callbacks are posted to a queue that
// the test runs on its own thread, standing in for the game thread's frame.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <future>
#include <thread>
#include <vector>

#include "online/protocol/ClientMessages.h"
#include "platform/net/GameThreadQueue.h"
#include "platform/net/TestCertificates.h"
#include "platform/net/WebSocketClient.h"
#include "platform/storage/TempDir.h"
#include "server/Server.h"

namespace {

using namespace std::chrono_literals;
using platform::WebSocketClient;
namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;

// The game thread's queue, with the client's options pointing at it.
class GameThread : public testing_support::GameThreadQueue {
public:
    // Returned by value, so a test can change its own copy, such as a shorter connectTimeout,
    // without touching other clients. The poster inside keeps a pointer to this queue, so the
    // queue must outlive the clients built from it: the queue is a fixture member and the clients
    // are locals of the test bodies, which go first.
    WebSocketClient::Options options() {
        WebSocketClient::Options o;
        o.poster = poster();
        return o;
    }
};

// Flattens the callbacks into one list of strings, so a test can compare content and order in a
// single check: "open", the raw text of a message, "close", or "error 3" for code 3. The list
// needs no lock because the callbacks run on the test's thread, from inside the queue's run
// methods.
struct Recorder : WebSocketClient::Listener {
    std::vector<std::string> events;
    std::function<void(WebSocketClient*)> onOpened;
    std::function<void(WebSocketClient*, const std::string&)> onText;

    void onOpen(WebSocketClient* s) override {
        // Logged before the hook runs, so a hook that closes the socket still leaves its own event
        // in the list.
        events.push_back("open");
        if (onOpened) onOpened(s);
    }
    void onMessage(WebSocketClient* s, const std::string& text) override {
        events.push_back(text);
        if (onText) onText(s, text);
    }
    void onClose(WebSocketClient*) override { events.push_back("close"); }
    void onError(WebSocketClient*, int code) override { events.push_back("error " + std::to_string(code)); }

    // Looks at the last event alone, so anything logged after the end would make this false again.
    // The rfind from position 0 is a prefix test: it matches "error 9" whatever the code is.
    bool ended() const {
        return !events.empty() && (events.back() == "close" || events.back().rfind("error", 0) == 0);
    }
    size_t count(const std::string& e) const { return size_t(std::count(events.begin(), events.end(), e)); }
};

// The client id is "tlw" plus the user, so "ann" registers as "tlwann". The quick match and
// in-game messages in the tests spell that id out and must agree with it.
std::string registration(const std::string& user) {
    protocol::Registration r;
    r.clientId = "tlw" + user;
    r.appKey = protocol::kDevelopmentAppKey;
    r.user.uId = user;
    r.user.name = "Quick" + user;
    return protocol::buildRegistration(r);
}

// Gives each test a running server on loopback and a queue to drain. A test that needs other
// server options calls startServer again, which replaces the server and the url made in SetUp.
class WebSocketClientTest : public ::testing::Test {
protected:
    void SetUp() override { startServer({}); }
    void TearDown() override {
        if (srv) srv->stop();
    }

    void startServer(server::ServerOptions o) {
        // Port 0 lets the system pick a free port, so the url can be built only after start has
        // succeeded. These three settings override whatever the caller passed in. A failed
        // assertion here leaves this helper, not the test that called it.
        o.port = 0;
        o.threads = 1;
        o.log = false;
        srv = std::make_unique<server::Server>(o);
        std::string error;
        ASSERT_TRUE(srv->start(error)) << error;
        url = "ws://127.0.0.1:" + std::to_string(srv->port());
    }

    // Waits (bounded) for the server to count this many open connections.
    bool serverConnections(std::int64_t n) {
        // Polls the server's own count, since closing a client does not wait for the server to
        // notice. Queued callbacks are not run meanwhile, so a listener sees nothing new during
        // this wait.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (srv->stats().connections != n) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }

    // Registers a as "ann" and b as "bob" and has the server pair them ("game_connected" read).
    bool pair(WebSocketClient& a, Recorder& ra, WebSocketClient& b, Recorder& rb) {
        // Progress is tracked by the number of events per client: open and the greeting make 2,
        // the registration's answer 3, the first answer to a quick match 4, and the pairing 5,
        // which is index 4.
        a.open(url);
        b.open(url);
        // Both must be open before anything is sent, because send refuses while the connection is
        // still being made.
        if (!game.runUntil([&] { return ra.events.size() >= 2 && rb.events.size() >= 2; })) return false;
        a.send(registration("ann"));
        b.send(registration("bob"));
        if (!game.runUntil([&] { return ra.events.size() >= 3 && rb.events.size() >= 3; })) return false;
        a.send(protocol::buildQuickMatch("tlwann"));
        // Waits for the server's answer to ann before bob asks, so ann's request is already in
        // place and the pairing does not depend on which connection is served first.
        if (!game.runUntil([&] { return ra.events.size() >= 4; })) return false;
        b.send(protocol::buildQuickMatch("tlwbob"));
        return game.runUntil([&] { return ra.events.size() >= 5 && rb.events.size() >= 5; }) &&
               ra.events[4].find("game_connected") != std::string::npos &&
               rb.events[4].find("game_connected") != std::string::npos;
    }

    GameThread game;
    std::unique_ptr<server::Server> srv;
    std::string url;
};

TEST_F(WebSocketClientTest, OpensRegistersAndHearsTheServerInOrder) {
    Recorder r;
    // The client is given a bare pointer to the recorder, so the recorder is declared first and
    // thus destroyed last.
    WebSocketClient ws(&r, game.options());
    EXPECT_FALSE(ws.send("too early"));
    ASSERT_TRUE(ws.open(url));
    EXPECT_FALSE(ws.open(url)) << "a client opens once";
    EXPECT_EQ(ws.getState(), WebSocketClient::State::Connecting);
    // Two events are the open and the server's greeting, which arrives without the client having
    // sent anything.
    ASSERT_TRUE(game.runUntil([&] { return r.events.size() >= 2; }));
    EXPECT_EQ(ws.getState(), WebSocketClient::State::Open);
    ASSERT_TRUE(ws.send(registration("ann")));
    ASSERT_TRUE(game.runUntil([&] { return r.events.size() >= 3; }));
    EXPECT_EQ(r.events, (std::vector<std::string>{"open", "{\"res\":\"connected\"}", "{\"res\":\"auth_success\"}"}));
}

TEST_F(WebSocketClientTest, TheServersCloseEndsWithOneCloseAndNoError) {
    Recorder r;
    WebSocketClient ws(&r, game.options());
    ws.open(url);
    ASSERT_TRUE(game.runUntil([&] { return r.events.size() >= 2; }));
    ws.send("{\"cId\":\"x\",\"z\":\"wrong key\"}");  // the server closes with 1008
    ASSERT_TRUE(game.runUntil([&] { return r.ended(); }));
    EXPECT_EQ(r.events.back(), "close");
    EXPECT_EQ(ws.getCloseCode(), 1008);
    EXPECT_EQ(ws.getCloseReason(), "bad registration: \"user\" must be an object") << "the reason its close frame gave";
    EXPECT_EQ(ws.getState(), WebSocketClient::State::Closed);
    EXPECT_FALSE(ws.send("after the close"));
    // The queue is empty right after the close was delivered, so no error or second close was
    // waiting behind it.
    EXPECT_EQ(game.runPending(), 0);
}

TEST_F(WebSocketClientTest, AddressesOtherThanWsAndWssAreRefused) {
    for (const char* good : {"ws://127.0.0.1:8080", "wss://play.example.org/game?v=2", "ws://[::1]:80/",
                             "ws://localhost"}) {
        EXPECT_TRUE(WebSocketClient::isValidUrl(good)) << good;
    }
    // The ports sit just outside the valid range of 1 to 65535, and "8o" ends in a letter. The
    // other entries each break one part: scheme, host, brackets, user, fragment, or a colon with
    // no port after it.
    for (const char* bad : {"", "http://127.0.0.1:8080", "ws://", "ws://:80", "ws://host:0", "ws://host:65536",
                            "ws://host:8o", "ws://a b", "ws://user@host", "ws://host/#top", "ws://[::1",
                            "WS-ish://host", "ws://host:"}) {
        EXPECT_FALSE(WebSocketClient::isValidUrl(bad)) << bad;
        Recorder r;
        WebSocketClient ws(&r, game.options());
        // A bad address still makes open return true. The refusal comes later through the listener
        // as error 1, so a caller has one place to handle failures.
        ASSERT_TRUE(ws.open(bad));
        ASSERT_TRUE(game.runUntil([&] { return r.ended(); })) << bad;
        EXPECT_EQ(r.events, std::vector<std::string>{"error 1"}) << bad;
    }
}

TEST_F(WebSocketClientTest, NoServerOnThePortIsAConnectError) {
    // The address is copied while the server is up, so the port is one that was in use a moment
    // ago and has no listener once the server stops.
    const std::string closed = url;
    srv->stop();
    // TearDown skips a null server, so it does not stop this one a second time.
    srv.reset();
    Recorder r;
    WebSocketClient ws(&r, game.options());
    ws.open(closed);
    ASSERT_TRUE(game.runUntil([&] { return r.ended(); }));
    EXPECT_EQ(r.events, std::vector<std::string>{"error 2"});
}

TEST_F(WebSocketClientTest, APeerThatNeverAnswersTheHandshakeTimesOut) {
    // A listening socket nobody accepts on: the kernel completes TCP, nobody speaks HTTP.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zeroing the struct leaves the port at 0, so bind picks a free one. getsockname then writes
    // the chosen port back in network byte order, hence the ntohs when the address is built.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);

    Recorder r;
    auto options = game.options();
    // Short enough to keep the test quick and far below the 5 second limit of runUntil, so the
    // client's timeout is what ends the wait.
    options.connectTimeout = 100ms;
    WebSocketClient ws(&r, options);
    ws.open("ws://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
    ASSERT_TRUE(game.runUntil([&] { return r.ended(); }));
    EXPECT_EQ(r.events, std::vector<std::string>{"error 3"});
    ::close(fd);
}

TEST_F(WebSocketClientTest, AServerThatNeverReadsGetsTheLineDroppedOnceTheQueueIsFull) {
    // A hostile peer: it completes the WebSocket handshake and then reads nothing ever again,
    // so what the client sends piles up behind the full socket buffers.
    net::io_context ioc;
    tcp::acceptor acceptor(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    const auto port = acceptor.local_endpoint().port();
    // Keeps the peer's socket open until the test has its result. If the peer thread returned
    // earlier, its socket would close and the client would see a lost connection instead of a full
    // queue.
    std::promise<void> finished;
    std::thread peer([&, over = finished.get_future()] {
        tcp::socket socket = acceptor.accept();
        beast::websocket::stream<tcp::socket> ws(std::move(socket));
        ws.accept();
        over.wait();
    });
    Recorder r;
    auto options = game.options();
    // A small limit makes the overflow quick to reach: once the socket buffers are full, about 262
    // messages of 1000 bytes fill 262144 bytes.
    options.maxQueuedBytes = 256 * 1024;
    WebSocketClient client(&r, options);
    client.open("ws://127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(game.runUntil([&] { return r.count("open") == 1; }));
    const std::string move(1000, 'm');
    int sent = 0;
    // Far more than the socket buffers and the queue hold together; the line is dropped on
    // the way, reported once.
    for (; sent < 100000 && !r.ended(); ++sent) {
        client.send(move);
        if (sent % 100 == 0) game.runUntil([] { return true; });
    }
    ASSERT_TRUE(game.runUntil([&] { return r.ended(); }));
    EXPECT_EQ(r.events.back(), "error 8");
    EXPECT_EQ(r.count("error 8"), 1u);
    // Must come before the join, because the peer thread waits on this promise and would otherwise
    // never finish.
    finished.set_value();
    peer.join();
}

TEST_F(WebSocketClientTest, AMessageOverTheLimitIsRefusedWithAClose) {
    server::ServerOptions roomy;
    // Raised so the server itself accepts and relays the message: its padding is 71680 bytes,
    // under 200000 but over the 65536 the receiving client is held to. The refusal under test is
    // therefore the client's.
    roomy.maxMessageBytes = 200000;
    startServer(roomy);
    Recorder sender, receiver;
    WebSocketClient a(&sender, game.options()), b(&receiver, game.options());
    ASSERT_TRUE(pair(a, sender, b, receiver));
    // Relayed as "nm" with the payload inside: well over 64 KiB.
    const std::string pad(70 * 1024, 'x');
    a.send(protocol::buildInGameMessage("tlwann", "tlwbob", "{\"a\":\"chat\",\"pad\":\"" + pad + "\"}"));
    ASSERT_TRUE(game.runUntil([&] { return receiver.ended(); }));
    EXPECT_EQ(receiver.events.back(), "error 5");
    // Its close reached the server, which lets the opponent know.
    ASSERT_TRUE(game.runUntil([&] { return sender.count("{\"res\":\"opponent_left\"}") == 1; }));
}

TEST_F(WebSocketClientTest, NothingReachesTheListenerAfterCloseOrDestruction) {
    // Closed while its first callbacks are already waiting to run.
    {
        Recorder r;
        WebSocketClient ws(&r, game.options());
        ws.open(url);
        // Waits without running anything, so the callbacks are still in the queue when close is
        // called. runPending then runs them, and none may reach the recorder.
        ASSERT_TRUE(game.waitForPending());
        ws.close();
        EXPECT_EQ(ws.getState(), WebSocketClient::State::Closed);
        EXPECT_FALSE(ws.send("after close"));
        game.runPending();
        EXPECT_TRUE(r.events.empty());
    }
    ASSERT_TRUE(serverConnections(0));

    // Destroyed, listener and all, with callbacks in flight: they find nobody.
    {
        auto r = std::make_unique<Recorder>();
        auto ws = std::make_unique<WebSocketClient>(r.get(), game.options());
        ws->open(url);
        ASSERT_TRUE(game.runUntil([&] { return r->events.size() >= 2; }));
        ws->send(registration("ann"));
        ASSERT_TRUE(game.waitForPending());
        // The client goes before the recorder it points to, and the posted tasks run after both
        // are gone. A task that used either one directly would touch freed memory.
        ws.reset();
        r.reset();
        game.runPending();
    }
    ASSERT_TRUE(serverConnections(0));

    // A listener that closes its socket from inside a callback hears nothing after it.
    Recorder r;
    WebSocketClient ws(&r, game.options());
    r.onOpened = [](WebSocketClient* s) { s->close(); };
    ws.open(url);
    ASSERT_TRUE(game.runUntil([&] { return !r.events.empty(); }));
    // Runs whatever was posted behind the open event, such as the server's greeting, which must
    // not be logged once the hook has closed the socket.
    game.runPending();
    EXPECT_EQ(r.events, std::vector<std::string>{"open"});
    ASSERT_TRUE(serverConnections(0));
}

TEST_F(WebSocketClientTest, FramesQueuedBeforeCloseStillGoOut) {
    Recorder sender, receiver;
    WebSocketClient a(&sender, game.options()), b(&receiver, game.options());
    ASSERT_TRUE(pair(a, sender, b, receiver));
    a.send(protocol::buildInGameMessage("tlwann", "tlwbob", "{\"a\":\"rm_i\"}"));
    a.send(protocol::buildInGameMessage("tlwann", "tlwbob", "{\"a\":\"chat\"}"));
    // Called straight after the sends, with no wait between, so the frames may still be queued.
    // The chat message was sent last, so its arrival just before "opponent_left" shows the queue
    // was emptied before the close.
    a.close();
    ASSERT_TRUE(game.runUntil([&] { return receiver.count("{\"res\":\"opponent_left\"}") == 1; }));
    const std::vector<std::string> tail(receiver.events.end() - 2, receiver.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"{\"res\":\"nm\",\"da\":{\"a\":\"chat\"}}",
                                              "{\"res\":\"opponent_left\"}"}));
}

// wss:// against the server's own TLS: a certificate from an authority the client trusts, for
// the name or address it dialled, and nothing else.
TEST_F(WebSocketClientTest, WssConnectsOnlyToACertificateThatVerifiesForTheAddress) {
    testing_support::TempDir dir;
    testing_support::TestCertificates authority(dir.path(), "ours");
    const auto good = authority.issue("good", "DNS:localhost,IP:127.0.0.1");
    // Right authority but wrong names, while the stranger's certificate below has the right names
    // but the wrong authority. Each refusal thus has a single cause.
    const auto elsewhere = authority.issue("elsewhere", "DNS:elsewhere.example,IP:10.9.8.7");
    testing_support::TestCertificates stranger(dir.path(), "theirs");
    const auto unknown = stranger.issue("unknown", "DNS:localhost,IP:127.0.0.1");

    struct Case {
        const char* what;
        testing_support::TestCertificates::Issued served;
        const char* host;
        bool trustOurs;
        bool opens;
        const char* why;  // the refusal's detail
    };
    const Case cases[] = {
        {"our certificate, dialled by address", good, "127.0.0.1", true, true, ""},
        {"our certificate, dialled by name", good, "localhost", true, true, ""},
        {"a certificate for another host", elsewhere, "127.0.0.1", true, false, "it is not for 127.0.0.1"},
        {"a certificate for another name", elsewhere, "localhost", true, false, "it is not for localhost"},
        {"an issuer the client does not know", unknown, "127.0.0.1", true, false, "unable to get local issuer certificate"},
        {"our authority, not trusted by the client", good, "127.0.0.1", false, false, "unable to get local issuer certificate"},
    };
    for (const Case& c : cases) {
        server::ServerOptions o;
        o.tlsCertFile = c.served.certFile;
        o.tlsKeyFile = c.served.keyFile;
        startServer(o);
        // The fixture's url has the ws scheme and a fixed host, so the address is built here from
        // the case's host and the port of the server just started.
        const std::string wss = "wss://" + std::string(c.host) + ":" + std::to_string(srv->port());
        Recorder r;
        auto options = game.options();
        // Without this file the client does not know the test authority, so the same good
        // certificate that opens in the first case is refused in the last.
        if (c.trustOurs) options.extraCaFile = authority.authorityFile();
        WebSocketClient ws(&r, options);
        ws.open(wss);
        if (c.opens) {
            ASSERT_TRUE(game.runUntil([&] { return r.events.size() >= 2; })) << c.what;
            ws.send(registration("ann"));
            ASSERT_TRUE(game.runUntil([&] { return r.events.size() >= 3; })) << c.what;
            EXPECT_EQ(r.events, (std::vector<std::string>{"open", "{\"res\":\"connected\"}",
                                                          "{\"res\":\"auth_success\"}"}))
                << c.what;
            ws.close();
            EXPECT_TRUE(serverConnections(0)) << c.what;
        } else {
            ASSERT_TRUE(game.runUntil([&] { return r.ended(); })) << c.what;
            // The error is the sole event, so the listener was not told of an open connection
            // before the certificate was rejected.
            EXPECT_EQ(r.events, std::vector<std::string>{"error 9"}) << c.what;
            EXPECT_EQ(ws.getErrorDetail(), c.why) << c.what;
        }
        // A plain client on a TLS port gets no WebSocket.
        Recorder plain;
        WebSocketClient ws2(&plain, game.options());
        ws2.open("ws://127.0.0.1:" + std::to_string(srv->port()));
        ASSERT_TRUE(game.runUntil([&] { return plain.ended(); })) << c.what;
        // How the attempt ends is left open, as an error or a close; what matters is that no open
        // was reported.
        EXPECT_EQ(plain.count("open"), 0u) << c.what;
    }
}

TEST_F(WebSocketClientTest, TheServerRefusesToStartWithACertificateItCannotUse) {
    testing_support::TempDir dir;
    testing_support::TestCertificates authority(dir.path(), "ours");
    const auto a = authority.issue("a", "DNS:localhost");
    const auto b = authority.issue("b", "DNS:localhost");
    struct Case {
        std::string cert, key, says;
    };
    // The last case pairs two files that are each valid but do not belong together, and it is
    // reported as a private key problem, like a missing key file.
    const Case cases[] = {
        {dir.file("missing.pem"), a.keyFile, "certificate"},
        {a.certFile, dir.file("missing-key.pem"), "private key"},
        {a.certFile, b.keyFile, "private key"},
    };
    for (const Case& c : cases) {
        server::ServerOptions o;
        o.port = 0;
        o.log = false;
        o.tlsCertFile = c.cert;
        o.tlsKeyFile = c.key;
        // A separate server, not the fixture's, because startServer asserts that starting succeeds
        // and here it must fail with a message naming the file at fault.
        server::Server s(o);
        std::string error;
        EXPECT_FALSE(s.start(error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

}  // namespace
