#pragma once
// The matchmaking and relay server of online matches: it greets each WebSocket client, checks its
// registration, pairs quick-match requests first come first served, referees and relays the
// in-game payloads between the two players of a match, pings everyone and tells a player at once
// when the opponent is gone. It also answers GET /healthz on the same port with its counters.
// The networking lives in Server.cpp; this header stays free of it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "server/ServerOptions.h"

namespace server {

struct ServerCore;  // the networking, in Server.cpp

// Why the server ended a connection; each has a counter.
enum class CloseReason {
    BadRegistration,      // wrong key or a malformed registration (1008)
    RegistrationTimeout,  // no registration in time (1008)
    HandshakeTimeout,     // no complete HTTP or WebSocket handshake in time
    TooBig,               // a message over the size limit (1009)
    BadUtf8,              // a text frame that is not UTF-8 (1007)
    Flood,                // over the message rate (1008)
    SlowReader,           // does not read what it is sent
    Full,                 // over the connection limit (1013)
    PingTimeout,          // answered no ping in time
    Cheat,                // an illegal move or toss (1008)
    TurnTimeout,          // sat on its turn past the clock (1008)
    Shutdown,             // the server is stopping (1001)
    PeerClosed,           // the client closed or the line dropped
    Count,
};

const char* closeReasonName(CloseReason reason);

struct ServerStats {
    std::int64_t connections = 0;  // open WebSocket connections
    std::int64_t registered = 0;
    std::int64_t queued = 0;       // waiting for an opponent
    std::int64_t matches = 0;      // rooms with both players still there
    std::uint64_t relayed = 0;     // in-game payloads passed on
    std::uint64_t dropped = 0;     // in-game payloads not passed on (wrong addressee, no match...)
    std::uint64_t ignored = 0;     // texts that are not a request at all
    std::array<std::uint64_t, static_cast<size_t>(CloseReason::Count)> closed{};
};

class Server {
public:
    explicit Server(ServerOptions options);
    ~Server();  // stops the server if it still runs
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds, listens and starts the worker threads. On failure returns false with a message.
    bool start(std::string& error);
    unsigned short port() const;  // the bound port (useful with port 0)

    // Graceful shutdown: stop accepting, close every connection with 1001, then end the
    // threads. Safe from any thread but a worker; returns once everything has stopped.
    void stop();
    // Blocks until the server has stopped (by stop() or, with handleSignals, SIGINT/SIGTERM).
    void wait();

    ServerStats stats() const;
    std::string healthJson() const;  // what GET /healthz answers

private:
    std::shared_ptr<ServerCore> impl;
};

}  // namespace server
