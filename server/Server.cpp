// The server's listener and life cycle: the event loops and their threads, accepting
// connections, pairing players into match rooms, and the graceful shutdown.
#include "server/Server.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>

#include <boost/asio/post.hpp>

#include "online/protocol/ServerMessages.h"
#include "server/ClusterNode.h"
#include "server/HealthReport.h"
#include "server/Metrics.h"
#include "server/LocalLobby.h"
#include "server/MatchRoom.h"
#include "server/RedisLobby.h"
#include "server/ServerCore.h"
#include "server/ServerTimer.h"
#include "server/Session.h"
#include "server/TlsFront.h"

namespace server {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// Descriptors the server needs besides its connections: the listener, the event loops, the log.
constexpr rlim_t kSpareDescriptors = 64;

// The connection limit the process can keep when each connection costs that many descriptors:
// raises the soft limit on open files as far as needed (and allowed), and lowers the limit when
// that is not enough.
int connectionLimitFor(const ServerOptions& o, const ServerLog& log, rlim_t perConnection) {
    const rlim_t connections = rlim_t(o.maxConnections) + rlim_t(std::max(0, o.overflowConnections));
    const rlim_t wanted = connections * perConnection + kSpareDescriptors;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return o.maxConnections;
    if (files.rlim_cur < wanted) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    if (files.rlim_cur >= wanted) return o.maxConnections;
    const rlim_t fit = (files.rlim_cur > kSpareDescriptors ? files.rlim_cur - kSpareDescriptors : 0) /
                       perConnection;
    const rlim_t room = fit > rlim_t(o.overflowConnections) ? fit - rlim_t(o.overflowConnections) : 1;
    const int limit = static_cast<int>(std::min<rlim_t>(room, rlim_t(o.maxConnections)));
    log("the process may open only %llu files: at most %d connections",
        static_cast<unsigned long long>(files.rlim_cur), limit);
    return limit;
}

// The servers running in this process, whose timers advanceClock wakes.
std::mutex runningMutex;
std::vector<std::weak_ptr<ServerCore>> running;

// A loop computes how long it may sleep when a timer is set, so a waiting timer does not see
// the clock move on. A wait due at once, earlier than any other, makes the loop look at every
// timer again, and those now due fire.
void lookAtTimersAgain(net::io_context& loop) {
    net::post(loop, [&loop] {
        auto now = std::make_shared<ServerTimer>(loop, Clock::time_point{});
        now->async_wait([now](error_code) {});
    });
}

// A worker's loop. With a busy-poll time it looks for work without sleeping until that long has
// passed since it last found some, then sleeps until the next piece arrives.
void runLoop(net::io_context& loop, std::chrono::microseconds busyPoll) {
    if (busyPoll.count() <= 0) {
        loop.run();
        return;
    }
    using Clock = std::chrono::steady_clock;
    while (!loop.stopped()) {
        auto idleUntil = Clock::now() + busyPoll;
        while (!loop.stopped()) {
            if (loop.poll() > 0) idleUntil = Clock::now() + busyPoll;
            else if (Clock::now() >= idleUntil) break;
        }
        if (!loop.stopped()) loop.run_one();
    }
}

std::vector<std::unique_ptr<net::io_context>> makeLoops(const ServerOptions& o) {
    int count = o.threads > 0 ? o.threads : static_cast<int>(std::thread::hardware_concurrency());
    std::vector<std::unique_ptr<net::io_context>> loops;
    for (int i = 0; i < std::max(1, count); ++i) loops.push_back(std::make_unique<net::io_context>(1));
    return loops;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ServerCore

ServerCore::ServerCore(ServerOptions o)
    : options(std::move(o)),
      log(options.log),
      appKey(options.appKey),
      loops(makeLoops(options)),
      acceptor(mainLoop()),
      acceptRetry(acceptor.get_executor()),
      drainTimer(mainLoop()),
      signals(mainLoop()) {
    runId = std::random_device{}();
    if (options.nodeId.empty()) options.nodeId = defaultNodeId();
    if (options.redis) {
        cluster = std::make_unique<ClusterNode>(*this);
        lobby = std::make_unique<RedisLobby>(*cluster);
    } else {
        lobby = std::make_unique<LocalLobby>(
            counters, [this](std::shared_ptr<Peer> a, std::shared_ptr<Peer> b) {
                startMatch(std::move(a), std::move(b));
            });
    }
    invites = std::make_unique<Invites>(counters, [this](std::shared_ptr<Peer> a, std::shared_ptr<Peer> b) {
        startMatch(std::move(a), std::move(b), 1);
    });
    if (cluster) invites->setDirectory(cluster.get());
}

ServerCore::~ServerCore() {
    // Rooms the cluster hosts hold timers on the loops: free them while the loops exist.
    if (cluster) cluster->stop();
    lobby.reset();
    cluster.reset();
}

void ServerCore::doAccept() {
    acceptor.async_accept(pickLoop(), [self = shared_from_this()](error_code ec,
                                                                  tcp::socket socket) {
        if (self->stopping) return;
        if (ec) {
            // Out of descriptors, most likely: wait a moment instead of spinning.
            self->acceptRetry.expires_after(std::chrono::milliseconds(100));
            self->acceptRetry.async_wait([self](error_code e) {
                if (!e && !self->stopping) self->doAccept();
            });
            return;
        }
        error_code ignored;
        if (self->openConnections() >= self->connectionLimit + self->options.overflowConnections) {
            // Not even a refusal: the descriptor goes back at once.
            self->counters.countClose(CloseReason::Full);
            socket.close(ignored);
            self->doAccept();
            return;
        }
        socket.set_option(tcp::no_delay(true), ignored);
        if (self->options.socketSendBuffer > 0) {
            socket.set_option(net::socket_base::send_buffer_size(self->options.socketSendBuffer),
                              ignored);
        }
        const std::uint64_t id = self->nextSessionId.fetch_add(1);
        if (self->tls) startTlsSession(*self, std::move(socket), id);
        else startSession(*self, std::move(socket), id);
        self->doAccept();
    });
}

void ServerCore::remember(std::uint64_t id, const std::shared_ptr<Peer>& peer) {
    std::lock_guard<std::mutex> lock(registryMutex);
    registry.emplace(id, peer);
}

void ServerCore::forget(std::uint64_t id) {
    std::lock_guard<std::mutex> lock(registryMutex);
    registry.erase(id);
}

bool ServerCore::claimPlayerId(const std::string& playerId, std::uint64_t session) {
    std::lock_guard<std::mutex> lock(playerIdsMutex);
    return playerIds.emplace(playerId, session).second;
}

void ServerCore::takePlayerId(const std::string& playerId, std::uint64_t session) {
    std::lock_guard<std::mutex> lock(playerIdsMutex);
    playerIds[playerId] = session;
}

void ServerCore::releasePlayerId(const std::string& playerId, std::uint64_t session) {
    std::lock_guard<std::mutex> lock(playerIdsMutex);
    const auto it = playerIds.find(playerId);
    if (it != playerIds.end() && it->second == session) playerIds.erase(it);
}

void ServerCore::startMatch(std::shared_ptr<Peer> a, std::shared_ptr<Peer> b, int invited) {
    // The creator joins the opponent's event loop first, so that their relays stay on one thread.
    Peer& opponent = *b;
    a->moveNextTo(opponent, [self = shared_from_this(), a, b, invited]() mutable {
        self->openMatch(std::move(a), std::move(b), invited);
    });
}

void ServerCore::openMatch(std::shared_ptr<Peer> a, std::shared_ptr<Peer> b, int invited) {
    protocol::GameInfo game;
    game.gameId = nextGameId();
    game.invited = invited;
    game.p1 = a->player;
    game.p2 = b->player;
    auto room = std::make_shared<MatchRoom>(counters, log, loopOf(*b), game.gameId, a->player,
                                            b->player, options.turnTimes, options.resumeWindow);
    room->seat(0, a);
    room->seat(1, b);
    rememberResumable(room);
    counters.matches.fetch_add(1);
    log("match %s: #%llu %s vs #%llu %s", game.gameId.c_str(),
        static_cast<unsigned long long>(a->id), printable(a->player.clientId).c_str(),
        static_cast<unsigned long long>(b->id), printable(b->player.clientId).c_str());
    // The creator answers its announcement with the toss, which must never reach the opponent
    // ahead of the match it belongs to (or of its "game_created"): the creator hears of the
    // match only once the opponent's announcement is queued.
    b->joinRoomThen(room, 1, announcementFor(*room, game, 1),
                    [a, room, announcement = announcementFor(*room, game, 0)] {
                        a->joinRoom(room, 0, announcement);
                    });
}

Message ServerCore::announcementFor(const MatchRoom& room, const protocol::GameInfo& game, int seat) {
    return makeMessage(protocol::buildGameConnected(game, room.grant(seat)));
}

void ServerCore::rememberResumable(const std::shared_ptr<MatchRoom>& room) {
    if (!room->grant(0) && !room->grant(1)) return;
    {
        std::lock_guard<std::mutex> lock(resumableMutex);
        if (resumable.size() >= resumablePruneAt) {
            for (auto it = resumable.begin(); it != resumable.end();) {
                it = it->second.expired() ? resumable.erase(it) : std::next(it);
            }
            resumablePruneAt = std::max<std::size_t>(64, 2 * resumable.size());
        }
        resumable[room->gameId] = room;
    }
    // A player may come back to it through another process of the cluster.
    if (cluster) cluster->refereeing(room);
}

std::shared_ptr<MatchRoom> ServerCore::resumableMatch(const std::string& gameId) {
    std::lock_guard<std::mutex> lock(resumableMutex);
    auto it = resumable.find(gameId);
    return it == resumable.end() ? nullptr : it->second.lock();
}

std::string ServerCore::nextGameId() {
    char id[32];
    std::snprintf(id, sizeof id, "%08x-%llu", runId,
                  static_cast<unsigned long long>(gameCounter.fetch_add(1) + 1));
    return id;
}

void ServerCore::shutdown() {
    if (stopping.exchange(true)) return;
    log("shutting down");
    net::post(acceptor.get_executor(), [self = shared_from_this()] {
        error_code ec;
        self->acceptor.close(ec);
        self->acceptRetry.cancel();
        self->signals.cancel(ec);
    });
    std::vector<std::shared_ptr<Peer>> sessions;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        for (auto& [id, weak] : registry) {
            if (auto s = weak.lock()) sessions.push_back(std::move(s));
        }
    }
    for (auto& s : sessions) {
        s->closeWith(CloseCode::GoingAway, "server shutting down", CloseReason::Shutdown);
    }
    sessions.clear();
    // Queued sessions are held by the lobby; let them go so the drain can finish.
    lobby->clear();
    net::post(drainTimer.get_executor(), [self = shared_from_this()] {
        self->awaitDrained(Clock::now() + self->options.closeTimeout +
                           std::chrono::milliseconds(500));
    });
}

void ServerCore::fail(const std::string& why) {
    {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (failed.empty()) failed = why;
    }
    log("%s", why.c_str());
    shutdown();
}

std::string ServerCore::failure() const {
    std::lock_guard<std::mutex> lock(failureMutex);
    return failed;
}

void ServerCore::awaitDrained(Clock::time_point giveUp) {
    bool empty;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        empty = registry.empty();
    }
    if (empty || Clock::now() >= giveUp) {
        work.clear();
        for (auto& loop : loops) loop->stop();
        return;
    }
    drainTimer.expires_after(std::chrono::milliseconds(10));
    drainTimer.async_wait([self = shared_from_this(), giveUp](error_code) {
        self->awaitDrained(giveUp);
    });
}

std::string ServerCore::healthJson() const {
    HealthReport report(counters.snapshot());
    report.nodeId = options.nodeId;
    if (cluster) {
        report.mode = "cluster";
        report.redis = ClusterNode::stateName(cluster->redisState());
    }
    return report.json();
}

std::string ServerCore::metricsText() const {
    Metrics metrics(counters.snapshot());
    metrics.nodeId = options.nodeId;
    if (cluster) metrics.cluster = cluster->metrics();
    return metrics.text();
}

// ---------------------------------------------------------------------------------------------
// Server

Server::Server(ServerOptions options) : impl(std::make_shared<ServerCore>(std::move(options))) {}

Server::~Server() { stop(); }
bool Server::start(std::string& error) {
    auto& o = impl->options;
    if (!o.tlsCertFile.empty()) {
        impl->tls = makeTlsContext(o.tlsCertFile, o.tlsKeyFile, error);
        if (!impl->tls) return false;
    }
    error_code ec;
    const auto address = net::ip::make_address(o.bindAddress, ec);
    if (ec) {
        error = "cannot use the address " + o.bindAddress + ": " + ec.message();
        return false;
    }
    const tcp::endpoint endpoint(address, o.port);
    auto& acceptor = impl->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + o.bindAddress + " port " + std::to_string(o.port) + ": " +
                ec.message();
        return false;
    }
    impl->boundPort = acceptor.local_endpoint(ec).port();
    // A second live process under one name would share its inbox and overwrite its heartbeat.
    if (impl->cluster && !impl->cluster->claimName(error)) return false;
    impl->connectionLimit = connectionLimitFor(o, impl->log, impl->descriptorsPerConnection());
    if (o.handleSignals) {
        impl->signals.add(SIGINT);
        impl->signals.add(SIGTERM);
        impl->signals.async_wait([weak = std::weak_ptr<ServerCore>(impl)](error_code e, int) {
            if (e) return;
            if (auto self = weak.lock()) self->shutdown();
        });
    }
    for (auto& loop : impl->loops) impl->work.push_back(net::make_work_guard(*loop));
    impl->doAccept();
    if (impl->cluster) impl->cluster->start();
    const int count = static_cast<int>(impl->loops.size());
    impl->log("listening on %s port %u with %d thread%s%s", o.bindAddress.c_str(),
              static_cast<unsigned>(impl->boundPort), count, count == 1 ? "" : "s",
              o.appKeyIsDevelopmentDefault ? " (development application key)" : "");
    if (impl->tls) impl->log("serving wss:// with the certificate %s", o.tlsCertFile.c_str());
    for (int i = 0; i < count; ++i) {
        impl->threads.emplace_back([self = impl, i] {
            runLoop(*self->loops[static_cast<size_t>(i)], self->options.busyPoll);
        });
    }
    const std::lock_guard<std::mutex> lock(runningMutex);
    running.push_back(impl);
    return true;
}

unsigned short Server::port() const { return impl->boundPort; }

void Server::stop() {
    if (impl->threads.empty()) return;
    impl->shutdown();
    wait();
}

void Server::wait() {
    for (auto& t : impl->threads) {
        if (t.joinable()) t.join();
    }
    impl->threads.clear();
    {
        const std::lock_guard<std::mutex> lock(runningMutex);
        running.erase(std::remove_if(running.begin(), running.end(),
                                     [this](const auto& weak) { return weak.lock() == impl; }),
                      running.end());
    }
    // Departures during the shutdown have told the other servers; send that before stopping.
    if (impl->cluster) impl->cluster->stop();
    // Completions still queued hold sessions and the core itself; run them out so that
    // everything is freed (each sees the server stopped and starts nothing new).
    for (auto& loop : impl->loops) {
        loop->restart();
        loop->poll();
    }
}

ServerStats Server::stats() const { return impl->counters.snapshot(); }

bool Server::awaitStats(const std::function<bool(const ServerStats&)>& done,
                        std::chrono::milliseconds limit) const {
    return impl->counters.watch.await([&] { return done(impl->counters.snapshot()); }, limit);
}

void Server::advanceClock(std::chrono::milliseconds by) {
    const std::lock_guard<std::mutex> lock(runningMutex);
    ServerClock::advance(by);
    for (const auto& weak : running) {
        if (const auto core = weak.lock()) {
            for (auto& loop : core->loops) lookAtTimersAgain(*loop);
        }
    }
}

bool Server::awaitRedis(bool up, std::chrono::milliseconds timeout) const {
    return impl->cluster &&
           impl->cluster->waitFor(up ? ClusterNode::RedisState::Up : ClusterNode::RedisState::Down,
                                  timeout);
}

std::string Server::healthJson() const { return impl->healthJson(); }
std::string Server::metricsText() const { return impl->metricsText(); }

std::string Server::failure() const { return impl->failure(); }

}  // namespace server
