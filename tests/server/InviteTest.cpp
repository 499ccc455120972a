// Friends' matches: a code handed out, joined by a friend, refused with its reason, guessed at;
// over real loopback sockets, and the code book itself under many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "ServerFixture.h"
#include "online/protocol/ClientMessages.h"
#include "online/protocol/Payloads.h"
#include "server/Invites.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;
using protocol::JoinRefusal;
using protocol::ServerKind;
using server::CloseReason;

class InviteFixture : public ServerFixture {
protected:
    // A registered player who asked for a code: its code.
    std::string invite(TestClient& c, const std::string& userId) {
        c.send(protocol::buildInvite("tlw" + userId));
        const auto m = read(c);
        EXPECT_EQ(m.kind, ServerKind::InviteCode) << m.res;
        EXPECT_TRUE(protocol::isInviteCode(m.code)) << m.code;
        EXPECT_EQ(m.ttlSeconds, 300);
        return m.code;
    }
    static void join(TestClient& c, const std::string& userId, const std::string& code) {
        c.send(protocol::buildJoin("tlw" + userId, code));
    }
    static void expectRefused(TestClient& c, JoinRefusal why, const std::string& what) {
        const auto m = read(c);
        ASSERT_EQ(m.kind, ServerKind::JoinRefused) << what << ": " << m.res;
        EXPECT_EQ(m.refusal, why) << what;
    }
    // Another six-digit code than this one.
    static std::string otherThan(const std::string& code) {
        std::string other = code;
        other[5] = code[5] == '9' ? '0' : static_cast<char>(code[5] + 1);
        return other;
    }
};

TEST_F(InviteFixture, AFriendJoinsWithTheCodeAndTheyPlayAMatchAndARematch) {
    auto alice = registered("alice");
    auto bob = registered("bob");
    const std::string code = invite(*alice, "alice");
    join(*bob, "bob", code);
    for (TestClient* c : {alice.get(), bob.get()}) {
        const auto m = read(*c);
        ASSERT_EQ(m.kind, ServerKind::GameConnected) << m.res;
        EXPECT_EQ(m.game.invited, 1);
        EXPECT_EQ(m.game.p1.user.uId, "alice");  // the code's owner creates the match
        EXPECT_EQ(m.game.p2.user.uId, "bob");
    }
    EXPECT_EQ(srv->stats().matches, 1);
    for (int match = 0; match < 2; ++match) {  // the first match, then the rematch
        protocol::Toss toss;
        toss.firstTurn = "alice";
        toss.color = 1;
        toss.cols = toss.rows = 3;
        alice->send(inGame("tlwalice", "tlwbob", protocol::buildToss(toss)));
        ASSERT_EQ(read(*bob).payload.kind, protocol::PayloadKind::Toss) << "match " << match;
        playToTheEnd(*alice, *bob, GridSize{3, 3}, 0);
        if (match == 0) {
            alice->send(inGame("tlwalice", "tlwbob", protocol::buildSimplePayload(protocol::PayloadKind::RematchInvite)));
            ASSERT_EQ(read(*bob).payload.kind, protocol::PayloadKind::RematchInvite);
            bob->send(inGame("tlwbob", "tlwalice", protocol::buildSimplePayload(protocol::PayloadKind::RematchAccept)));
            ASSERT_EQ(read(*alice).payload.kind, protocol::PayloadKind::RematchAccept);
        }
    }
    // The code paired them once: a third player cannot use it again.
    auto carol = registered("carol");
    join(*carol, "carol", code);
    expectRefused(*carol, JoinRefusal::Gone, "a code already taken");
}

TEST_F(InviteFixture, AJoinThatPairsNobodySaysWhy) {
    auto alice = registered("alice");
    auto bob = registered("bob");
    const std::string code = invite(*alice, "alice");

    join(*bob, "bob", otherThan(code));
    expectRefused(*bob, JoinRefusal::Unknown, "a code never given out");
    join(*bob, "bob", "12345");
    expectRefused(*bob, JoinRefusal::Unknown, "five digits");
    join(*alice, "alice", code);
    expectRefused(*alice, JoinRefusal::Own, "the player's own code");
    // The same player on a second line of this server may only take a match's seat back: its
    // join is not weighed at all (another process's line is refused "own", the cluster test's).
    auto aliceElsewhere = connect();
    ASSERT_EQ(aliceElsewhere->next(), std::optional<std::string>("{\"res\":\"connected\"}"));
    aliceElsewhere->send(registration("alice", options.appKey, protocol::kResumeVersion));
    ASSERT_EQ(aliceElsewhere->next(), std::optional<std::string>("{\"res\":\"auth_success\"}"));
    join(*aliceElsewhere, "alice", code);
    EXPECT_EQ(aliceElsewhere->closeCode(), 1008);
    EXPECT_EQ(aliceElsewhere->closeReason(), "player already connected");

    // The code outlives its owner's own try, and dies when its time is up: the owner hears so.
    pingRounds(5, {alice.get(), bob.get()});  // a ping interval a minute: five minutes on
    EXPECT_EQ(read(*alice).kind, ServerKind::InviteExpired);
    join(*bob, "bob", code);
    expectRefused(*bob, JoinRefusal::Expired, "a code past its time");

    // A new code for the owner; the owner leaves, and with it the code.
    const std::string second = invite(*alice, "alice");
    EXPECT_NE(second, code);
    alice->close();
    countOnceItIs(*srv, [](const server::ServerStats& s) { return s.registered; }, std::int64_t{1});  // bob
    auto carol = registered("carol");
    join(*carol, "carol", second);
    expectRefused(*carol, JoinRefusal::Gone, "the owner has left");
    EXPECT_EQ(srv->stats().matches, 0);
    EXPECT_EQ(srv->stats().joinFailures, 5u);
}

TEST_F(InviteFixture, FiveWrongCodesWithinAMinuteEndTheConnection) {
    auto alice = registered("alice");
    const std::string code = invite(*alice, "alice");
    auto mallory = registered("mallory");
    // Four misses, then a minute later the window has moved on: four more are still allowed.
    for (int i = 0; i < 4; ++i) {
        join(*mallory, "mallory", otherThan(code));
        expectRefused(*mallory, JoinRefusal::Unknown, "miss " + std::to_string(i));
    }
    advance(std::chrono::seconds(61));
    for (int i = 0; i < 4; ++i) {
        join(*mallory, "mallory", otherThan(code));
        expectRefused(*mallory, JoinRefusal::Unknown, "late miss " + std::to_string(i));
    }
    EXPECT_EQ(mallory->closeCode(100ms), -1);
    join(*mallory, "mallory", otherThan(code));
    expectRefused(*mallory, JoinRefusal::Unknown, "the fifth miss within a minute");
    EXPECT_EQ(mallory->closeCode(), 1008);
    EXPECT_EQ(mallory->closeReason(), "too many wrong codes");
    EXPECT_EQ(closedFor(*srv, CloseReason::Guessing), 1u);
    const std::string health = httpGet(port, "/healthz").body;
    EXPECT_NE(health.find("\"join_failures\":9"), std::string::npos) << health;
    EXPECT_NE(health.find("\"guessing\":1"), std::string::npos) << health;
    // The guesses did the code no harm.
    auto bob = registered("bob");
    join(*bob, "bob", code);
    EXPECT_EQ(read(*bob).kind, ServerKind::GameConnected);
}

TEST_F(InviteFixture, AWaitingCodeAndTheQuickMatchQueueExcludeEachOther) {
    auto alice = registered("alice");
    alice->send(protocol::buildQuickMatch("tlwalice"));
    EXPECT_EQ(alice->next(), std::optional<std::string>("{\"res\":\"game_created\"}"));
    const std::string code = invite(*alice, "alice");  // leaves the queue
    EXPECT_EQ(countOnceItIs(*srv, [](const server::ServerStats& s) { return s.queued; }, std::int64_t{0}), 0);
    auto dave = registered("dave");
    dave->send(protocol::buildQuickMatch("tlwdave"));
    EXPECT_EQ(dave->next(), std::optional<std::string>("{\"res\":\"game_created\"}"));
    EXPECT_TRUE(alice->quietFor(200ms));  // not paired with the queue
    // Asking for a quick match again gives the code up: dave is paired with alice, bob with nobody.
    alice->send(protocol::buildQuickMatch("tlwalice"));
    EXPECT_EQ(alice->nextOf("game_connected").has_value(), true);
    EXPECT_TRUE(dave->nextOf("game_connected").has_value());
    auto bob = registered("bob");
    join(*bob, "bob", code);
    expectRefused(*bob, JoinRefusal::Gone, "a code given up for the queue");
}

TEST_F(InviteFixture, TwoFriendsJoiningAtOnceArePairedOnceBetweenThem) {
    auto alice = registered("alice");
    auto bob = registered("bob");
    auto carol = registered("carol");
    const std::string code = invite(*alice, "alice");
    std::thread other([&] { join(*carol, "carol", code); });
    join(*bob, "bob", code);
    other.join();
    const auto b = read(*bob), c = read(*carol);
    EXPECT_EQ((b.kind == ServerKind::GameConnected) + (c.kind == ServerKind::GameConnected), 1);
    const auto& loser = b.kind == ServerKind::GameConnected ? c : b;
    EXPECT_EQ(loser.kind, ServerKind::JoinRefused);
    EXPECT_EQ(loser.refusal, JoinRefusal::Gone);
    EXPECT_EQ(read(*alice).kind, ServerKind::GameConnected);
    EXPECT_TRUE(alice->quietFor(200ms));  // one match, not two
}

// The code book itself, with players that only record what they hear.
class Listener : public server::Peer {
public:
    explicit Listener(std::uint64_t id) : Peer(id) { player.user.uId = "player" + std::to_string(id); }
    void send(server::Message) override {}
    void closeWith(server::CloseCode, std::string, CloseReason) override {}
    void joinRoom(std::shared_ptr<server::Room>, int, server::Message) override {}
    void inviteOpened(const std::string& c, server::Clock::time_point, int) override { code = c; }
    void joinRefused(const std::string&, JoinRefusal why) override { refusal = why; refused = true; }
    std::string code;
    JoinRefusal refusal = JoinRefusal::Unknown;
    bool refused = false;
};

TEST(InviteBook, AThousandInvitesAtOnceGetAThousandCodes) {
    server::ServerCounters counters;
    server::Invites book(counters, [](auto, auto) {});
    std::vector<std::shared_ptr<Listener>> players;
    for (int i = 0; i < 1000; ++i) players.push_back(std::make_shared<Listener>(i + 1));
    std::vector<std::thread> threads;
    std::atomic<int> next{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i; (i = next.fetch_add(1)) < 1000;) book.open(players[i], server::Clock::now());
        });
    }
    for (auto& t : threads) t.join();
    std::set<std::string> codes;
    for (const auto& p : players) {
        EXPECT_TRUE(protocol::isInviteCode(p->code)) << p->code;
        codes.insert(p->code);
    }
    EXPECT_EQ(codes.size(), 1000u);
    EXPECT_EQ(book.alive(), 1000u);
}

TEST(InviteBook, OfTwoFriendsJoiningTheSameCodeAtOnceExactlyOneIsPaired) {
    for (int round = 0; round < 300; ++round) {
        server::ServerCounters counters;
        std::atomic<int> pairs{0};
        server::Invites book(counters, [&](auto, auto) { pairs.fetch_add(1); });
        auto owner = std::make_shared<Listener>(1);
        auto first = std::make_shared<Listener>(2), second = std::make_shared<Listener>(3);
        book.open(owner, server::Clock::now());
        std::atomic<bool> go{false};
        auto joinWhenTold = [&](const std::shared_ptr<Listener>& who) {
            while (!go.load()) {
            }
            book.join(owner->code, who, server::Clock::now());
        };
        std::thread a(joinWhenTold, first), b(joinWhenTold, second);
        go = true;
        a.join();
        b.join();
        ASSERT_EQ(pairs.load(), 1) << "round " << round;
        ASSERT_NE(first->refused, second->refused) << "round " << round;
        EXPECT_EQ((first->refused ? first : second)->refusal, JoinRefusal::Gone);
        EXPECT_EQ(counters.joinFailures.load(), 1u);
    }
}

}  // namespace
}  // namespace servertest
