#pragma once
// What every part of a running server shares: its options, log, counters, key check and lobby,
// the event loops, the listener and the registry of open connections. Server.cpp runs it;
// sessions (Session.cpp) and match rooms reach the rest of the server through it.
//
// Threads and locks
// =================
//
// Loops. Each worker thread runs one event loop (an io_context of concurrency 1). A connection
// (a Session, and the TLS link in front of it on a wss:// port) lives on one loop at a time and
// all its handlers run there, so its own state needs no lock and no strand. Other threads reach
// a connection only through the Peer calls (Peer.h), which post to its loop and are applied there
// in the order they were made from one thread. Accepted sockets go to the loops in turn.
//
// Moving. When the lobby pairs two players, the creator's connection moves to the opponent's
// loop before the match opens (Peer::moveNextTo), so that their relays never cross threads. A
// connection moves only while it is registered and waits for its seat, when nobody but the lobby
// and a stopping server speaks to it. The move runs on the loop it leaves: the socket's
// descriptor is handed to a socket of the new loop (LoopMove.h), its timer is remade there, and
// its home loop is switched. What the old socket and timer had pending comes back cancelled on
// the old loop and is let go; a Peer call that reaches the old loop afterwards is posted on to
// the new one. On a wss:// port connections do not move: the TLS link in front of a session
// (TlsFront.h) stays on the loop it was accepted on, and the session with it, so the two
// players of a match may sit on two loops and their relays cross threads as described next.
//
// Write batching. A connection does not write when it is given a message: it appends the frame
// to its queue and asks its loop's TurnFlusher (TurnFlusher.h) to flush it, which runs once at
// the end of the loop's turn, after the reads that were ready with it, so one write carries
// whatever the turn gave the connection. While a session handles a request, a thread-local
// pointer (TurnFlusher::running) names its loop's flusher: relays for connections of other
// loops gather there and are handed to each such loop in one post at the end of the turn.
// Other Peer calls to another loop first hand over what was gathered for it, so they keep their
// order behind earlier relays. A cluster reads its inbox on the first loop, whose turn gathers
// what a read from Redis relays the same way; and what a turn sends to other processes is
// written to Redis once, at the end of the turn (TurnFlusher::whenDone), by the first loop.
//
// Reads. A connection waiting for its seat or idle waits for its socket to be readable and then
// reads into its thread's buffer; a player in a match reads into a buffer of its own as it
// waits (Session::waitToRead), which spares the reactor's re-registration of the socket per read.
//
// Match rooms. A MatchRoom's mutex guards its referee, turn timer and over flag. A relay runs
// under it, on the sender's loop: the room passes the move on to the other seat while it holds
// the lock. So nothing that runs under a room's lock may call back into a room (relay, leave,
// isOver): Peer calls under it only queue or post (a session that finds its reader too slow
// drops it at the end of the turn, not there and then). The turn timer runs on the loop the two
// players share (the opponent's, which the creator joined); with the other player on another
// process, on the loop of the player here.
//
// Lock order. Two locks are held at once only in this order, never the other way:
//   1. a MatchRoom's mutex;
//   2. ClusterNode's roomsMutex (a hosted match that ends forgets itself) or its outMutex
//      (what the room tells a player on another process goes to the outbox).
// ClusterNode's lobbyMutex and stateMutex, the LocalLobby's mutex, the friends' code book's
// (Invites) and this core's registryMutex and resumableMutex are only ever held alone: code
// under them posts to loops, but locks nothing and never calls into a room. Below all of them
// sits the counters' CounterWatch mutex, a leaf any code may take briefly (every gauge change).
// A cluster's command thread (ClusterNode.h) is a thread like any other here, and its inbox is
// read on the first loop: both reach connections through the Peer calls and rooms through relay
// and leave, holding none of the cluster's locks while they do.
//
// Lifetimes. Every connection holds the core (shared), so the core, its loops, counters and
// registry outlive every connection; the registryMutex is declared before the loops for the
// same reason, so that a handler freed with its loop finds the registry still there.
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
#include "server/Invites.h"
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
class MatchRoom;

struct ServerCore : std::enable_shared_from_this<ServerCore> {
    explicit ServerCore(ServerOptions o);
    ~ServerCore();

    std::string healthJson() const;
    std::string metricsText() const;

    void doAccept();
    void shutdown();
    // Stops the server for a reason it cannot serve on with: logged, and the program then exits
    // with the message and a failure status.
    void fail(const std::string& why);
    std::string failure() const;
    void awaitDrained(Clock::time_point giveUp);

    // The lobby has paired two players: open their room and announce the match to both.
    // invited is 1 for two friends paired by a code ("invited" of the announcement).
    void startMatch(std::shared_ptr<Peer> creator, std::shared_ptr<Peer> opponent, int invited = 0);
    void openMatch(std::shared_ptr<Peer> creator, std::shared_ptr<Peer> opponent, int invited = 0);
    std::string nextGameId();
    // The "game_connected" of the player in that seat: with its resume token where it has one.
    static Message announcementFor(const MatchRoom& room, const protocol::GameInfo& game, int seat);

    // The matches refereed here that a player may come back to, by game id. The rooms are held
    // by their players (and a room with a player away by its wait), so an entry goes stale
    // with its room.
    void rememberResumable(const std::shared_ptr<MatchRoom>& room);
    std::shared_ptr<MatchRoom> resumableMatch(const std::string& gameId);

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
    std::unique_ptr<Invites> invites;  // friends' codes
    // Set when the port serves wss:// (see TlsFront.h).
    std::shared_ptr<boost::asio::ssl::context> tls;

    // The registry of open connections (see remember): declared before the loops, so that it
    // outlives every connection a loop still holds.
    std::mutex registryMutex;
    std::unordered_map<std::uint64_t, std::weak_ptr<Peer>> registry;
    std::atomic<std::uint64_t> nextSessionId{1};

    std::mutex resumableMutex;
    std::unordered_map<std::string, std::weak_ptr<MatchRoom>> resumable;
    std::size_t resumablePruneAt = 64;

    // One event loop per worker thread (see the rules above).
    std::vector<std::unique_ptr<boost::asio::io_context>> loops;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::atomic<unsigned> nextLoop{0};
    boost::asio::io_context& mainLoop() { return *loops.front(); }
    boost::asio::io_context& pickLoop() { return *loops[nextLoop.fetch_add(1) % loops.size()]; }
    // Where a match of this player runs its turn timer: the player's own loop.
    boost::asio::io_context& loopOf(Peer& player) {
        auto* loop = player.loop();
        return loop ? *loop : pickLoop();
    }
    boost::asio::ip::tcp::acceptor acceptor;
    boost::asio::steady_timer acceptRetry;
    boost::asio::steady_timer drainTimer;
    boost::asio::signal_set signals;
    std::vector<std::thread> threads;
    std::atomic<bool> stopping{false};
    mutable std::mutex failureMutex;
    std::string failed;  // why fail() stopped the server
    unsigned short boundPort = 0;
    // options.maxConnections, or fewer when the process may not open enough files (start()).
    int connectionLimit = 0;
    // What one connection costs in open files: its socket, and behind TLS the local pair that
    // carries its plain bytes to the session (TlsFront.h).
    int descriptorsPerConnection() const { return tls ? 3 : 1; }
    // Accepted connections still open, upgraded or not (behind TLS, from the accept until
    // the link's last descriptor closes).
    std::int64_t openConnections() const { return counters.connections.load() + counters.pending.load(); }

    // The player ids of registered connections. A second live registration of an id is
    // refused rather than the first closed: the live line keeps its match and its place in the
    // queue, a copied or hostile client cannot push a playing player off with their id, and a
    // line that died quietly frees its id within the pong timeout. So a player is never in the
    // queue twice and never paired with themself. playerIdsMutex is taken alone, around the
    // map only. (One process: in cluster mode each node keeps its own.)
    bool claimPlayerId(const std::string& playerId, std::uint64_t session);
    void releasePlayerId(const std::string& playerId, std::uint64_t session);
    // A line that resumed the player's match with its token holds the id from now on.
    void takePlayerId(const std::string& playerId, std::uint64_t session);
    std::mutex playerIdsMutex;
    std::unordered_map<std::string, std::uint64_t> playerIds;

    std::atomic<std::uint64_t> gameCounter{0};
    std::uint32_t runId = 0;
};

}  // namespace server
