// Several servers sharing one real redis-server: pairing across processes first in, first out,
// a whole match relayed and refereed across processes, a process killed mid-match, Redis going
// away and coming back, and many clients queueing on four processes at once.
#include <gtest/gtest.h>

#include <signal.h>

#include <map>
#include <set>

#include "ServerFixture.h"
#include "online/protocol/ClientMessages.h"
#include "online/protocol/Payloads.h"
#include "server/ClusterWire.h"
#include "server/RedisConnection.h"
#include "server/harness/Processes.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;
using harness::RedisProcess;
using protocol::PayloadKind;
using protocol::ServerKind;

class ClusterTest : public ServerFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(redis.start()) << "redis-server did not start (scripts/setup installs it)";
    }
    void TearDown() override { nodes.clear(); }

    server::ServerOptions clusterOptions(const std::string& name) {
        auto o = testOptions();
        o.redis = server::RedisAddress{"127.0.0.1", redis.port(), 0};
        o.nodeId = name;
        o.log = getenv("CLUSTER_LOG") != nullptr;
        o.clusterTimes.beat = 200ms;
        o.clusterTimes.ttl = 1000ms;
        o.clusterTimes.check = 100ms;
        o.clusterTimes.reconnect = 100ms;
        return o;
    }

    server::Server& node(const std::string& name) {
        options = clusterOptions(name);
        nodes.push_back(std::make_unique<server::Server>(options));
        std::string error;
        EXPECT_TRUE(nodes.back()->start(error)) << error;
        EXPECT_TRUE(nodes.back()->awaitRedis(true, 5s)) << name << " never reached Redis";
        return *nodes.back();
    }

    std::unique_ptr<TestClient> player(unsigned short at, const std::string& user) {
        auto c = std::make_unique<TestClient>(at);
        EXPECT_EQ(c->next(), std::optional<std::string>("{\"res\":\"connected\"}"));
        c->send(registration(user, options.appKey));
        EXPECT_EQ(c->next(), std::optional<std::string>("{\"res\":\"auth_success\"}"));
        return c;
    }
    std::unique_ptr<TestClient> player(server::Server& at, const std::string& user) {
        return player(at.port(), user);
    }

    // Asks for a quick match and waits until the player stands in the shared queue.
    static void queue(TestClient& c, const std::string& user) {
        c.send(protocol::buildQuickMatch("tlw" + user));
        ASSERT_TRUE(c.nextOf("game_created").has_value()) << user;
    }

    // Reads both players' announcements: one match, with the creator first.
    static void expectMatch(TestClient& creator, TestClient& other, const std::string& p1,
                            const std::string& p2) {
        protocol::ServerMessage a, b;
        const auto ta = creator.nextOf("game_connected", 5s);
        const auto tb = other.nextOf("game_connected", 5s);
        ASSERT_TRUE(ta && tb && protocol::parseServerMessage(*ta, a) &&
                    protocol::parseServerMessage(*tb, b));
        EXPECT_EQ(a.game.gameId, b.game.gameId);
        EXPECT_EQ(a.game.p1.clientId, "tlw" + p1);
        EXPECT_EQ(a.game.p2.clientId, "tlw" + p2);
        EXPECT_EQ(b.game.p1.clientId, "tlw" + p1);
        EXPECT_EQ(a.game.p1.user.name, "Brave" + p1);  // the profile crosses intact
        EXPECT_EQ(a.game.p2.user.wins, 3);
    }

    // Two new players, the creator at one port and its opponent at another, who ask for a quick
    // match in that order and are paired with each other.
    std::pair<std::unique_ptr<TestClient>, std::unique_ptr<TestClient>> matched(
        unsigned short creatorAt, const std::string& creator, unsigned short otherAt,
        const std::string& other) {
        auto first = player(creatorAt, creator);
        auto second = player(otherAt, other);
        queue(*first, creator);
        queue(*second, other);
        expectMatch(*first, *second, creator, other);
        return {std::move(first), std::move(second)};
    }

    static void toss(TestClient& from, TestClient& to, const std::string& fromUser,
                     const std::string& toUser, const std::string& first) {
        protocol::Toss t;
        t.firstTurn = first;
        t.cols = 3;
        t.rows = 3;
        from.send(inGame("tlw" + fromUser, "tlw" + toUser, protocol::buildToss(t)));
        EXPECT_EQ(read(to).payload.kind, PayloadKind::Toss);
    }

    // The server stopped under this player: its line closes as going away and it never hears
    // that its opponent left (which would hand it a win nobody earned).
    static void expectInterrupted(TestClient& c, const std::string& user) {
        EXPECT_EQ(c.closeCode(5s), 1001) << user;
        EXPECT_FALSE(c.nextOf("opponent_left", 10ms).has_value()) << user;
    }

    RedisProcess redis;
    std::vector<std::unique_ptr<server::Server>> nodes;
};

TEST_F(ClusterTest, PairsAcrossProcessesFirstInFirstOutAndNeverAPlayerWhoLeft) {
    auto& a = node("a");
    auto& b = node("b");
    auto [alice, bob] = matched(a.port(), "alice", b.port(), "bob");

    auto carol = player(a, "carol");
    queue(*carol, "carol");
    carol->close();
    // Dave's request follows Carol's departure on the same process, so it finds her gone.
    auto dave = player(a, "dave");
    queue(*dave, "dave");
    auto erin = player(b, "erin");
    queue(*erin, "erin");
    expectMatch(*dave, *erin, "dave", "erin");

    const std::string health = httpGet(a.port(), "/healthz").body;
    for (const char* part : {"\"node\":\"a\"", "\"mode\":\"cluster\"", "\"redis\":\"up\"",
                             "\"queued\":0"}) {
        EXPECT_NE(health.find(part), std::string::npos) << part << " in " << health;
    }
}

TEST_F(ClusterTest, AWaitingPlayerWhoseDepartureHasNotReachedRedisIsNeverPaired) {
    auto& a = node("a");
    auto& b = node("b");
    // A player of process a who has just left, its entry still at the head of the shared queue.
    server::RedisConnection direct;
    ASSERT_TRUE(direct.connect(*options.redis, 2s));
    server::RedisReply aliveRun, pushed;
    ASSERT_TRUE(direct.run({"GET", "tessaly:alive:a"}, aliveRun));
    ASSERT_EQ(aliveRun.type, server::RedisReply::Type::String);
    protocol::PlayerInfo ghost;
    ghost.clientId = "tlwghost";
    ASSERT_TRUE(direct.run({"LPUSH", "tessaly:queue",
                            server::wire::encodeEntry("a", aliveRun.text, 999999, ghost)},
                           pushed));

    auto bob = player(b, "bob");
    queue(*bob, "bob");  // takes the ghost, which process a refuses: Bob waits instead
    auto carol = player(a, "carol");
    queue(*carol, "carol");
    expectMatch(*bob, *carol, "bob", "carol");
    EXPECT_EQ(a.stats().queued + b.stats().queued, 0);
}

// A damaged message in a process's inbox is counted in its health report, and the messages
// after it in the same text still arrive.
TEST_F(ClusterTest, ADamagedMessageFromAnotherProcessIsCountedAndTheRestOfItsTextRead) {
    auto& a = node("a");
    auto& b = node("b");
    auto alice = player(a, "alice");
    auto bob = player(b, "bob");
    queue(*alice, "alice");
    queue(*bob, "bob");  // b pairs, and hosts the match
    protocol::ServerMessage announced;
    const auto text = alice->nextOf("game_connected", 5s);
    ASSERT_TRUE(text && protocol::parseServerMessage(*text, announced));
    ASSERT_TRUE(bob->nextOf("game_connected", 5s).has_value());

    std::string element;
    server::wire::put(element, "L");
    server::wire::put(element, announced.game.gameId);
    server::wire::put(element, "not a seat");
    server::wire::put(element, "why");
    server::wire::encode(element, server::wire::Send{announced.game.gameId, "{\"res\":\"after\"}"});
    server::RedisConnection direct;
    ASSERT_TRUE(direct.connect(*options.redis, 2s));
    server::RedisReply pushed;
    ASSERT_TRUE(direct.run({"RPUSH", "tessaly:inbox:a", element}, pushed));
    EXPECT_EQ(alice->nextOf("after"), std::optional<std::string>("{\"res\":\"after\"}"));
    EXPECT_EQ(a.stats().clusterDamaged, 1u);
    EXPECT_NE(httpGet(a.port(), "/healthz").body.find("\"damaged\":1"), std::string::npos);
}

TEST_F(ClusterTest, RelaysAWholeMatchAcrossProcessesAndItsRefereeRefusesAnIllegalMove) {
    auto& a = node("a");
    auto& b = node("b");
    auto [alice, bob] = matched(a.port(), "alice", b.port(), "bob");

    toss(*alice, *bob, "alice", "bob", "bob");
    ServerFixture::playToTheEnd(*alice, *bob, GridSize{3, 3}, 1);
    // The process that paired them referees and counts: the toss and 38 edges.
    EXPECT_EQ(b.stats().relayed, 1u + 38u);
    EXPECT_EQ(a.stats().relayed, 0u);

    bob->send(inGame("tlwbob", "tlwalice", "{\"a\":\"rm_i\"}"));
    EXPECT_EQ(read(*alice).payload.kind, PayloadKind::RematchInvite);
    alice->send(inGame("tlwalice", "tlwbob", "{\"a\":\"rm_a\"}"));
    EXPECT_EQ(read(*bob).payload.kind, PayloadKind::RematchAccept);
    toss(*alice, *bob, "alice", "bob", "bob");
    // Out of turn: the referee on the other process ends the match and closes Alice.
    alice->send(drawn("tlwalice", "tlwbob", 3));
    EXPECT_EQ(alice->closeCode(3s), 1008);
    EXPECT_TRUE(bob->nextOf("opponent_left", 3s).has_value());
    EXPECT_TRUE(bob->quietFor(100ms));  // the illegal move itself never reached Bob

    // A stalled turn: the referee over there runs Carol's clock out and both hear it.
    auto [carol, dave] = matched(a.port(), "carol", b.port(), "dave");
    toss(*carol, *dave, "carol", "dave", "carol");
    const auto& t = options.turnTimes;
    advance(std::chrono::duration_cast<std::chrono::milliseconds>(t.turn + t.firstTurnExtra + t.grace));
    EXPECT_EQ(carol->closeCode(3s), 1008);
    EXPECT_EQ(carol->closeReason(), "turn time exceeded");
    EXPECT_TRUE(dave->nextOf("opponent_left", 3s).has_value());
}

TEST_F(ClusterTest, TheOpponentsOfAKilledProcessAreToldWithinFiveSeconds) {
    auto& a = node("a");
    harness::ServerProcess other;
    ASSERT_TRUE(other.start({"--threads", "2", "--redis", redis.url(), "--node-id", "b"}))
        << "tessaly-server did not start or never reached Redis";
    const unsigned short otherPort = other.port();

    // Alice's match is refereed over there, Dave's here.
    auto [alice, bob] = matched(a.port(), "alice", otherPort, "bob");
    auto [carol, dave] = matched(otherPort, "carol", a.port(), "dave");
    auto frank = player(otherPort, "frank");  // still waiting when his process dies
    queue(*frank, "frank");

    other.process().stop(SIGKILL);
    const auto until = std::chrono::steady_clock::now() + 5s;
    for (TestClient* c : {alice.get(), dave.get()}) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        EXPECT_TRUE(c->nextOf("opponent_left", std::max(left, 1ms)).has_value());
    }
    EXPECT_EQ(a.stats().matches, 0);
    // Both can play again at once, with each other: Frank's entry is passed over.
    queue(*alice, "alice");
    queue(*dave, "dave");
    expectMatch(*alice, *dave, "alice", "dave");
}

TEST_F(ClusterTest, WithoutRedisQuickMatchesAreRefusedAndOwnMatchesGoOnUntilItIsBack) {
    auto& a = node("a");
    auto& b = node("b");
    auto [alice, bob] = matched(a.port(), "alice", a.port(), "bob");
    auto [carol, dave] = matched(a.port(), "carol", b.port(), "dave");
    auto waiting = player(b, "erin");
    queue(*waiting, "erin");

    redis.stop();
    ASSERT_TRUE(a.awaitRedis(false, 5s));
    ASSERT_TRUE(b.awaitRedis(false, 5s));
    EXPECT_NE(httpGet(a.port(), "/healthz").body.find("\"redis\":\"down\""), std::string::npos);
    // A match across processes cannot go on; one within a process does.
    EXPECT_TRUE(carol->nextOf("opponent_left", 3s).has_value());
    EXPECT_TRUE(dave->nextOf("opponent_left", 3s).has_value());
    EXPECT_EQ(waiting->closeCode(3s), 1013);
    toss(*alice, *bob, "alice", "bob", "bob");
    bob->send(drawn("tlwbob", "tlwalice", 0));
    EXPECT_EQ(read(*alice).payload.idx, 0);
    auto frank = player(a, "frank");
    frank->send(protocol::buildQuickMatch("tlwfrank"));
    EXPECT_EQ(frank->closeCode(3s), 1013);
    EXPECT_EQ(frank->closeReason(), "matchmaking unavailable");

    ASSERT_TRUE(redis.start());
    ASSERT_TRUE(a.awaitRedis(true, 10s));
    ASSERT_TRUE(b.awaitRedis(true, 10s));
    auto [gina, hank] = matched(a.port(), "gina", b.port(), "hank");
}

TEST_F(ClusterTest, ASecondLiveServerWithANodeIdInUseIsRefusedAndTheNameIsFreeOnceItsHolderStops) {
    node("a");
    server::Server twin(clusterOptions("a"));
    std::string error;
    EXPECT_FALSE(twin.start(error));
    EXPECT_NE(error.find("the node id \"a\" is in use by another live server"), std::string::npos)
        << error;
    // The program says so and fails.
    harness::ChildProcess program;
    ASSERT_TRUE(program.spawn({std::string(TESSALY_BINARY_DIR) + "/server/tessaly-server", "--port", "0", "--redis", redis.url(),
                               "--node-id", "a"}));
    EXPECT_NE(program.waitForLine("is in use by another live server", 10s), "");
    EXPECT_EQ(program.stop(0), 1);

    nodes.front()->stop();  // its heartbeat goes with it: a new process may take the name
    auto& again = node("a");
    auto& b = node("b");
    auto [alice, bob] = matched(again.port(), "alice", b.port(), "bob");
}

TEST_F(ClusterTest, UnreadableQueueEntriesAndAQueueKeyOfAnotherKindArePassedOverAndCounted) {
    auto& a = node("a");
    auto& b = node("b");
    server::RedisConnection direct;
    ASSERT_TRUE(direct.connect(*options.redis, 2s));
    server::RedisReply reply;
    for (const char* bad : {"no fields at all", "5:ab", "1:a99:truncated"}) {
        ASSERT_TRUE(direct.run({"RPUSH", "tessaly:queue", bad}, reply));
    }
    // Alice's request, the first, meets them.
    auto [alice, bob] = matched(a.port(), "alice", b.port(), "bob");
    EXPECT_EQ(a.stats().queueSkipped, 3u);
    EXPECT_NE(httpGet(a.port(), "/healthz").body.find("\"queueSkipped\":3"), std::string::npos);

    ASSERT_TRUE(direct.run({"SET", "tessaly:queue", "not a list"}, reply));
    auto [carol, dave] = matched(b.port(), "carol", a.port(), "dave");
    EXPECT_EQ(b.stats().queueSkipped, 1u);
    ASSERT_TRUE(direct.run({"TYPE", "tessaly:queue"}, reply));
    EXPECT_NE(reply.text, "string");
}

// A process stopped until the others count it gone, then let go on: it finds its heartbeat
// expired and treats its players as the others did.
TEST_F(ClusterTest, AProcessThatFindsItsHeartbeatExpiredEndsItsSharedMatchesAndItsQueue) {
    auto& a = node("a");
    harness::ServerProcess other;
    ASSERT_TRUE(other.start({"--threads", "2", "--redis", redis.url(), "--node-id", "b"}))
        << "tessaly-server did not start or never reached Redis";
    const unsigned short otherPort = other.port();
    auto [alice, bob] = matched(a.port(), "alice", otherPort, "bob");    // refereed over there
    auto [carol, dave] = matched(otherPort, "carol", a.port(), "dave");  // refereed here
    auto frank = player(otherPort, "frank");
    queue(*frank, "frank");

    ASSERT_EQ(kill(other.process().pid(), SIGSTOP), 0);
    EXPECT_TRUE(alice->nextOf("opponent_left", 10s).has_value());
    EXPECT_TRUE(dave->nextOf("opponent_left", 10s).has_value());
    ASSERT_EQ(kill(other.process().pid(), SIGCONT), 0);

    EXPECT_TRUE(bob->nextOf("opponent_left", 5s).has_value());
    EXPECT_TRUE(carol->nextOf("opponent_left", 5s).has_value());
    EXPECT_EQ(frank->closeCode(5s), 1013);
    EXPECT_EQ(frank->closeReason(), "matchmaking unavailable");
    // It has taken its place in the cluster again.
    auto [erin, gina] = matched(otherPort, "erin", a.port(), "gina");
}

TEST_F(ClusterTest, AStoppingServerEndsItsMatchesWithOtherServersWithNoWinner) {
    auto& a = node("a");
    auto& b = node("b");
    auto [alice, bob] = matched(a.port(), "alice", b.port(), "bob");  // refereed on b
    auto [carol, dave] = matched(b.port(), "carol", a.port(), "dave");  // refereed on a
    nodes[1]->stop();
    for (auto* c : {bob.get(), carol.get()}) EXPECT_EQ(c->closeCode(), 1001);
    expectInterrupted(*alice, "alice");
    expectInterrupted(*dave, "dave");
    EXPECT_EQ(a.stats().matches, 0);
}

TEST_F(ClusterTest, ManyPlayersQueueingOnFourProcessesAtOnceArePairedExactlyOnce) {
    constexpr int kPlayers = 240;
    std::vector<server::Server*> servers;
    for (const char* name : {"a", "b", "c", "d"}) servers.push_back(&node(name));
    std::vector<std::unique_ptr<TestClient>> players;
    for (int i = 0; i < kPlayers; ++i) {
        players.push_back(player(*servers[static_cast<size_t>(i) % 4], "p" + std::to_string(i)));
    }
    for (int i = 0; i < kPlayers; ++i) {
        players[static_cast<size_t>(i)]->send(protocol::buildQuickMatch("tlwp" + std::to_string(i)));
    }
    std::map<std::string, std::set<std::string>> games;  // game id -> who heard of it
    for (int i = 0; i < kPlayers; ++i) {
        const std::string me = "tlwp" + std::to_string(i);
        const auto text = players[static_cast<size_t>(i)]->nextOf("game_connected", 10s);
        protocol::ServerMessage m;
        ASSERT_TRUE(text && protocol::parseServerMessage(*text, m)) << me;
        ASSERT_TRUE(m.game.p1.clientId == me || m.game.p2.clientId == me) << me;
        EXPECT_NE(m.game.p1.clientId, m.game.p2.clientId);
        auto& heard = games[m.game.gameId];
        heard.insert(me);
        heard.insert(m.game.p1.clientId == me ? "with " + m.game.p2.clientId
                                              : "with " + m.game.p1.clientId);
    }
    ASSERT_EQ(games.size(), static_cast<size_t>(kPlayers / 2));
    for (const auto& [id, heard] : games) {
        // Two players, each naming the other: nobody was in two matches.
        EXPECT_EQ(heard.size(), 4u) << id;
        for (const auto& who : heard) {
            if (who.rfind("with ", 0) == 0) {
                EXPECT_EQ(heard.count(who.substr(5)), 1u) << id;
            }
        }
    }
    for (auto* s : servers) EXPECT_EQ(s->stats().queued, 0);
}

}  // namespace
}  // namespace servertest
