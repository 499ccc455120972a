// The server over real loopback sockets: registration, pairing, relay, keep-alive, departures,
// limits, refereeing, a whole match with a rematch, the health page and shutdown.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include "ServerFixture.h"
#include "online/protocol/ClientMessages.h"
#include "online/protocol/Payloads.h"
#include "server/harness/ClientFrames.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;
using protocol::PayloadKind;
using protocol::ServerKind;
using server::CloseReason;

constexpr int kPolicy = 1008;

// ---------------------------------------------------------------------------------------------
// Registration

TEST_F(ServerFixture, GreetsAndAcceptsAWellFormedRegistration) {
    auto c = connect();
    ASSERT_TRUE(c->isOpen());
    EXPECT_EQ(c->next(), std::optional<std::string>("{\"res\":\"connected\"}"));
    // Text that is no JSON object is ignored, not fatal.
    c->send("hello");
    c->send("[1,2]");
    c->send(registration("alice", options.appKey));
    EXPECT_EQ(c->next(), std::optional<std::string>("{\"res\":\"auth_success\"}"));
    EXPECT_EQ(srv->stats().ignored, 2u);
    EXPECT_EQ(srv->stats().registered, 1);
}

TEST_F(ServerFixture, RefusesBadRegistrationsWithPolicyClose) {
    const std::string key = options.appKey;
    const std::string user =
        R"("fcm":"fcm","uId":"u1","name":"Bold","country":"FR","wins":0,"losses":0,"avatar":-1)";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"wrong key", registration("u1", "000000000000")},
        {"key of another type", R"({"cId":"tlwu1","z":7,"user":{)" + user + R"(,"mp_ver":2}})"},
        {"no cId", R"({"z":")" + key + R"(","user":{)" + user + R"(,"mp_ver":2}})"},
        {"numeric cId", R"({"cId":5,"z":")" + key + R"(","user":{)" + user + R"(,"mp_ver":2}})"},
        {"no user", R"({"cId":"tlwu1","z":")" + key + R"("})"},
        {"missing mp_ver", R"({"cId":"tlwu1","z":")" + key + R"(","user":{)" + user + "}}"},
        {"wins as text",
         R"({"cId":"tlwu1","z":")" + key +
             R"(","user":{"fcm":"fcm","uId":"u1","name":"B","country":"FR","wins":"0","losses":0,"avatar":1,"mp_ver":2}})"},
        {"avatar as fraction",
         R"({"cId":"tlwu1","z":")" + key +
             R"(","user":{"fcm":"fcm","uId":"u1","name":"B","country":"FR","wins":0,"losses":0,"avatar":1.5,"mp_ver":2}})"},
        {"name too long",
         R"({"cId":"tlwu1","z":")" + key + R"(","user":{"fcm":"fcm","uId":"u1","name":")" +
             std::string(65, 'n') +
             R"(","country":"FR","wins":0,"losses":0,"avatar":1,"mp_ver":2}})"},
        {"lone surrogate in name",
         R"({"cId":"tlwu1","z":")" + key +
             R"(","user":{"fcm":"fcm","uId":"u1","name":"\udc00","country":"FR","wins":0,"losses":0,"avatar":1,"mp_ver":2}})"},
        {"quick match before registering", protocol::buildQuickMatch("tlwu1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto client = connect();
        ASSERT_EQ(client->next(), std::optional<std::string>("{\"res\":\"connected\"}"));
        client->send(c.text);
        EXPECT_EQ(client->closeCode(), kPolicy);
        // The reason says what is wrong but never repeats the key.
        EXPECT_EQ(client->closeReason().find(key), std::string::npos);
    }
    EXPECT_EQ(closedFor(*srv, CloseReason::BadRegistration, std::size(cases)), std::size(cases));
    EXPECT_EQ(srv->stats().registered, 0);
}

TEST_F(ServerFixture, ClosesAClientThatNeverRegisters) {
    auto c = connect();
    ASSERT_EQ(c->next(), std::optional<std::string>("{\"res\":\"connected\"}"));
    advance(options.registrationTimeout);
    EXPECT_EQ(c->closeCode(), kPolicy);
    EXPECT_EQ(c->pingsReceived(), 0);  // no pings before registration
    EXPECT_EQ(closedFor(*srv, CloseReason::RegistrationTimeout), 1u);
}

// ---------------------------------------------------------------------------------------------
// Pairing

TEST_F(ServerFixture, PairsTheTwoLongestWaitingClientsFirstInFirst) {
    auto a = registered("alice");
    auto b = registered("bob");
    auto c = registered("carol");
    const std::pair<TestClient*, const char*> queue[] = {
        {a.get(), "tlwalice"}, {b.get(), "tlwbob"}, {c.get(), "tlwcarol"}};
    for (auto [client, id] : queue) {
        client->send(protocol::buildQuickMatch(id));
        ASSERT_EQ(client->next(), std::optional<std::string>("{\"res\":\"game_created\"}"));
    }
    // A repeated request does not put alice in the queue twice.
    a->send(protocol::buildQuickMatch("tlwalice"));

    const auto ma = read(*a);
    const auto mb = read(*b);
    ASSERT_EQ(ma.kind, ServerKind::GameConnected);
    ASSERT_EQ(mb.kind, ServerKind::GameConnected);
    EXPECT_EQ(ma.game.gameId, mb.game.gameId);
    EXPECT_EQ(ma.game.invited, 0);
    EXPECT_EQ(ma.game.p1.clientId, "tlwalice");
    EXPECT_EQ(ma.game.p2.clientId, "tlwbob");
    // Each player object carries the registration's profile.
    EXPECT_EQ(ma.game.p2.user.uId, "bob");
    EXPECT_EQ(ma.game.p2.user.name, "Bravebob");
    EXPECT_EQ(ma.game.p2.user.country, "DE");
    EXPECT_EQ(ma.game.p2.user.fcm, "fcm");
    EXPECT_EQ(ma.game.p2.user.wins, 3);
    EXPECT_EQ(ma.game.p2.user.losses, 1);
    EXPECT_EQ(ma.game.p2.user.avatar, 4);
    EXPECT_EQ(ma.game.p2.user.mpVer, 2);

    EXPECT_TRUE(c->quietFor(200ms));
    EXPECT_EQ(srv->stats().queued, 1);
    EXPECT_EQ(srv->stats().matches, 1);

    auto d = registered("dave");
    d->send(protocol::buildQuickMatch("tlwdave"));
    EXPECT_EQ(d->next(), std::optional<std::string>("{\"res\":\"game_created\"}"));
    const auto mc = read(*c);
    ASSERT_EQ(mc.kind, ServerKind::GameConnected);
    EXPECT_EQ(mc.game.p1.clientId, "tlwcarol");
    EXPECT_EQ(mc.game.p2.clientId, "tlwdave");
    EXPECT_NE(mc.game.gameId, ma.game.gameId);
}

TEST_F(ServerFixture, AClientThatLeavesTheQueueIsNeverPaired) {
    auto a = registered("alice");
    a->send(protocol::buildQuickMatch("tlwalice"));
    ASSERT_EQ(a->next(), std::optional<std::string>("{\"res\":\"game_created\"}"));
    a->close();
    a.reset();
    auto [b, c] = matched("bob", "carol");
    SUCCEED();
    EXPECT_EQ(srv->stats().queued, 0);
}

TEST_F(ServerFixture, ALineRegisteredWhileTheOldOneClosedPlaysOnceTheOldOneIsGone) {
    // Leaving a match and asking for the next at once: the new line may register before the
    // server has read the old line's close frame.
    auto old = registered("alice");
    auto next = connect();
    ASSERT_EQ(next->next(), std::optional<std::string>("{\"res\":\"connected\"}"));
    next->send(registration("alice", options.appKey, protocol::kResumeVersion));
    ASSERT_EQ(next->next(), std::optional<std::string>("{\"res\":\"auth_success\"}"));
    old->close();  // answered once the server has let the old line go
    next->send(protocol::buildQuickMatch("tlwalice"));
    EXPECT_EQ(next->next(), std::optional<std::string>("{\"res\":\"game_created\"}"));
    // The id is this line's now: another line for it is refused while this one lives.
    auto third = connect();
    ASSERT_EQ(third->next(), std::optional<std::string>("{\"res\":\"connected\"}"));
    third->send(registration("alice", options.appKey));
    EXPECT_EQ(third->closeCode(), 1008);
}

TEST_F(ServerFixture, OnePlayerIdHasOneLiveConnectionSoItIsNeverPairedWithItself) {
    auto first = registered("alice");
    first->send(protocol::buildQuickMatch("tlwalice"));
    ASSERT_EQ(first->next(), std::optional<std::string>("{\"res\":\"game_created\"}"));
    // The same id again while the first line lives: refused, and the first keeps its place.
    auto second = connect();
    ASSERT_EQ(second->next(), std::optional<std::string>("{\"res\":\"connected\"}"));
    second->send(registration("alice", options.appKey));
    EXPECT_EQ(second->closeCode(), 1008);
    EXPECT_EQ(second->closeReason(), "player already connected");
    // A client that can resume a match is let in, but only to take a seat back with its token:
    // asking for a match of its own is refused the same way.
    auto resumer = connect();
    ASSERT_EQ(resumer->next(), std::optional<std::string>("{\"res\":\"connected\"}"));
    resumer->send(registration("alice", options.appKey, protocol::kResumeVersion));
    ASSERT_EQ(resumer->next(), std::optional<std::string>("{\"res\":\"auth_success\"}"));
    resumer->send(protocol::buildQuickMatch("tlwalice"));
    EXPECT_EQ(resumer->closeCode(), 1008);
    EXPECT_EQ(resumer->closeReason(), "player already connected");
    auto dave = registered("dave");
    dave->send(protocol::buildQuickMatch("tlwdave"));
    ASSERT_EQ(dave->next(), std::optional<std::string>("{\"res\":\"game_created\"}"));
    const auto paired = read(*first);
    ASSERT_EQ(paired.kind, ServerKind::GameConnected);
    EXPECT_EQ(paired.game.p1.user.uId, "alice");
    EXPECT_EQ(paired.game.p2.user.uId, "dave");
    // Once the first line is gone the id is free again.
    first->close();
    first.reset();
    auto again = connect();
    ASSERT_EQ(again->next(), std::optional<std::string>("{\"res\":\"connected\"}"));
    bool accepted = false;
    for (int attempt = 0; attempt < 50 && !accepted; ++attempt) {
        again->send(registration("alice", options.appKey));
        const auto answer = again->next();
        accepted = answer == std::optional<std::string>("{\"res\":\"auth_success\"}");
        if (!accepted) {
            again = connect();
            ASSERT_EQ(again->next(), std::optional<std::string>("{\"res\":\"connected\"}"));
        }
    }
    EXPECT_TRUE(accepted);
}

// ---------------------------------------------------------------------------------------------
// Relay

TEST_F(ServerFixture, RelaysToTheOpponentOnlyAndDropsSpoofedAddressees) {
    auto [p1, p2] = tossed();
    auto [q1, q2] = matched("carol", "dave");

    p1->send(drawn("tlwalice", "tlwbob", 5));
    const auto m = read(*p2);
    ASSERT_EQ(m.kind, ServerKind::Relayed);
    EXPECT_EQ(m.payloadJson, "{\"a\":\"drawn\",\"idx\":5}");

    // Addressed to a player of another match: dropped, nobody hears of it.
    const auto droppedBefore = srv->stats().dropped;
    p2->send(drawn("tlwbob", "tlwdave", 7));
    EXPECT_TRUE(q2->quietFor(200ms));
    EXPECT_TRUE(p1->quietFor(0ms));
    EXPECT_TRUE(q1->quietFor(0ms));
    EXPECT_EQ(srv->stats().dropped, droppedBefore + 1);
    // The dropped move did not count: it is still bob's turn, and his real move goes through.
    p2->send(drawn("tlwbob", "tlwalice", 7));
    EXPECT_EQ(read(*p1).payloadJson, "{\"a\":\"drawn\",\"idx\":7}");
    EXPECT_EQ(srv->stats().relayed, 3u);
}

// A payload goes on exactly as written; one with an escape that names no character would make
// a strict client drop the line, so its sender is closed instead and the opponent told.
TEST_F(ServerFixture, PassesPayloadsOnAsWrittenAndClosesASenderOfBrokenText) {
    auto [p1, p2] = tossed();
    const std::string payload = R"({"a":"note", "n":92222222222222222222222222222.222})";
    p1->send(inGame("tlwalice", "tlwbob", payload));
    EXPECT_EQ(read(*p2).payloadJson, payload);

    p1->send(inGame("tlwalice", "tlwbob", R"({"a":"note","t":"\udc00"})"));
    EXPECT_EQ(p1->closeCode(), 1007);
    EXPECT_EQ(closedFor(*srv, CloseReason::BadUtf8), 1u);
    EXPECT_EQ(read(*p2).kind, ServerKind::OpponentLeft);
    EXPECT_TRUE(p2->isOpen());
}

// Relays reach the opponent whole and in order whatever their length: around the sizes where
// a frame's length takes one, three or nine bytes, and sent in one burst.
TEST_F(ServerFixture, RelaysOfEveryLengthArriveWholeAndInOrder) {
    auto [p1, p2] = matched();
    const std::string relayedHead = "{\"res\":\"nm\",\"da\":";
    std::vector<std::string> payloads;
    for (size_t wireLength : {40, 125, 126, 127, 255, 256, 4000}) {
        const std::string frame = R"({"a":"note","t":")";
        const size_t fill = wireLength - relayedHead.size() - frame.size() - 3;
        payloads.push_back(frame + std::string(fill, 'x') + R"("})");
        ASSERT_EQ(relayedHead.size() + payloads.back().size() + 1, wireLength);
    }
    for (int round = 0; round < 3; ++round) {
        for (const auto& payload : payloads) p1->send(inGame("tlwalice", "tlwbob", payload));
    }
    for (int round = 0; round < 3; ++round) {
        for (const auto& payload : payloads) {
            const auto m = read(*p2);
            ASSERT_EQ(m.kind, ServerKind::Relayed);
            EXPECT_EQ(m.payloadJson, payload) << payload.size() << " bytes, round " << round;
        }
    }
    EXPECT_TRUE(p1->isOpen());
}

// A client on a bare socket that writes its frames a byte at a time, fragments its registration
// around a ping and closes: the server reads frames cut anywhere, joins fragments, answers the
// ping in between, and echoes the close before it ends the line.
TEST_F(ServerFixture, ReadsFramesCutAnywhereAnswersPingsAndEchoesTheClose) {
    namespace net = boost::asio;
    net::io_context io;
    net::ip::tcp::socket s(io);
    s.connect({net::ip::make_address("127.0.0.1"), port});
    s.set_option(net::ip::tcp::no_delay(true));
    const auto writeByBytes = [&](const std::string& bytes) {
        for (char c : bytes) net::write(s, net::buffer(&c, 1));
    };
    writeByBytes("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                 "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                 "Sec-WebSocket-Version: 13\r\n\r\n");
    std::string in;
    const auto head = net::read_until(s, net::dynamic_buffer(in), "\r\n\r\n");
    EXPECT_EQ(in.substr(0, 12), "HTTP/1.1 101");
    EXPECT_NE(in.find("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="), std::string::npos);
    in.erase(0, head);
    // The server's frames: unmasked, short.
    const auto nextFrame = [&]() -> std::pair<int, std::string> {
        while (in.size() < 2 || in.size() < 2 + static_cast<size_t>(in[1] & 0x7F)) {
            char chunk[512];
            boost::system::error_code ec;
            const size_t n = s.read_some(net::buffer(chunk), ec);
            if (ec) return {-1, ec.message()};
            in.append(chunk, n);
        }
        const size_t n = static_cast<size_t>(in[1] & 0x7F);
        std::pair<int, std::string> f{in[0] & 0x0F, in.substr(2, n)};
        in.erase(0, 2 + n);
        return f;
    };
    const auto masked = [](unsigned first, const std::string& payload) {
        return harness::clientFrame(first, payload, "keys");
    };
    EXPECT_EQ(nextFrame(), std::make_pair(1, std::string("{\"res\":\"connected\"}")));
    const std::string reg = registration("alice", server::kDevelopmentAppKey);
    // In pieces short enough for a one-byte length: the first, a ping, the rest.
    std::string fragments = masked(0x01, reg.substr(0, 60)) + masked(0x89, "still there?");
    for (size_t at = 60; at < reg.size(); at += 60) {
        fragments += masked(at + 60 >= reg.size() ? 0x80 : 0x00, reg.substr(at, 60));
    }
    writeByBytes(fragments);
    EXPECT_EQ(nextFrame(), std::make_pair(0xA, std::string("still there?")));
    EXPECT_EQ(nextFrame(), std::make_pair(1, std::string("{\"res\":\"auth_success\"}")));
    writeByBytes(masked(0x88, "\x03\xe8" "done"));
    EXPECT_EQ(nextFrame(), std::make_pair(8, std::string("\x03\xe8")));
    EXPECT_EQ(nextFrame().first, -1);  // and then the line ends
    EXPECT_EQ(closedFor(*srv, CloseReason::PeerClosed), 1u);
}

// ---------------------------------------------------------------------------------------------
// Keep-alive and departures

// One ping an interval; a client that answers none is closed once the pong timeout has passed,
// with as many pings as fit in it, while one that answers stays.
TEST_F(ServerFixture, PingsRegisteredClientsAtTheIntervalAndClosesOneThatNeverAnswers) {
    const int perTimeout = static_cast<int>(options.pongTimeout / options.pingInterval);
    auto answering = registered("alice");
    auto silent = registered("bob", ClientOptions{false});
    pingRounds(perTimeout - 1, {answering.get(), silent.get()});
    EXPECT_TRUE(silent->isOpen());
    pingRounds(1, {answering.get()});
    EXPECT_EQ(silent->closeCode(), kPolicy);
    EXPECT_EQ(silent->closeReason(), "no answer to pings");
    EXPECT_EQ(silent->pingsReceived(), perTimeout - 1);
    EXPECT_EQ(closedFor(*srv, CloseReason::PingTimeout), 1u);
    pingRounds(2 * perTimeout, {answering.get()});
    EXPECT_TRUE(answering->isOpen());
    EXPECT_EQ(answering->pingsReceived(), 3 * perTimeout);
}

TEST_F(ServerFixture, ASilentPlayerIsGoneAndItsOpponentToldAtOnce) {
    auto p1 = registered("alice");
    auto p2 = registered("bob", ClientOptions{false});
    p1->send(protocol::buildQuickMatch("tlwalice"));
    p2->send(protocol::buildQuickMatch("tlwbob"));
    ASSERT_EQ(p1->nextOf("game_connected").has_value(), true);
    pingRounds(static_cast<int>(options.pongTimeout / options.pingInterval), {p1.get()});
    // Told as soon as the silent one is closed for not answering.
    EXPECT_TRUE(p1->nextOf("opponent_left").has_value());
    EXPECT_EQ(p2->closeCode(), kPolicy);
    EXPECT_EQ(p2->closeReason(), "no answer to pings");
    EXPECT_EQ(closedFor(*srv, CloseReason::PingTimeout), 1u);
    EXPECT_EQ(srv->stats().matches, 0);
}

TEST_F(ServerFixture, AnOpponentThatClosesEndsTheMatch) {
    auto [p1, p2] = tossed();
    p2->close();
    EXPECT_TRUE(p1->nextOf("opponent_left", 1s).has_value());
    // Nothing can be sent into the finished match any more.
    p1->send(drawn("tlwalice", "tlwbob", 0));
    EXPECT_TRUE(p1->isOpen());
    EXPECT_EQ(srv->stats().matches, 0);
}

// ---------------------------------------------------------------------------------------------
// Limits

TEST_F(ServerFixture, LimitsCloseTheOffender) {
    struct Case {
        const char* what;
        int code;
        CloseReason reason;
        std::function<void(TestClient&)> offend;
    };
    const Case cases[] = {
        {"message over 4 KiB", 1009, CloseReason::TooBig,
         [](TestClient& c) { c.send("{\"x\":\"" + std::string(4200, 'x') + "\"}"); }},
        {"text frame that is not UTF-8", 1007, CloseReason::BadUtf8,
         [](TestClient& c) { c.send("{\"x\":\"\xc3\x28\"}"); }},
        {"more than the burst at once", kPolicy, CloseReason::Flood,
         [](TestClient& c) {
             for (int i = 0; i < 80 && c.isOpen(); ++i) c.send("{\"cId\":\"tlwx\",\"z\":\"pong\"}");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto client = registered("x");
        c.offend(*client);
        EXPECT_EQ(client->closeCode(), c.code);
        EXPECT_EQ(closedFor(*srv, c.reason), 1u);
    }
}

// On one thread the relay that finds the reader's queue full comes straight from the sender's
// request, with the match room busy relaying it.
TEST_F(ServerFixture, AClientThatDoesNotReadIsDropped) {
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        server::ServerOptions o = testOptions();
        o.threads = threads;
        o.socketSendBuffer = 4096;
        o.messageRate = 100000;
        o.messageBurst = 100000;
        startServer(o);
        auto p1 = registered("alice");
        auto p2 = registered("bob", ClientOptions{true, 4096});
        p1->send(protocol::buildQuickMatch("tlwalice"));
        p2->send(protocol::buildQuickMatch("tlwbob"));
        ASSERT_TRUE(p1->nextOf("game_connected").has_value());
        ASSERT_TRUE(p2->nextOf("game_connected").has_value());
        p2->stopReading();
        // Payloads the referee does not know are passed on as they are.
        const std::string bulky =
            inGame("tlwalice", "tlwbob", "{\"a\":\"chat\",\"t\":\"" + std::string(3000, 'y') + "\"}");
        const auto slowReaders = [&] {
            return srv->stats().closed[static_cast<size_t>(CloseReason::SlowReader)];
        };
        for (int i = 0; i < 2000 && slowReaders() == 0; ++i) {
            p1->send(bulky);
        }
        EXPECT_EQ(closedFor(*srv, CloseReason::SlowReader), 1u);
        EXPECT_TRUE(p1->nextOf("opponent_left").has_value());
        EXPECT_EQ(countOnceItIs(*srv, [](const server::ServerStats& st) { return st.matches; }, std::int64_t{0}), 0);
    }
}

TEST_F(ServerFixture, RefusesConnectionsBeyondTheLimitWithTryAgainLater) {
    server::ServerOptions o = testOptions();
    o.maxConnections = 2;
    startServer(o);
    auto a = registered("alice");
    auto b = registered("bob");
    auto c = connect();
    EXPECT_EQ(c->closeCode(), 1013);
    EXPECT_EQ(closedFor(*srv, CloseReason::Full), 1u);
    // A freed place can be taken again.
    a->close();
    a.reset();
    ASSERT_EQ(countOnceItIs(*srv, [](const server::ServerStats& st) { return st.connections; }, std::int64_t{1}), 1);
    auto d = registered("dave");
    EXPECT_TRUE(d->isOpen());
}

// ---------------------------------------------------------------------------------------------
// Refereeing: a cheater is closed with 1008, and the opponent wins by "opponent_left".

TEST_F(ServerFixture, RefusesIllegalMovesAndTellsTheOpponent) {
    struct Case {
        const char* what;
        bool tossFirst;
        // Plays up to the offence; returns which player (1 or 2) cheats with its last message.
        std::function<int(TestClient& p1, TestClient& p2)> play;
    };
    const Case cases[] = {
        {"move out of turn", true,
         [](TestClient&, TestClient& p2) {
             p2.send(drawn("tlwbob", "tlwalice", 3));
             return 2;
         }},
        {"edge that does not exist", true,
         [](TestClient& p1, TestClient&) {
             p1.send(drawn("tlwalice", "tlwbob", 38));  // a 3 x 3 board has 38 edges: 0 to 37
             return 1;
         }},
        {"edge drawn twice", true,
         [](TestClient& p1, TestClient& p2) {
             p1.send(drawn("tlwalice", "tlwbob", 4));
             EXPECT_EQ(read(p2).kind, ServerKind::Relayed);
             p2.send(drawn("tlwbob", "tlwalice", 4));
             return 2;
         }},
        {"move without an index", true,
         [](TestClient& p1, TestClient&) {
             p1.send(inGame("tlwalice", "tlwbob", "{\"a\":\"drawn\",\"idx\":\"4\"}"));
             return 1;
         }},
        {"move before the toss", false,
         [](TestClient& p1, TestClient&) {
             p1.send(drawn("tlwalice", "tlwbob", 0));
             return 1;
         }},
        {"move after the end", true,
         [](TestClient& p1, TestClient& p2) {
             p1.send(inGame("tlwalice", "tlwbob", "{\"a\":\"opponent_quit\"}"));
             EXPECT_EQ(read(p2).payload.kind, PayloadKind::OpponentQuit);
             p2.send(drawn("tlwbob", "tlwalice", 0));
             return 2;
         }},
        {"toss naming a stranger", false,
         [](TestClient& p1, TestClient&) {
             p1.send(inGame("tlwalice", "tlwbob",
                            "{\"a\":\"toss\",\"first_turn\":\"mallory\",\"color\":1,\"gs\":[3,3]}"));
             return 1;
         }},
        {"prefilled edges out of order", false,
         [](TestClient& p1, TestClient&) {
             p1.send(inGame("tlwalice", "tlwbob",
                            "{\"a\":\"toss\",\"first_turn\":\"alice\",\"color\":1,\"gs\":[4,5],"
                            "\"pre_edges\":[9,3]}"));
             return 1;
         }},
        {"toss on a board of no online match", false,
         [](TestClient& p1, TestClient&) {
             p1.send(inGame("tlwalice", "tlwbob", "{\"a\":\"toss\",\"first_turn\":\"alice\",\"color\":1,\"gs\":[12,12]}"));
             return 1;
         }},
        {"toss on a single column", false,
         [](TestClient& p1, TestClient&) {
             p1.send(inGame("tlwalice", "tlwbob", "{\"a\":\"toss\",\"first_turn\":\"alice\",\"color\":1,\"gs\":[1,3]}"));
             return 1;
         }},
        {"toss with colour 0", false,
         [](TestClient& p1, TestClient&) {
             p1.send(inGame("tlwalice", "tlwbob", "{\"a\":\"toss\",\"first_turn\":\"alice\",\"color\":0,\"gs\":[3,3]}"));
             return 1;
         }},
        {"toss with colour 4", false,
         [](TestClient& p1, TestClient&) {
             p1.send(inGame("tlwalice", "tlwbob", "{\"a\":\"toss\",\"first_turn\":\"alice\",\"color\":4,\"gs\":[3,3]}"));
             return 1;
         }},
        {"turn left to run out", true,
         [this](TestClient& p1, TestClient& p2) {
             p1.send(drawn("tlwalice", "tlwbob", 0));
             EXPECT_EQ(read(p2).kind, ServerKind::Relayed);
             // Bob never moves.
             const auto& t = options.turnTimes;
             advance(std::chrono::duration_cast<std::chrono::milliseconds>(t.turn + t.grace));
             return 2;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pair pair = c.tossFirst ? tossed() : matched();
        const int cheater = c.play(*pair.p1, *pair.p2);
        TestClient& bad = cheater == 1 ? *pair.p1 : *pair.p2;
        TestClient& good = cheater == 1 ? *pair.p2 : *pair.p1;
        // The opponent hears of the end first: the offending message itself is never passed on.
        EXPECT_EQ(read(good).kind, ServerKind::OpponentLeft);
        EXPECT_EQ(bad.closeCode(), kPolicy);
        EXPECT_TRUE(good.quietFor(50ms));
    }
    EXPECT_EQ(closedFor(*srv, CloseReason::Cheat, std::size(cases) - 1), std::size(cases) - 1);
    EXPECT_EQ(closedFor(*srv, CloseReason::TurnTimeout), 1u);
}

TEST_F(ServerFixture, OutOfPlaceTossesAndRematchesAreDroppedNotPunished) {
    auto [p1, p2] = tossed();
    const std::string toss =
        "{\"a\":\"toss\",\"first_turn\":\"bob\",\"color\":1,\"gs\":[3,3]}";
    p2->send(inGame("tlwbob", "tlwalice", toss));     // only the creator tosses
    p1->send(inGame("tlwalice", "tlwbob", toss));     // and not in the middle of a match
    p2->send(inGame("tlwbob", "tlwalice", "{\"a\":\"rm_i\"}"));
    EXPECT_TRUE(p1->quietFor(200ms));
    EXPECT_TRUE(p2->quietFor(0ms));
    EXPECT_TRUE(p1->isOpen());
    EXPECT_TRUE(p2->isOpen());
    EXPECT_EQ(srv->stats().dropped, 3u);
}

TEST_F(ServerFixture, RelaysAWholeMatchAndARematch) {
    auto [p1, p2] = tossed(3, 3, false);
    playToTheEnd(*p1, *p2, GridSize{3, 3}, 1);
    EXPECT_EQ(srv->stats().relayed, 1u + 38u);

    // The result popups agree on a rematch; the creator tosses again on the same connection.
    p2->send(inGame("tlwbob", "tlwalice", "{\"a\":\"rm_i\"}"));
    EXPECT_EQ(read(*p1).payload.kind, PayloadKind::RematchInvite);
    p1->send(inGame("tlwalice", "tlwbob", "{\"a\":\"rm_a\"}"));
    EXPECT_EQ(read(*p2).payload.kind, PayloadKind::RematchAccept);
    protocol::Toss toss;
    toss.firstTurn = "alice";
    toss.cols = 4;
    toss.rows = 5;
    toss.hasPreEdges = true;
    toss.preEdges = {0, 1, 2, 3, 4, 5};  // drawn for nobody before the first move
    p1->send(inGame("tlwalice", "tlwbob", protocol::buildToss(toss)));
    const auto m = read(*p2);
    ASSERT_EQ(m.payload.kind, PayloadKind::Toss);
    EXPECT_EQ(m.payload.toss.preEdges, toss.preEdges);
    // A prefilled edge cannot be drawn again; a fresh one can.
    p1->send(drawn("tlwalice", "tlwbob", 6));
    EXPECT_EQ(read(*p2).payload.idx, 6);
    EXPECT_TRUE(p1->isOpen());
    EXPECT_TRUE(p2->isOpen());
}

// ---------------------------------------------------------------------------------------------
// Operation

TEST_F(ServerFixture, AnswersTheHealthPageWithLiveCounters) {
    auto [p1, p2] = tossed();
    auto lone = registered("carol");
    lone->send(protocol::buildQuickMatch("tlwcarol"));
    ASSERT_TRUE(lone->nextOf("game_created").has_value());

    const HttpAnswer health = httpGet(port, "/healthz");
    EXPECT_EQ(health.status, 200);
    for (const char* part : {"\"mode\":\"single\"", "\"connections\":3", "\"queued\":1",
                             "\"matches\":1", "\"relayed\":1", "\"closed\":{"}) {
        EXPECT_NE(health.body.find(part), std::string::npos) << part << " in " << health.body;
    }
    EXPECT_EQ(httpGet(port, "/").status, 404);
}

TEST_F(ServerFixture, ShutdownClosesEveryConnectionAsGoingAway) {
    auto [p1, p2] = tossed();
    auto waiting = connect();
    ASSERT_TRUE(waiting->next().has_value());
    srv->stop();
    for (TestClient* c : {p1.get(), p2.get(), waiting.get()}) EXPECT_EQ(c->closeCode(), 1001);
    EXPECT_EQ(closedFor(*srv, CloseReason::Shutdown, 3), 3u);
}

}  // namespace
// The two players of a match share one event loop: a player paired with one of another loop
// moves to it, match after match, and keeps its order, its pings and its reads.
TEST_F(ServerFixture, APlayerPairedAgainAndAgainKeepsItsOrderAndItsPings) {
    server::ServerOptions o = testOptions();
    o.threads = 3;
    startServer(o);
    auto alice = registered("alice");
    for (const std::string name : {"bob", "carol", "dave", "erin"}) {
        SCOPED_TRACE(name);
        auto other = registered(name);
        alice->send(protocol::buildQuickMatch("tlwalice"));
        ASSERT_EQ(alice->next(), std::optional<std::string>("{\"res\":\"game_created\"}"));
        other->send(protocol::buildQuickMatch("tlw" + name));
        ASSERT_EQ(other->next(), std::optional<std::string>("{\"res\":\"game_created\"}"));
        ASSERT_EQ(read(*alice).kind, ServerKind::GameConnected);
        ASSERT_EQ(read(*other).kind, ServerKind::GameConnected);
        const auto chat = [](int n) { return "{\"a\":\"chat\",\"t\":\"" + std::to_string(n) + "\"}"; };
        for (int n = 0; n < 10; ++n) {
            alice->send(inGame("tlwalice", "tlw" + name, chat(n)));
            other->send(inGame("tlw" + name, "tlwalice", chat(100 + n)));
        }
        for (int n = 0; n < 10; ++n) {
            EXPECT_EQ(read(*other).payloadJson, chat(n));
            EXPECT_EQ(read(*alice).payloadJson, chat(100 + n));
        }
        pingRounds(2, {alice.get()});
        other->close();
        EXPECT_EQ(read(*alice).kind, ServerKind::OpponentLeft);
    }
    EXPECT_TRUE(alice->isOpen());
    EXPECT_EQ(closedFor(*srv, CloseReason::PeerClosed, 4), 4u);
    EXPECT_EQ(srv->stats().closed[static_cast<size_t>(CloseReason::PingTimeout)], 0u);
}

// Workers that poll before they sleep play the same match and still stop when told.
TEST_F(ServerFixture, ABusyPollingServerRelaysAWholeMatchAndStops) {
    server::ServerOptions o = testOptions();
    o.threads = 2;
    o.busyPoll = std::chrono::microseconds(200);
    startServer(o);
    auto [p1, p2] = tossed(3, 3, false);
    playToTheEnd(*p1, *p2, GridSize{3, 3}, 1);
    EXPECT_EQ(srv->stats().relayed, 1u + 38u);
    srv->stop();
    EXPECT_EQ(p1->closeCode(), 1001);
    EXPECT_EQ(p2->closeCode(), 1001);
}

}  // namespace servertest
