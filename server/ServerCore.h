#pragma once
// What every part of a running server shares: its options, log, counters, key check and lobby,
// the event loops, the listener and the registry of open connections. Server.cpp runs it;
// sessions (Session.cpp) and match rooms reach the rest of the server through it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/AppKeyCheck.h"
#include "server/Lobby.h"
#include "server/MatchReferee.h"
#include "server/RegistrationGuard.h"
#include "server/ServerLog.h"
#include "server/ServerOptions.h"
#include "server/ServerStats.h"

namespace boost::asio::ssl {
class context;
}

namespace server {

class ClusterNode;

struct ServerCore : std::enable_shared_from_this<ServerCore> {
    explicit ServerCore(ServerOptions o);
    ~ServerCore();

    std::string healthJson() const;

    void doAccept();
    void shutdown();
    void awaitDrained(Clock::time_point giveUp);

    // The lobby has paired two players: open their room and announce the match to both.
    void startMatch(std::shared_ptr<Peer> creator, std::shared_ptr<Peer> opponent);
    void openMatch(std::shared_ptr<Peer> creator, std::shared_ptr<Peer> opponent);
    std::string nextGameId();

    // The registry of open connections, which shutdown closes.
    void remember(std::uint64_t id, const std::shared_ptr<Peer>& peer);
    void forget(std::uint64_t id);

    ServerOptions options;
    ServerLog log;
    RegistrationGuard registrationGuard{log};
    ServerCounters counters;
    AppKeyCheck appKey;
    std::unique_ptr<ClusterNode> cluster;  // in cluster mode only
    std::unique_ptr<Lobby> lobby;
    // Set when the port serves wss:// (see TlsFront.h).
    std::shared_ptr<boost::asio::ssl::context> tls;

    // One event loop per worker thread; a session lives on one loop all its life, so its
    // handlers never run concurrently and need no strand. Sessions reach each other by posting.
    std::vector<std::unique_ptr<boost::asio::io_context>> loops;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::atomic<unsigned> nextLoop{0};
    boost::asio::io_context& mainLoop() { return *loops.front(); }
    boost::asio::io_context& pickLoop() { return *loops[nextLoop.fetch_add(1) % loops.size()]; }
    boost::asio::ip::tcp::acceptor acceptor;
    boost::asio::steady_timer acceptRetry;
    boost::asio::steady_timer drainTimer;
    boost::asio::signal_set signals;
    std::vector<std::thread> threads;
    std::atomic<bool> stopping{false};
    unsigned short boundPort = 0;
    // options.maxConnections, or fewer when the process may not open enough files (start()).
    int connectionLimit = 0;
    // Accepted connections still open, upgraded or not.
    std::int64_t openConnections() const { return counters.connections.load() + counters.pending.load(); }

    // The player ids of registered connections. A second live registration of an id is
    // refused rather than the first closed: the live line keeps its match and its place in the
    // queue, a copied or hostile client cannot push a playing player off with their id, and a
    // line that died quietly frees its id within the pong timeout. So a player is never in the
    // queue twice and never paired with themself. playerIdsMutex is taken alone, around the
    // map only. (One process: in cluster mode each node keeps its own.)
    bool claimPlayerId(const std::string& playerId, std::uint64_t session);
    void releasePlayerId(const std::string& playerId, std::uint64_t session);
    std::mutex playerIdsMutex;
    std::unordered_map<std::string, std::uint64_t> playerIds;

    std::mutex registryMutex;
    std::unordered_map<std::uint64_t, std::weak_ptr<Peer>> registry;
    std::atomic<std::uint64_t> nextSessionId{1};

    std::atomic<std::uint64_t> gameCounter{0};
    std::uint32_t runId = 0;
};

}  // namespace server
