#pragma once
// The real server on a free loopback port, and helpers that bring clients to the point a test
// starts from (registered, queued, paired, tossed). The server's time limits are far longer
// than any test takes: a test that needs one to pass moves the server clock on (advance)
// instead of waiting for it.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "TestClient.h"
#include "board/core/BoardGeometry.h"
#include "online/protocol/ClientMessages.h"
#include "online/protocol/ServerMessages.h"
#include "server/Server.h"

namespace servertest {

// A count of the server's, read once it is `want` (or, should it never be, after ten seconds):
// a client may see a message or a close before the server has counted it. The counts of
// messages (relayed, dropped, ignored) are not awaited this way: they are in by the time the
// client hears of the message.
template <class Read, class Count>
Count countOnceItIs(const server::Server& s, Read read, Count want) {
    Count n{};
    s.awaitStats([&](const server::ServerStats& stats) { return (n = read(stats)) == want; },
                 std::chrono::seconds(10));
    return n;
}

// The count of connections closed for a reason, once it is `want`.
std::uint64_t closedFor(const server::Server& s, server::CloseReason why, std::uint64_t want = 1);

class ServerFixture : public ::testing::Test {
protected:
    static server::ServerOptions testOptions();

    void SetUp() override { startServer(testOptions()); }
    void TearDown() override {
        if (srv) srv->stop();
    }
    void startServer(const server::ServerOptions& options);

    std::unique_ptr<TestClient> connect(ClientOptions options = {});
    static std::string registration(const std::string& userId, const std::string& key,
                                    int mpVer = protocol::kBaseProtocolVersion);
    // Moves the server clock on by that much; what falls due happens at once.
    static void advance(std::chrono::milliseconds by) { server::Server::advanceClock(by); }
    // Moves the clock on one ping interval at a time, and after each waits until each of the
    // pinged clients has had one ping more.
    void pingRounds(int rounds, std::initializer_list<TestClient*> pinged);

    // Connected, registered (as a client of that protocol version), "auth_success" read.
    std::unique_ptr<TestClient> registered(const std::string& userId, ClientOptions options = {},
                                           int mpVer = protocol::kBaseProtocolVersion);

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
    // Plays every edge of a size board, always the lowest undrawn one, with the mover the board
    // core says; each move must reach the other player as sent. p1 is "tlwalice", p2 "tlwbob".
    // With edges drawn before, the match goes on from them.
    static void playToTheEnd(TestClient& p1, TestClient& p2, GridSize size, int firstSeat,
                             const std::vector<int>& drawnBefore = {});

protected:
    std::unique_ptr<server::Server> srv;
    server::ServerOptions options;
    unsigned short port = 0;
};

}  // namespace servertest
