// Coming back to a match through another server of the cluster: real tessaly-server programs
// over a real redis-server. The seat moves to the process the player comes back through (both
// seats of one match may end up there), a wrong token is refused there, and a player whose own
// process is killed keeps its seat with the referee and comes back on a surviving one; where
// the referee died, the opponent is told as before.
#include <gtest/gtest.h>

#include <signal.h>

#include "ServerFixture.h"
#include "online/protocol/ClientMessages.h"
#include "online/protocol/Payloads.h"
#include "server/harness/Processes.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;
using protocol::ServerKind;

class ClusterResumeTest : public ServerFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(redis.start()) << "redis-server did not start (scripts/setup installs it)";
        options = testOptions();
    }

    unsigned short program(harness::ServerProcess& p, const std::string& name) {
        EXPECT_TRUE(p.start({"--quiet", "--threads", "2", "--redis", redis.url(), "--node-id", name}))
            << "tessaly-server " << name << " did not start or never reached Redis";
        return p.port();
    }

    // Registered as a client that can resume.
    std::unique_ptr<TestClient> comesIn(unsigned short at, const std::string& userId) {
        port = at;
        return registered(userId, {}, protocol::kResumeVersion);
    }

    struct Match {
        std::unique_ptr<TestClient> alice, bob;  // alice creates and moves first
        std::string gameId, aliceToken, bobToken;
    };

    // Alice queues first, so bob's process pairs them and referees the match; tossed on 3x3.
    Match started(unsigned short aliceAt, unsigned short bobAt) {
        Match m;
        m.alice = comesIn(aliceAt, "alice");
        m.bob = comesIn(bobAt, "bob");
        m.alice->send(protocol::buildQuickMatch("tlwalice"));
        EXPECT_TRUE(m.alice->nextOf("game_created").has_value());
        m.bob->send(protocol::buildQuickMatch("tlwbob"));
        protocol::ServerMessage a, b;
        const auto ta = m.alice->nextOf("game_connected", 5s);
        const auto tb = m.bob->nextOf("game_connected", 5s);
        EXPECT_TRUE(ta && tb && protocol::parseServerMessage(*ta, a) &&
                    protocol::parseServerMessage(*tb, b));
        EXPECT_TRUE(a.resumable && b.resumable);
        EXPECT_EQ(a.game.gameId, b.game.gameId);
        m.gameId = a.game.gameId;
        m.aliceToken = a.resume.token;
        m.bobToken = b.resume.token;
        EXPECT_NE(m.aliceToken, m.bobToken);
        protocol::Toss toss;
        toss.firstTurn = "alice";
        toss.color = 2;
        toss.cols = 3;
        toss.rows = 3;
        m.alice->send(inGame("tlwalice", "tlwbob", protocol::buildToss(toss)));
        EXPECT_EQ(read(*m.bob).payload.kind, protocol::PayloadKind::Toss);
        return m;
    }

    // A new line of that player at that port asks to come back: what it hears first.
    std::unique_ptr<TestClient> back(unsigned short at, const std::string& user, const Match& m,
                                     const std::string& token, protocol::ServerMessage& heard) {
        auto c = comesIn(at, user);
        c->send(protocol::buildResume("tlw" + user, m.gameId, token));
        heard = read(*c);
        return c;
    }

    // Within the time a killed process takes to be missed (its heartbeat's life).
    static void expectAway(TestClient& opponent) {
        const auto text = opponent.nextOf("opponent_away", 10s);
        protocol::ServerMessage m;
        ASSERT_TRUE(text && protocol::parseServerMessage(*text, m));
        EXPECT_GT(m.awaySeconds, 0);
    }

    harness::RedisProcess redis;
};

// Both players on a; each drops in turn and comes back through b, so that the match refereed by
// a has both its seats on b; then alice's line through b drops and she comes back on a. Wrong
// tokens through b cost alice nothing.
TEST_F(ClusterResumeTest, APlayerWhoDropsComesBackThroughAnotherProcessAndTheMatchFinishes) {
    harness::ServerProcess a, b;
    const unsigned short atA = program(a, "a"), atB = program(b, "b");
    auto m = started(atA, atA);
    m.alice->send(drawn("tlwalice", "tlwbob", 0));
    EXPECT_EQ(read(*m.bob).payload.idx, 0);
    m.alice->drop();
    expectAway(*m.bob);
    m.bob->send(drawn("tlwbob", "tlwalice", 1));

    struct Refusal {
        const char* what;
        std::string user, token, reason;
    };
    const Refusal refusals[] = {
        {"a wrong token", "alice", std::string(32, '0'), "resume refused: wrong resume token"},
        {"the opponent's token", "alice", m.bobToken, "resume refused: wrong resume token"},
        {"another player", "carol", m.aliceToken, "resume refused: not a player of this match"},
    };
    for (const auto& r : refusals) {
        auto c = comesIn(atB, r.user);
        c->send(protocol::buildResume("tlw" + r.user, m.gameId, r.token));
        EXPECT_EQ(c->closeCode(5s), 1008) << r.what;
        EXPECT_EQ(c->closeReason(), r.reason) << r.what;
    }
    auto nowhere = comesIn(atB, "alice");
    nowhere->send(protocol::buildResume("tlwalice", "nowhere-1", m.aliceToken));
    EXPECT_EQ(nowhere->closeCode(5s), 1008);
    EXPECT_EQ(nowhere->closeReason(), "resume refused: no such match");

    protocol::ServerMessage heard;
    auto alice = back(atB, "alice", m, m.aliceToken, heard);
    ASSERT_EQ(heard.kind, ServerKind::Resumed) << heard.res;
    EXPECT_EQ(heard.match.gameId, m.gameId);
    EXPECT_EQ(heard.match.edges, (std::vector<int>{0, 1}));
    EXPECT_EQ(heard.match.turn, "alice");
    EXPECT_EQ(read(*m.bob).kind, ServerKind::OpponentBack);
    alice->send(drawn("tlwalice", "tlwbob", 2));
    EXPECT_EQ(read(*m.bob).payload.idx, 2);

    // Bob drops during his own turn and comes back through b as well.
    m.bob->drop();
    expectAway(*alice);
    auto bob = back(atB, "bob", m, m.bobToken, heard);
    ASSERT_EQ(heard.kind, ServerKind::Resumed) << heard.res;
    EXPECT_EQ(heard.match.edges, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(heard.match.turn, "bob");
    EXPECT_EQ(read(*alice).kind, ServerKind::OpponentBack);
    bob->send(drawn("tlwbob", "tlwalice", 3));
    EXPECT_EQ(read(*alice).payload.idx, 3);

    // Alice's line through b drops in her turn: the referee keeps her seat, and she comes back
    // to it on a itself.
    alice->drop();
    expectAway(*bob);
    auto home = back(atA, "alice", m, m.aliceToken, heard);
    ASSERT_EQ(heard.kind, ServerKind::Resumed) << heard.res;
    EXPECT_EQ(heard.match.edges, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(heard.match.turn, "alice");
    EXPECT_EQ(read(*bob).kind, ServerKind::OpponentBack);
    playToTheEnd(*home, *bob, GridSize{3, 3}, 0, {0, 1, 2, 3});
}

// Alice sits on b, bob on a, which referees their match; carol on a and dave on b play a match
// refereed by b. b is killed: alice keeps her seat and comes back through a, carol is told her
// opponent left, since her referee died.
TEST_F(ClusterResumeTest, APlayerOfAKilledProcessComesBackOnASurvivingOneWhereItsRefereeLives) {
    harness::ServerProcess a, b;
    const unsigned short atA = program(a, "a"), atB = program(b, "b");
    auto m = started(atB, atA);
    auto carol = comesIn(atA, "carol");
    auto dave = comesIn(atB, "dave");
    carol->send(protocol::buildQuickMatch("tlwcarol"));
    EXPECT_TRUE(carol->nextOf("game_created").has_value());
    dave->send(protocol::buildQuickMatch("tlwdave"));
    EXPECT_TRUE(carol->nextOf("game_connected", 5s).has_value());
    m.alice->send(drawn("tlwalice", "tlwbob", 0));
    EXPECT_EQ(read(*m.bob).payload.idx, 0);

    b.process().stop(SIGKILL);
    expectAway(*m.bob);
    EXPECT_TRUE(carol->nextOf("opponent_left", 10s).has_value());
    protocol::ServerMessage heard;
    auto alice = back(atA, "alice", m, m.aliceToken, heard);
    ASSERT_EQ(heard.kind, ServerKind::Resumed) << heard.res;
    EXPECT_EQ(heard.match.edges, (std::vector<int>{0}));
    EXPECT_EQ(heard.match.turn, "bob");
    EXPECT_EQ(read(*m.bob).kind, ServerKind::OpponentBack);
    playToTheEnd(*alice, *m.bob, GridSize{3, 3}, 0, {0});
}

}  // namespace
}  // namespace servertest
