// What the server does with connections no game client would make: requests that are not
// HTTP, registrations in the wrong kind of frame, frames that break the WebSocket rules, and
// connections that are opened and then say nothing.
#include <string>
#include <vector>

#include "ServerFixture.h"
#include "server/RegistrationGuard.h"
#include "platform/net/TestCertificates.h"
#include "platform/storage/TempDir.h"

namespace servertest {
namespace {

using server::CloseReason;

// The opening of a WebSocket handshake, as a client sends it.
const std::string kUpgrade =
    "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

// Accepted connections the server holds that are not WebSockets.
std::int64_t pendingOnceItIs(const server::Server& s, std::int64_t want) {
    return countOnceItIs(s, [](const server::ServerStats& st) { return st.pending; }, want);
}

// These options behind the TLS front, with a certificate for this machine from `authority`.
server::ServerOptions behindTls(server::ServerOptions o, testing_support::TestCertificates& authority) {
    const auto cert = authority.issue("server", "DNS:localhost,IP:127.0.0.1");
    o.tlsCertFile = cert.certFile;
    o.tlsKeyFile = cert.keyFile;
    return o;
}

TEST_F(ServerFixture, RequestsThatAreNotHttpGetAStatusLine) {
    struct Case {
        const char* what;
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        {"not HTTP", "HELLO THERE\r\n\r\n", "HTTP/1.1 400 "},
        {"headers over 8 KiB", "GET / HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(9000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 "},
        {"a body far too large", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n",
         "HTTP/1.1 413 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection raw(port);
        ASSERT_TRUE(raw.send(c.request));
        std::string answer;
        EXPECT_TRUE(raw.readToEnd(answer));
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << answer;
    }
    EXPECT_EQ(closedFor(*srv, CloseReason::BadRequest, 3), 3u);
}

TEST_F(ServerFixture, ARegistrationInABinaryFrameIsRefusedWith1003) {
    auto c = connect();
    ASSERT_EQ(c->next(), std::optional<std::string>("{\"res\":\"connected\"}"));
    c->send(registration("alice", options.appKey), true);
    EXPECT_EQ(c->closeCode(), 1003);
    EXPECT_EQ(c->closeReason(), "registration must be a text frame");
    EXPECT_EQ(closedFor(*srv, CloseReason::BadRegistration), 1u);
}

// A frame with a reserved opcode: the server fails the connection with 1002 and counts that as
// its own close, not as the client leaving.
TEST_F(ServerFixture, AFrameAgainstTheRulesIsClosedWith1002AndCountedApart) {
    RawConnection raw(port);
    ASSERT_TRUE(raw.send(kUpgrade));
    std::string received;
    ASSERT_TRUE(raw.readUntil(received, "{\"res\":\"connected\"}")) << received;
    ASSERT_TRUE(raw.send(std::string("\x83\x80\x01\x02\x03\x04", 6)));
    // A close frame (0x88, its length, then the code 1002 and a reason).
    ASSERT_TRUE(raw.readUntil(received, "\x03\xea")) << received;
    const auto code = received.find("\x03\xea");
    EXPECT_EQ(received.substr(code - 2, 1), "\x88") << received;
    raw.stopSending();
    EXPECT_EQ(closedFor(*srv, CloseReason::ProtocolError), 1u);
    EXPECT_EQ(srv->stats().closed[static_cast<size_t>(CloseReason::PeerClosed)], 0u);
}

// Connections count before they are WebSockets; past the limit they are refused with 1013, past
// the overflow closed as soon as accepted, and one that never sends a byte is let go before
// one that is on its way.
TEST_F(ServerFixture, SilentConnectionsCountAndAreLetGoFirst) {
    server::ServerOptions o = testOptions();
    o.maxConnections = 2;
    o.overflowConnections = 2;
    startServer(o);

    std::vector<std::unique_ptr<RawConnection>> silent;
    for (int i = 0; i < 3; ++i) silent.push_back(std::make_unique<RawConnection>(port));
    ASSERT_EQ(pendingOnceItIs(*srv, 3), 3);
    // Three of the four places past the limit are taken: a game client is told the server is full.
    auto refused = connect();
    EXPECT_EQ(refused->closeCode(), 1013);
    EXPECT_EQ(closedFor(*srv, CloseReason::Full), 1u);
    refused.reset();
    ASSERT_EQ(pendingOnceItIs(*srv, 3), 3);

    // A fourth takes the last place; a fifth is closed at once, before any silent one is let go.
    RawConnection onItsWay(port);
    ASSERT_TRUE(onItsWay.send("GET / HTTP/1.1\r\n"));
    ASSERT_EQ(pendingOnceItIs(*srv, 4), 4);
    RawConnection tooMany(port);
    std::string nothing;
    EXPECT_TRUE(tooMany.readToEnd(nothing));
    EXPECT_EQ(nothing, "");
    EXPECT_EQ(closedFor(*srv, CloseReason::Full, 2), 2u);
    EXPECT_EQ(srv->stats().closed[static_cast<size_t>(CloseReason::HandshakeTimeout)], 0u);

    // The silent ones go after their shorter time, while the one that sent a line stays.
    advance(o.silentTimeout);
    for (auto& s : silent) EXPECT_TRUE(s->readToEnd(nothing));
    EXPECT_FALSE(onItsWay.endedByServer());
    EXPECT_EQ(closedFor(*srv, CloseReason::HandshakeTimeout, 3), 3u);
    ASSERT_EQ(pendingOnceItIs(*srv, 1), 1);
    auto alice = registered("alice");
    EXPECT_TRUE(alice->isOpen());
    EXPECT_EQ(srv->stats().connections, 1);
}

// Over TLS as over plain WebSocket: a connection that never sends a byte is let go after the
// silent time, not kept for the whole handshake time.
TEST_F(ServerFixture, ASilentTlsConnectionGoesAfterTheSilentTime) {
    testing_support::TempDir dir;
    testing_support::TestCertificates authority(dir.path(), "ours");
    const server::ServerOptions o = behindTls(testOptions(), authority);
    startServer(o);
    RawConnection silent(port);
    // Whenever the connection was taken in, the silent time has passed for it well before the
    // handshake time would have.
    bool ended = false;
    std::string nothing;
    for (auto passed = 0s; !ended && passed < o.silentTimeout + 10s; passed += 1s) {
        advance(1s);
        ended = silent.readToEnd(nothing, 20ms);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(nothing, "");
}

// Guessing the application key: an address whose registrations keep failing is refused at
// once for a while, whatever it sends, and may try again as time passes.
TEST_F(ServerFixture, FailedRegistrationsAreLimitedPerAddress) {
    const auto tryWrongKey = [&] {
        auto c = connect();
        if (c->next() == std::optional<std::string>("{\"res\":\"connected\"}"))
            c->send(registration("guesser", "000000000000"));
        const int code = c->closeCode();
        return std::to_string(code) + " " + c->closeReason();
    };
    for (int i = 0; i < int(server::RegistrationGuard::kBurst); ++i) EXPECT_EQ(tryWrongKey(), "1008 wrong application key") << i;
    EXPECT_EQ(tryWrongKey(), "1008 too many failed registrations, try again later");
    // Even with the right key, until the address has earned another try.
    auto blocked = connect();
    EXPECT_EQ(blocked->closeCode(), 1008);
    EXPECT_EQ(blocked->closeReason(), "too many failed registrations, try again later");
    advance(std::chrono::milliseconds(int(1000 / server::RegistrationGuard::kRate)));
    auto alice = registered("alice");
    EXPECT_TRUE(alice->isOpen());
}

// Behind the TLS front as well: the limit holds each client's own address, not the local
// socket its session reads from, so one guesser shuts out nobody else.
TEST_F(ServerFixture, FailedRegistrationsOverTlsAreLimitedPerAddress) {
    testing_support::TempDir dir;
    testing_support::TestCertificates authority(dir.path(), "ours");
    const server::ServerOptions o = behindTls(testOptions(), authority);
    startServer(o);
    const auto attempt = [&](const char* from, const std::string& user, const std::string& key) {
        return registerOverTls(port, from, authority.authorityFile(), registration(user, key));
    };
    const char* guesser = "127.0.0.2";
    for (int i = 0; i < int(server::RegistrationGuard::kBurst); ++i)
        EXPECT_EQ(attempt(guesser, "guesser", "000000000000"), "1008 wrong application key") << i;
    EXPECT_EQ(attempt(guesser, "guesser", "000000000000"), "1008 too many failed registrations, try again later");
    EXPECT_EQ(attempt(guesser, "carol", options.appKey), "1008 too many failed registrations, try again later");
    EXPECT_EQ(attempt("127.0.0.1", "alice", options.appKey), "auth_success");
    advance(std::chrono::milliseconds(int(1000 / server::RegistrationGuard::kRate)));
    EXPECT_EQ(attempt(guesser, "carol", options.appKey), "auth_success");
}

}  // namespace
}  // namespace servertest
