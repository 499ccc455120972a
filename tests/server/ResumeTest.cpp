// A player whose line drops mid-match comes back to it: the seat kept for its time away (in all,
// per match), the opponent told, the turn clock standing still, the match handed back as the
// referee knows it; and every way of asking that must be refused. Time moves on the server
// clock only.
#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "online/protocol/ClientMessages.h"
#include "online/protocol/Payloads.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;
using protocol::ServerKind;

class ResumeTest : public ServerFixture {
protected:
    // Registered as a client that can resume.
    std::unique_ptr<TestClient> comesIn(const std::string& userId) {
        return registered(userId, {}, protocol::kResumeVersion);
    }

    struct Match {
        std::unique_ptr<TestClient> alice, bob;  // alice creates and moves first
        std::string gameId, aliceToken, bobToken;
    };

    // Both resume-capable unless told otherwise; tossed on a 3x3 board.
    Match started(bool bobResumes = true, const std::string& first = "alice", const std::string& second = "bob") {
        Match m;
        m.alice = comesIn(first);
        m.bob = bobResumes ? comesIn(second) : registered(second);
        m.alice->send(protocol::buildQuickMatch("tlw" + first));
        EXPECT_EQ(m.alice->next(), std::optional<std::string>("{\"res\":\"game_created\"}"));
        m.bob->send(protocol::buildQuickMatch("tlw" + second));
        EXPECT_EQ(m.bob->next(), std::optional<std::string>("{\"res\":\"game_created\"}"));
        const auto a = read(*m.alice);
        const auto b = read(*m.bob);
        EXPECT_EQ(a.kind, ServerKind::GameConnected);
        EXPECT_TRUE(a.resumable);
        EXPECT_EQ(b.resumable, bobResumes);
        EXPECT_EQ(a.resume.seconds, options.resumeWindow / 1s);
        m.gameId = a.game.gameId;
        m.aliceToken = a.resume.token;
        m.bobToken = b.resume.token;
        protocol::Toss toss;
        toss.firstTurn = first;
        toss.color = 2;
        toss.cols = 3;
        toss.rows = 3;
        m.alice->send(inGame("tlw" + first, "tlw" + second, protocol::buildToss(toss)));
        EXPECT_EQ(read(*m.bob).payload.kind, protocol::PayloadKind::Toss);
        return m;
    }

    static std::string resume(const std::string& user, const std::string& gameId, const std::string& token) {
        return protocol::buildResume("tlw" + user, gameId, token);
    }

    void away(TestClient& opponent, int seconds) {
        const auto m = read(opponent);
        EXPECT_EQ(m.kind, ServerKind::OpponentAway) << m.res;
        EXPECT_EQ(m.awaySeconds, seconds);
    }
};

TEST_F(ResumeTest, TokensAreLongRandomAndEachPlayersOwn) {
    auto m = started();
    EXPECT_EQ(m.aliceToken.size(), 32u);
    EXPECT_EQ(m.aliceToken.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(m.aliceToken, m.bobToken);
    // One player id has one live line: the next match is another pair's.
    auto n = started(true, "carol", "dave");
    EXPECT_NE(n.aliceToken, m.aliceToken);
    EXPECT_NE(n.bobToken, m.bobToken);
}

// Alice draws edge 0 and drops during bob's turn; bob moves while she is away. Back, she hears
// both edges in order, and the match goes on to its end.
TEST_F(ResumeTest, ALineThatDropsComesBackToTheMatchAsTheRefereeKnowsIt) {
    auto m = started();
    m.alice->send(drawn("tlwalice", "tlwbob", 0));
    EXPECT_EQ(read(*m.bob).payload.idx, 0);
    m.alice->drop();
    away(*m.bob, 30);
    advance(3s);
    m.bob->send(drawn("tlwbob", "tlwalice", 1));
    EXPECT_TRUE(m.bob->quietFor(100ms));

    auto back = comesIn("alice");
    back->send(resume("alice", m.gameId, m.aliceToken));
    const auto r = read(*back);
    ASSERT_EQ(r.kind, ServerKind::Resumed) << r.res;
    EXPECT_EQ(r.match.gameId, m.gameId);
    EXPECT_EQ(r.match.phase, "playing");
    EXPECT_EQ(r.match.edges, (std::vector<int>{0, 1}));
    EXPECT_EQ(r.match.turn, "alice");
    EXPECT_EQ(r.match.scores[0], 0);
    EXPECT_EQ(r.match.scores[1], 0);
    EXPECT_EQ(r.match.awaySeconds, 27);
    ASSERT_TRUE(r.match.hasToss);
    EXPECT_EQ(r.match.toss.cols, 3);
    EXPECT_EQ(read(*m.bob).kind, ServerKind::OpponentBack);

    // The rest of the match, move by move, each passed on as sent.
    playToTheEnd(*back, *m.bob, GridSize{3, 3}, 0, {0, 1});
}

TEST_F(ResumeTest, TheTimeAwayIsForTheWholeMatchAndRunningOutEndsItAsADeparture) {
    auto m = started();
    m.alice->drop();
    away(*m.bob, 30);
    advance(20s);
    auto back = comesIn("alice");
    back->send(resume("alice", m.gameId, m.aliceToken));
    EXPECT_EQ(read(*back).match.awaySeconds, 10);
    EXPECT_EQ(read(*m.bob).kind, ServerKind::OpponentBack);
    back->drop();
    away(*m.bob, 10);
    advance(10s);
    EXPECT_EQ(read(*m.bob).kind, ServerKind::OpponentLeft);
    EXPECT_EQ(countOnceItIs(*srv, [](const server::ServerStats& s) { return s.matches; }, std::int64_t{0}), 0);

    auto late = comesIn("alice");
    late->send(resume("alice", m.gameId, m.aliceToken));
    EXPECT_EQ(late->closeCode(), 1008);
    EXPECT_EQ(late->closeReason(), "resume refused: the match is over");
}

// The mover's clock: the turn is 60 s plus 10 s of grace and 10 s for the first move in these
// tests' options. Away for longer than all of it, alice has not run out of time.
TEST_F(ResumeTest, TheTurnClockStandsStillWhileTheMoverIsAway) {
    auto o = testOptions();
    o.resumeWindow = 200s;
    startServer(o);
    auto m = started();
    advance(30s);
    m.alice->drop();
    read(*m.bob);  // away
    advance(120s);
    EXPECT_TRUE(m.bob->quietFor(100ms)) << "nobody timed out";
    auto back = comesIn("alice");
    back->send(resume("alice", m.gameId, m.aliceToken));
    const auto r = read(*back);
    ASSERT_EQ(r.kind, ServerKind::Resumed);
    EXPECT_EQ(r.match.turn, "alice");
    // 60 s + 10 s for the first move, 30 s of it gone before the drop.
    EXPECT_NEAR(r.match.clockMs, 40000, 1000);
    EXPECT_EQ(r.match.awaySeconds, 80);
    read(*m.bob);  // back
    // The clock runs again from where it stood: 40 s and the grace more.
    advance(45s);
    EXPECT_TRUE(m.bob->quietFor(100ms));
    advance(10s);
    EXPECT_EQ(back->closeCode(), 1008);
    EXPECT_EQ(read(*m.bob).kind, ServerKind::OpponentLeft);
}

TEST_F(ResumeTest, AskingWithoutTheRightToComeBackIsRefusedWithAClearClose) {
    auto m = started();
    m.alice->drop();
    away(*m.bob, 30);
    struct Case {
        const char* what;
        std::string user, gameId, token, reason;
    };
    const Case cases[] = {
        {"a wrong token", "alice", m.gameId, std::string(32, '0'), "resume refused: wrong resume token"},
        {"the opponent's token", "alice", m.gameId, m.bobToken, "resume refused: wrong resume token"},
        {"an empty token", "alice", m.gameId, "", "resume refused: wrong resume token"},
        {"another player's match", "carol", m.gameId, m.aliceToken, "resume refused: not a player of this match"},
        {"no such match", "alice", "nowhere-1", m.aliceToken, "resume refused: no such match"},
    };
    std::uint64_t refused = 0;
    for (const Case& c : cases) {
        auto client = comesIn(c.user);
        client->send(resume(c.user, c.gameId, c.token));
        EXPECT_EQ(client->closeCode(), 1008) << c.what;
        EXPECT_EQ(client->closeReason(), c.reason) << c.what;
        EXPECT_EQ(server::closeReasonName(server::CloseReason::ResumeRefused), std::string("resume_refused"));
        EXPECT_EQ(closedFor(*srv, server::CloseReason::ResumeRefused, ++refused), refused) << c.what;
    }
    // None of them cost alice her seat.
    auto back = comesIn("alice");
    back->send(resume("alice", m.gameId, m.aliceToken));
    EXPECT_EQ(read(*back).kind, ServerKind::Resumed);
}

TEST_F(ResumeTest, AQuitIsAQuitAndAClientThatClosesHasLeft) {
    auto m = started();
    m.alice->send(inGame("tlwalice", "tlwbob", protocol::buildSimplePayload(protocol::PayloadKind::OpponentQuit)));
    EXPECT_EQ(read(*m.bob).payload.kind, protocol::PayloadKind::OpponentQuit);
    m.alice->drop();
    EXPECT_EQ(read(*m.bob).kind, ServerKind::OpponentLeft);

    auto n = started(true, "carol", "dave");
    n.alice->close();
    EXPECT_EQ(read(*n.bob).kind, ServerKind::OpponentLeft);
    auto back = comesIn("carol");
    back->send(resume("carol", n.gameId, n.aliceToken));
    EXPECT_EQ(back->closeCode(), 1008);
}

// Against a client from before resuming, the player that can resume still may; the other
// loses at once as always, and hears nothing it does not know.
TEST_F(ResumeTest, OnlyAPlayerWhoseClientCanResumeKeepsItsSeat) {
    auto m = started(false);
    EXPECT_TRUE(m.bobToken.empty());
    m.alice->drop();
    EXPECT_TRUE(m.bob->quietFor(100ms)) << "no news bob's client would not know";
    auto back = comesIn("alice");
    back->send(resume("alice", m.gameId, m.aliceToken));
    EXPECT_EQ(read(*back).kind, ServerKind::Resumed);
    EXPECT_TRUE(m.bob->quietFor(100ms));
    m.bob->drop();
    EXPECT_EQ(read(*back).kind, ServerKind::OpponentLeft);
}

// The old line has not noticed it is dead when the new one comes back: the new one takes the
// seat and the old one is let go without ending the match.
TEST_F(ResumeTest, ALineThatComesBackBeforeTheOldOneIsNoticedTakesItsSeat) {
    auto m = started();
    auto back = comesIn("alice");
    back->send(resume("alice", m.gameId, m.aliceToken));
    EXPECT_EQ(read(*back).kind, ServerKind::Resumed);
    EXPECT_EQ(m.alice->closeCode(), 1008);
    EXPECT_EQ(m.alice->closeReason(), "the match went on on another line");
    back->send(drawn("tlwalice", "tlwbob", 0));
    EXPECT_EQ(read(*m.bob).payload.idx, 0);
}

}  // namespace
}  // namespace servertest
