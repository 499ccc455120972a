// Friends' codes across two servers sharing one real redis-server: a code handed out on one
// process is refused with its reason on the other, joined from there, and taken only once.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <sys/time.h>

#include <thread>

#include "ServerFixture.h"
#include "online/protocol/ClientMessages.h"
#include "online/protocol/Payloads.h"
#include "server/harness/Processes.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;
using protocol::JoinRefusal;
using protocol::ServerKind;

// Hears Redis write one key: a keyspace notification on a connection of its own, subscribed
// before the write can happen, so a test waits for the write itself instead of asking again.
class KeyWriteWatch {
public:
    // The expectation does not end the constructor, hence the separate return; ok then stays false
    // and awaitWrite fails at once instead of using a broken connection.
    KeyWriteWatch(int port, const std::string& key) : context(redisConnect("127.0.0.1", port)) {
        EXPECT_TRUE(context && !context->err) << "no connection to redis-server";
        if (!context || context->err) return;
        const timeval limit{10, 0};
        // Bounds each later read on this connection, so a write that never comes ends the wait
        // instead of hanging the test.
        redisSetTimeout(context, limit);
        // K turns on the per-key channels and $ the events of string commands such as SET. This
        // has to come before SUBSCRIBE, after which the connection accepts few other commands.
        ok = command("CONFIG SET notify-keyspace-events K$") &&
             command(("SUBSCRIBE __keyspace@0__:" + key).c_str());
    }
    ~KeyWriteWatch() {
        if (context) redisFree(context);
    }
    // The destructor frees the context, so a copy would free it a second time.
    KeyWriteWatch(const KeyWriteWatch&) = delete;
    KeyWriteWatch& operator=(const KeyWriteWatch&) = delete;

    // True once the key has been written since the watch began, false after ten seconds of silence.
    bool awaitWrite() {
        void* reply = nullptr;
        // The constructor has already read the answer to SUBSCRIBE, so the next reply is a
        // notification. One that arrived before this call is still waiting in the connection and
        // is returned at once.
        if (!ok || redisGetReply(context, &reply) != REDIS_OK) return false;
        freeReplyObject(reply);
        return true;
    }

private:
    // Sends one command and reads its answer; a lost connection (no reply) and an error reply both
    // count as failure.
    bool command(const char* text) {
        auto* reply = static_cast<redisReply*>(redisCommand(context, text));
        const bool answered = reply && reply->type != REDIS_REPLY_ERROR;
        if (reply) freeReplyObject(reply);
        return answered;
    }

    redisContext* context;
    bool ok = false;
};

class ClusterInviteTest : public ServerFixture {
protected:
    void SetUp() override { ASSERT_TRUE(redis.start()) << "redis-server did not start (scripts/setup installs it)"; }
    // Destroys the servers while the redis-server they are connected to is still held by the
    // fixture.
    void TearDown() override { nodes.clear(); }

    // Starts one more server on the shared Redis and waits until it is connected, so an invite
    // made right afterwards can reach the other servers. The reference stays good as nodes grows,
    // because the vector holds pointers to the servers.
    server::Server& node(const std::string& name) {
        options = testOptions();
        options.redis = server::RedisAddress{"127.0.0.1", redis.port(), 0};
        options.nodeId = name;
        nodes.push_back(std::make_unique<server::Server>(options));
        std::string error;
        EXPECT_TRUE(nodes.back()->start(error)) << error;
        EXPECT_TRUE(nodes.back()->awaitRedis(true, 5s)) << name << " never reached Redis";
        return *nodes.back();
    }
    std::unique_ptr<TestClient> player(server::Server& at, const std::string& user) {
        // The port is set before the client is made, so clients of one test can sit on different
        // servers.
        port = at.port();
        return registered(user);
    }
    static std::string invite(TestClient& c, const std::string& user) {
        c.send(protocol::buildInvite("tlw" + user));
        const auto m = read(c);
        EXPECT_EQ(m.kind, ServerKind::InviteCode) << m.res;
        return m.code;
    }
    // Takes the client's next message as the answer, so nothing else may be pending on it. A
    // failed ASSERT leaves this helper only; the calling test goes on.
    static void expectRefused(TestClient& c, const std::string& user, const std::string& code, JoinRefusal why,
                              const char* what) {
        c.send(protocol::buildJoin("tlw" + user, code));
        const auto m = read(c);
        ASSERT_EQ(m.kind, ServerKind::JoinRefused) << what << ": " << m.res;
        EXPECT_EQ(m.refusal, why) << what;
    }

    harness::RedisProcess redis;
    std::vector<std::unique_ptr<server::Server>> nodes;
};

TEST_F(ClusterInviteTest, AFriendOnAnotherProcessJoinsAfterTheRefusalsAndTheyPlay) {
    auto& one = node("one");
    auto& two = node("two");
    auto alice = player(one, "alice");
    auto bob = player(two, "bob");
    // The same user on a second process, so the refusal of one's own code has to go by the user
    // and not by the connection.
    auto aliceElsewhere = player(two, "alice");
    const std::string code = invite(*alice, "alice");
    std::string other = code;
    // Changes the first character to get a different code: a leading 4 becomes 5, and 9 wraps to 0
    // to remain a digit.
    other[0] = code[0] == '9' ? '0' : static_cast<char>(code[0] + 1);
    expectRefused(*bob, "bob", other, JoinRefusal::Unknown, "a code nobody holds");
    expectRefused(*aliceElsewhere, "alice", code, JoinRefusal::Own, "the player's own code on another process");

    // The same code still works here, so the two refusals above must not have used it up.
    bob->send(protocol::buildJoin("tlwbob", code));
    for (TestClient* c : {alice.get(), bob.get()}) {
        const auto m = read(*c);
        ASSERT_EQ(m.kind, ServerKind::GameConnected) << m.res;
        EXPECT_EQ(m.game.invited, 1);
        EXPECT_EQ(m.game.p1.user.uId, "alice");
    }
    protocol::Toss toss;
    toss.firstTurn = "alice";
    toss.color = 1;
    toss.cols = toss.rows = 3;
    // Bob receives this on the other process, so play has to pass between the two servers.
    alice->send(inGame("tlwalice", "tlwbob", protocol::buildToss(toss)));
    ASSERT_EQ(read(*bob).payload.kind, protocol::PayloadKind::Toss);
    playToTheEnd(*alice, *bob, GridSize{3, 3}, 0);
    auto carol = player(two, "carol");
    expectRefused(*carol, "carol", code, JoinRefusal::Gone, "a code taken already");
}

TEST_F(ClusterInviteTest, ACodeThatExpiresOrWhoseOwnerLeftIsRefusedElsewhereWithWhy) {
    auto& one = node("one");
    auto& two = node("two");
    auto alice = player(one, "alice");
    auto bob = player(two, "bob");
    const std::string code = invite(*alice, "alice");
    // Watching starts before the clock moves; a later start could miss the write and wait in vain.
    KeyWriteWatch expiry(redis.port(), "tessaly:invite-dead:" + code);
    pingRounds(5, {alice.get(), bob.get()});  // five minutes on the server clock
    EXPECT_EQ(read(*alice).kind, ServerKind::InviteExpired);
    // The owner's process turns the code's key dead after telling the owner; the friend asks
    // once that has reached Redis.
    ASSERT_TRUE(expiry.awaitWrite()) << "the expiry never reached Redis";
    expectRefused(*bob, "bob", code, JoinRefusal::Expired, "an expired code");
    const std::string second = invite(*alice, "alice");
    KeyWriteWatch departure(redis.port(), "tessaly:invite-dead:" + second);
    alice->close();
    // The departure may be written while carol registers; its notification then waits for
    // awaitWrite.
    auto carol = player(two, "carol");
    ASSERT_TRUE(departure.awaitWrite()) << "the owner's departure never reached Redis";
    expectRefused(*carol, "carol", second, JoinRefusal::Gone, "the code of an owner who left");
}

TEST_F(ClusterInviteTest, TwoFriendsOnTwoProcessesJoiningAtOnceArePairedOnce) {
    auto& one = node("one");
    auto& two = node("two");
    auto& three = node("three");
    auto alice = player(one, "alice");
    auto bob = player(two, "bob");
    auto carol = player(three, "carol");
    const std::string code = invite(*alice, "alice");
    // The thread is the sole user of carol's client until join returns, after which the test reads
    // from it.
    std::thread other([&] { carol->send(protocol::buildJoin("tlwcarol", code)); });
    bob->send(protocol::buildJoin("tlwbob", code));
    other.join();
    const auto b = read(*bob), c = read(*carol);
    // The comparisons add up as 0 or 1 each, so 1 means exactly one friend got the game, whichever
    // was faster.
    EXPECT_EQ((b.kind == ServerKind::GameConnected) + (c.kind == ServerKind::GameConnected), 1);
    const auto& loser = b.kind == ServerKind::GameConnected ? c : b;
    EXPECT_EQ(loser.kind, ServerKind::JoinRefused);
    EXPECT_EQ(loser.refusal, JoinRefusal::Gone);
    EXPECT_EQ(read(*alice).kind, ServerKind::GameConnected);
    // A second pairing would send alice another message, so silence after the first shows that the
    // code was taken once.
    EXPECT_TRUE(alice->quietFor(200ms));
}

}  // namespace
}  // namespace servertest
