#pragma once
// The matchmaking and relay server of online matches: it greets each WebSocket client, checks its
// registration, pairs quick-match requests first come first served, referees and relays the
// in-game payloads between the two players of a match, pings everyone and tells a player at once
// when the opponent is gone. It also answers GET /healthz (JSON) and GET /metrics (Prometheus text) on the same port with
// its counters.
// The networking lives in Session.cpp and Server.cpp; this header stays free of it.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "server/ServerOptions.h"
#include "server/ServerStats.h"

namespace server {

struct ServerCore;  // the running server, in ServerCore.h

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
    // Blocks until the server has stopped (by stop() or, with handleSignals, SIGINT/SIGTERM,
    // or because it could not serve on: see failure()).
    void wait();
    // Why the server stopped by itself, or empty (in cluster mode: its node id was taken by
    // another live process).
    std::string failure() const;

    ServerStats stats() const;
    // Waits until the counters satisfy `done`, or the limit has passed (false). The counts of
    // connections, players and matches and of closes wake it as they change; the counts of
    // messages are only looked at then.
    bool awaitStats(const std::function<bool(const ServerStats&)>& done,
                    std::chrono::milliseconds limit) const;
    // Moves the clock of every server in this process on (see ServerClock.h), and has each act
    // at once on what that makes due: tests drive pings, time limits and turn clocks with it
    // instead of waiting for them.
    static void advanceClock(std::chrono::milliseconds by);
    std::string healthJson() const;  // what GET /healthz answers
    std::string metricsText() const;  // what GET /metrics answers
    // In cluster mode, waits until Redis is reachable (or not); false on timeout or alone.
    bool awaitRedis(bool up, std::chrono::milliseconds timeout) const;

private:
    std::shared_ptr<ServerCore> impl;
};

}  // namespace server
