#pragma once
// The real server on a free loopback port with every timing shortened, and helpers that bring
// clients to the point a test starts from (registered, queued, paired, tossed).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "TestClient.h"
#include "online/protocol/ServerMessages.h"
#include "server/Server.h"

namespace servertest {

// A count of the server's, read once it is `want` or a second has passed: a client may see a
// message or a close before the server has counted it.
template <class Read, class Count>
Count countOnceItIs(Read read, Count want) {
    Count n = read();
    for (int i = 0; i < 200 && n != want; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        n = read();
    }
    return n;
}

// The count of connections closed for a reason, once it is `want` or a second has passed.
std::uint64_t closedFor(const server::Server& s, server::CloseReason why, std::uint64_t want = 1);

class ServerFixture : public ::testing::Test {
protected:
    static server::ServerOptions fastOptions();

    void SetUp() override { startServer(fastOptions()); }
    void TearDown() override {
        if (srv) srv->stop();
    }
    void startServer(const server::ServerOptions& options);

    std::unique_ptr<TestClient> connect(ClientOptions options = {});
    static std::string registration(const std::string& userId, const std::string& key);
    // Connected, registered, "auth_success" read.
    std::unique_ptr<TestClient> registered(const std::string& userId, ClientOptions options = {});

    struct Pair {
        std::unique_ptr<TestClient> p1;  // the creator
        std::unique_ptr<TestClient> p2;
    };
    // Two registered clients that asked for a quick match, in this order, and were paired.
    Pair matched(const std::string& first = "alice", const std::string& second = "bob");
    // matched(), then the creator's toss on a board of cols x rows, relayed to p2.
    Pair tossed(int cols = 3, int rows = 3, bool creatorFirst = true);

public:
    static std::string inGame(const std::string& from, const std::string& to,
                              const std::string& payload);
    static std::string drawn(const std::string& from, const std::string& to, int idx);
    // Reads the next non-ping message of a client as a server message.
    static protocol::ServerMessage read(TestClient& client);

protected:
    std::unique_ptr<server::Server> srv;
    server::ServerOptions options;
    unsigned short port = 0;
};

}  // namespace servertest
