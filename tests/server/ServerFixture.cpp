/*
 * Brings a real server up in a known state and drives scripted clients through it. The helpers
 * build on one another, from connect() through registered() and matched() to tossed(), and each
 * reads the replies to its own steps, so that a test starts with those already consumed.
 * startServer() has to run first: it sets srv, options and port together, and the helpers that
 * open connections or move the clock rely on them.
 */
#include "ServerFixture.h"

#include <cstdlib>
#include <vector>

#include "board/core/MatchState.h"
#include "online/protocol/ClientMessages.h"
#include "online/protocol/Payloads.h"

namespace servertest {

using namespace std::chrono_literals;

// The wait is for equality: a count already past want sits out the whole wait and is then returned
// as it stands.
std::uint64_t closedFor(const server::Server& s, server::CloseReason why, std::uint64_t want) {
    return countOnceItIs(
        s, [why](const server::ServerStats& stats) { return stats.closed[static_cast<size_t>(why)]; },
        want);
}

server::ServerOptions ServerFixture::testOptions() {
    server::ServerOptions o;
    // Zero lets the system pick a free port; startServer() asks the running server which one it
    // got.
    o.port = 0;
    o.threads = 2;
    o.log = std::getenv("TESSALY_TEST_SERVER_LOG") != nullptr;
    o.pingInterval = 60s;
    o.pongTimeout = 180s;
    // Shorter than the handshake time, so that advancing by it ends connections that sent nothing
    // and spares one that has begun its request.
    o.silentTimeout = 30s;
    o.handshakeTimeout = 60s;
    o.registrationTimeout = 60s;
    o.closeTimeout = 300ms;  // a client that does not answer a close only slows the shutdown
    // A first move gets 60 + 10 s and then 10 s of grace, 80 s in all; tests of the turn clock
    // count on these sums.
    o.turnTimes.turn = 60s;
    o.turnTimes.extraTurn = 40s;
    o.turnTimes.grace = 10s;
    o.turnTimes.firstTurnExtra = 10s;
    return o;
}

void ServerFixture::pingRounds(int rounds, std::initializer_list<TestClient*> pinged) {
    for (int round = 0; round < rounds; ++round) {
        std::vector<int> before;
        // Counted before the clock moves, since the ping falls due at once and might otherwise
        // already be in the count.
        for (TestClient* c : pinged) before.push_back(c->pingsReceived());
        advance(options.pingInterval);
        size_t i = 0;
        for (TestClient* c : pinged) ASSERT_TRUE(c->awaitPings(before[i++] + 1)) << "round " << round;
    }
}

void ServerFixture::startServer(const server::ServerOptions& o) {
    // Tests with options of their own call this again after SetUp, so the server already running
    // is stopped first.
    if (srv) srv->stop();
    options = o;
    srv = std::make_unique<server::Server>(o);
    std::string error;
    ASSERT_TRUE(srv->start(error)) << error;
    port = srv->port();
}

std::unique_ptr<TestClient> ServerFixture::connect(ClientOptions o) {
    return std::make_unique<TestClient>(port, o);
}

std::string ServerFixture::registration(const std::string& userId, const std::string& key, int mpVer) {
    protocol::Registration r;
    r.user.mpVer = mpVer;
    r.clientId = "tlw" + userId;
    r.appKey = key;
    r.user.uId = userId;
    r.user.name = "Brave" + userId;
    r.user.country = "DE";
    r.user.wins = 3;
    r.user.losses = 1;
    r.user.avatar = 4;
    return protocol::buildRegistration(r);
}

std::unique_ptr<TestClient> ServerFixture::registered(const std::string& userId,
                                                      ClientOptions o, int mpVer) {
    auto c = connect(o);
    EXPECT_EQ(c->next(), std::optional<std::string>("{\"res\":\"connected\"}"));
    c->send(registration(userId, options.appKey, mpVer));
    EXPECT_EQ(c->next(), std::optional<std::string>("{\"res\":\"auth_success\"}"));
    return c;
}

ServerFixture::Pair ServerFixture::matched(const std::string& first, const std::string& second) {
    Pair pair{registered(first), registered(second)};
    pair.p1->send(protocol::buildQuickMatch("tlw" + first));
    // Waiting for this answer before the second player asks makes the first one the creator.
    EXPECT_EQ(pair.p1->next(), std::optional<std::string>("{\"res\":\"game_created\"}"));
    pair.p2->send(protocol::buildQuickMatch("tlw" + second));
    EXPECT_EQ(pair.p2->next(), std::optional<std::string>("{\"res\":\"game_created\"}"));
    EXPECT_EQ(read(*pair.p1).kind, protocol::ServerKind::GameConnected);
    EXPECT_EQ(read(*pair.p2).kind, protocol::ServerKind::GameConnected);
    return pair;
}

ServerFixture::Pair ServerFixture::tossed(int cols, int rows, bool creatorFirst) {
    Pair pair = matched();
    protocol::Toss toss;
    // These names hold because matched() is called with its defaults; p1 sends the toss whoever
    // moves first.
    toss.firstTurn = creatorFirst ? "alice" : "bob";
    toss.color = 2;
    toss.cols = cols;
    toss.rows = rows;
    pair.p1->send(inGame("tlwalice", "tlwbob", protocol::buildToss(toss)));
    const auto m = read(*pair.p2);
    EXPECT_EQ(m.kind, protocol::ServerKind::Relayed);
    EXPECT_EQ(m.payload.kind, protocol::PayloadKind::Toss);
    return pair;
}

std::string ServerFixture::inGame(const std::string& from, const std::string& to,
                                  const std::string& payload) {
    return protocol::buildInGameMessage(from, to, payload);
}

std::string ServerFixture::drawn(const std::string& from, const std::string& to, int idx) {
    return inGame(from, to, protocol::buildDrawn(idx));
}

protocol::ServerMessage ServerFixture::read(TestClient& client) {
    protocol::ServerMessage m;
    auto text = client.next();
    // A missing or unreadable message fails no check here; the marker shows up where a caller
    // prints res.
    if (!text || !protocol::parseServerMessage(*text, m)) m.res = "(nothing)";
    return m;
}

void ServerFixture::playToTheEnd(TestClient& p1, TestClient& p2, GridSize size, int firstSeat,
                                 const std::vector<int>& drawnBefore) {
    const BoardGeometry geometry(size);
    MatchState state(geometry, 2);
    // The seat that opened the match, not the one to move now: replaying edges 0 and 1 from seat 0
    // on a 3x3 board completes no box and gives the turn back to seat 0.
    state.setCurrentPlayer(firstSeat);
    for (int edge : drawnBefore) state.drawEdge(edge);
    TestClient* seats[2] = {&p1, &p2};
    const char* ids[2] = {"tlwalice", "tlwbob"};
    while (!state.isGameCompleted()) {
        const int mover = state.currentPlayer();
        const int edge = state.undrawnEdges().front();
        seats[mover]->send(drawn(ids[mover], ids[1 - mover], edge));
        const auto m = read(*seats[1 - mover]);
        ASSERT_EQ(m.kind, protocol::ServerKind::Relayed) << "edge " << edge;
        ASSERT_EQ(m.payload.idx, edge);
        // A refused edge would stay the lowest undrawn one and be sent again without end, so the
        // loop stops here.
        ASSERT_TRUE(state.drawEdge(edge).accepted);
    }
}

}  // namespace servertest
