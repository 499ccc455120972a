// The event-loop link to a real redis-server: pipelined batches answered in order and whole, a
// reply later than the timeout or a Redis gone ending the link for every batch still waiting,
// and a closed link calling nobody back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "server/RedisConnection.h"
#include "server/harness/Processes.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;
using server::RedisLink;
using server::RedisReply;

class RedisLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(redis.start()) << "redis-server did not start (scripts/setup installs it)";
    }

    std::shared_ptr<RedisLink> connected(std::chrono::milliseconds timeout) {
        auto link = std::make_shared<RedisLink>(loop, timeout);
        int result = -1;
        link->connect(server::RedisAddress{"127.0.0.1", redis.port(), 0},
                      [&](bool ok) { result = ok; });
        runUntil([&] { return result >= 0; });
        EXPECT_EQ(result, 1) << link->error();
        return link;
    }

    // Runs the loop until done() holds, or nothing more happens for a long while.
    template <class Done>
    void runUntil(Done done) {
        while (!done() && loop.run_one_for(10s) > 0) {
        }
    }

    harness::RedisProcess redis;
    boost::asio::io_context loop;
};

TEST_F(RedisLinkTest, PipelinedBatchesAreAnsweredInOrderAndWhole) {
    auto link = connected(2s);
    // Larger than one read, so that a reply arrives in pieces.
    const std::string big(300 * 1024, 'x');
    std::vector<int> order;
    std::vector<RedisReply> first, second, third;
    const auto keep = [&](int which, std::vector<RedisReply>& into) {
        return [&order, &into, which](bool ok, std::vector<RedisReply>& replies) {
            EXPECT_TRUE(ok);
            order.push_back(which);
            into = std::move(replies);
        };
    };
    link->run({{"DEL", "list"}, {"RPUSH", "list", big, "b"}, {"SET", "text", "hello"}},
              keep(1, first));
    link->run({{"LRANGE", "list", "0", "-1"}, {"GET", "missing"}}, keep(2, second));
    link->run({{"GET", "text"}, {"INCRBY", "text", "1"}}, keep(3, third));
    runUntil([&] { return order.size() == 3; });

    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[1].type, RedisReply::Type::Integer);
    EXPECT_EQ(first[1].integer, 2);
    EXPECT_EQ(first[2].type, RedisReply::Type::Status);
    ASSERT_EQ(second.size(), 2u);
    ASSERT_EQ(second[0].type, RedisReply::Type::Array);
    ASSERT_EQ(second[0].elements.size(), 2u);
    EXPECT_EQ(second[0].elements[0].text, big);
    EXPECT_EQ(second[0].elements[1].text, "b");
    EXPECT_EQ(second[1].type, RedisReply::Type::Nil);
    ASSERT_EQ(third.size(), 2u);
    EXPECT_EQ(third[0].text, "hello");
    // A command Redis refuses is an answer, not a failure of the link.
    EXPECT_EQ(third[1].type, RedisReply::Type::Error);
    EXPECT_TRUE(link->connected());
}

TEST_F(RedisLinkTest, ALateReplyOrARedisGoneFailsEveryWaitingBatch) {
    // A wait longer than the link's timeout.
    auto slow = connected(200ms);
    int failed = 0;
    const auto expectFailure = [&](bool ok, std::vector<RedisReply>&) {
        EXPECT_FALSE(ok);
        ++failed;
    };
    slow->run({{"BLPOP", "empty", "5"}}, expectFailure);
    slow->run({{"PING"}}, expectFailure);
    runUntil([&] { return failed == 2; });
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(slow->error(), "read: timed out");
    EXPECT_FALSE(slow->connected());

    auto link = connected(10s);
    link->run({{"BLPOP", "empty", "5"}}, expectFailure);
    loop.poll();
    redis.stop();
    runUntil([&] { return failed == 3; });
    EXPECT_EQ(failed, 3);
    EXPECT_FALSE(link->connected());

    // Nothing is there to connect to now.
    auto refused = std::make_shared<RedisLink>(loop, 2s);
    int result = -1;
    refused->connect(server::RedisAddress{"127.0.0.1", redis.port(), 0},
                     [&](bool ok) { result = ok; });
    runUntil([&] { return result >= 0; });
    EXPECT_EQ(result, 0);
    EXPECT_NE(refused->error().find("connect"), std::string::npos);
}

TEST_F(RedisLinkTest, AClosedLinkCallsNobodyBack) {
    auto link = connected(2s);
    bool called = false;
    link->run({{"PING"}}, [&](bool, std::vector<RedisReply>&) { called = true; });
    link->close();
    link->run({{"PING"}}, [&](bool, std::vector<RedisReply>&) { called = true; });
    // Everything the link had started ends now; the loop runs until nothing is left.
    runUntil([] { return false; });
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace servertest
