#include "server/ClusterNode.h"

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <vector>

#include "online/protocol/Payloads.h"
#include "server/ClusterWire.h"
#include "server/MatchRoom.h"
#include "server/RedisConnection.h"
#include "server/ServerCore.h"

namespace server {

namespace {

constexpr const char* kQueueKey = "tessaly:queue";
constexpr const char* kAlivePrefix = "tessaly:alive:";
constexpr const char* kInboxPrefix = "tessaly:inbox:";
constexpr std::chrono::milliseconds kRedisTimeout{2000};  // longer than the inbox's wait
constexpr int kInboxBatch = 64;

// Takes the oldest waiting player whose process is alive (its heartbeat names the run that
// queued it) or, with none, queues the newcomer. One script, so it runs atomically.
constexpr const char* kPairScript = R"lua(
local function field(text, from)
  local colon = string.find(text, ':', from, true)
  local length = tonumber(string.sub(text, from, colon - 1))
  return string.sub(text, colon + 1, colon + length), colon + length + 1
end
while true do
  local head = redis.call('LPOP', KEYS[1])
  if not head then
    redis.call('RPUSH', KEYS[1], ARGV[1])
    return false
  end
  local node, next = field(head, 1)
  local run = field(head, next)
  if redis.call('GET', ARGV[2] .. node) == run then return head end
end
)lua";

std::string newRun() {
    std::random_device device;
    char text[24];
    std::snprintf(text, sizeof text, "%08x%08x", device(), device());
    return text;
}

const Message& gameCreated() {
    static const Message created =
        makeMessage(protocol::buildServerMessage(protocol::ServerKind::GameCreated));
    return created;
}

const Message& opponentLeft() {
    static const Message left =
        makeMessage(protocol::buildServerMessage(protocol::ServerKind::OpponentLeft));
    return left;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// A player on another process, seated in a match refereed here: what the room tells it goes to
// that process's inbox.
class RemotePeer : public Peer {
public:
    RemotePeer(ClusterNode& node, std::string nodeName, std::string run, std::string gameId,
               std::uint64_t session, protocol::PlayerInfo info)
        : Peer(session),
          nodeName(std::move(nodeName)),
          run(std::move(run)),
          gameId(std::move(gameId)),
          node(node) {
        player = std::move(info);
    }

    void send(Message message) override {
        std::string frame;
        wire::put(frame, "S");
        wire::put(frame, gameId);
        wire::put(frame, *message);
        node.sendTo(nodeName, frame);
    }

    void closeWith(CloseCode code, std::string reason, CloseReason why) override {
        std::string frame;
        wire::put(frame, "C");
        wire::put(frame, gameId);
        wire::put(frame, static_cast<long long>(code));
        wire::put(frame, reason);
        wire::put(frame, static_cast<long long>(why));
        node.sendTo(nodeName, frame);
    }

    // Its own process seats it, on the pairing message.
    void joinRoom(std::shared_ptr<Room>, int, Message) override {}

    void matchEnded() override {
        std::string frame;
        wire::put(frame, "E");
        wire::put(frame, gameId);
        node.sendTo(nodeName, frame);
        node.forgetHosted(gameId);
    }

    const std::string nodeName, run, gameId;

private:
    ClusterNode& node;
};

// The match of a player here whose referee runs on another process: what the player sends goes
// to that process's inbox.
class RemoteRoom : public Room {
public:
    RemoteRoom(ClusterNode& node, std::string gameId, std::string nodeName, std::string run,
               int seat, std::weak_ptr<Peer> player)
        : gameId(std::move(gameId)),
          nodeName(std::move(nodeName)),
          run(std::move(run)),
          seat(seat),
          player(std::move(player)),
          node(node) {}

    ~RemoteRoom() override { node.forgetRemote(gameId, this); }

    const char* relay(int from, const protocol::Request& request, Clock::time_point) override {
        if (over) {
            node.core.counters.dropped.fetch_add(1);
            return nullptr;
        }
        std::string frame;
        wire::put(frame, "I");
        wire::put(frame, gameId);
        wire::put(frame, from);
        wire::put(frame, request.to);
        wire::put(frame, request.payloadJson);
        node.sendTo(nodeName, frame);
        return nullptr;
    }

    void leave(int from, const char* why) override {
        if (over.exchange(true)) return;
        std::string frame;
        wire::put(frame, "L");
        wire::put(frame, gameId);
        wire::put(frame, from);
        wire::put(frame, why);
        node.sendTo(nodeName, frame);
    }

    bool isOver() override { return over; }

    // The referee says the match is over, or its process is gone (then the player hears it).
    void end(bool tellPlayer) {
        if (over.exchange(true) || !tellPlayer) return;
        if (auto p = player.lock()) p->send(opponentLeft());
    }

    const std::string gameId, nodeName, run;
    const int seat;
    const std::weak_ptr<Peer> player;

private:
    ClusterNode& node;
    std::atomic<bool> over{false};
};

// ---------------------------------------------------------------------------------------------
// ClusterNode

ClusterNode::ClusterNode(ServerCore& core)
    : core(core),
      nodeName(core.options.nodeId),
      run(newRun()),
      inboxKey(kInboxPrefix + nodeName),
      aliveKey(kAlivePrefix + nodeName) {}

ClusterNode::~ClusterNode() { stop(); }

const char* ClusterNode::stateName(RedisState s) {
    switch (s) {
    case RedisState::Connecting:
        return "connecting";
    case RedisState::Up:
        return "up";
    case RedisState::Down:
        return "down";
    }
    return "";
}

bool ClusterNode::waitFor(RedisState wanted, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(stateMutex);
    return stateChanged.wait_for(lock, timeout, [&] { return state == wanted; });
}

void ClusterNode::start() {
    // A write to a Redis that has gone (or to the inbox socket stop() shuts) must fail with an
    // error on these threads, not end the process with SIGPIPE.
    sigset_t pipe, before;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
    commandThread = std::thread([this] { commandLoop(); });
    inboxThread = std::thread([this] { inboxLoop(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void ClusterNode::stop() {
    {
        std::lock_guard<std::mutex> lock(outMutex);
        stopping = true;
    }
    wake.notify_all();
    if (commandThread.joinable()) commandThread.join();
    inboxStopping = true;
    {
        std::lock_guard<std::mutex> lock(inboxSocketMutex);
        if (inboxSocket >= 0) ::shutdown(inboxSocket, SHUT_RDWR);
    }
    if (inboxThread.joinable()) inboxThread.join();
}

// ---------------------------------------------------------------------------------------------
// The lobby

bool ClusterNode::enqueue(const std::shared_ptr<Peer>& player) {
    if (state != RedisState::Up) {
        player->closeWith(CloseCode::TryAgainLater, "matchmaking unavailable",
                          CloseReason::NoMatchmaking);
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(lobbyMutex);
        if (player->queued || player->seating) return false;
        player->queued = true;
        queued[player->id] =
            Queued{player, wire::encodeEntry(nodeName, run, player->id, player->player), {}, false};
        core.counters.queued.fetch_add(1);
    }
    const std::uint64_t id = player->id;
    push([this, id](RedisConnection& redis) { pair(redis, id); });
    return true;
}

void ClusterNode::dequeue(Peer& player) {
    std::string entry;
    {
        std::lock_guard<std::mutex> lock(lobbyMutex);
        if (!player.queued) return;
        player.queued = false;
        core.counters.queued.fetch_sub(1);
        auto it = queued.find(player.id);
        if (it == queued.end()) return;
        entry = std::move(it->second.entry);
        queued.erase(it);
    }
    push([entry = std::move(entry)](RedisConnection& redis) {
        RedisReply reply;
        redis.run({"LREM", kQueueKey, "1", entry}, reply);
    });
}

void ClusterNode::clearQueue() {
    std::vector<std::string> entries;
    {
        std::lock_guard<std::mutex> lock(lobbyMutex);
        for (auto& [id, q] : queued) {
            q.peer->queued = false;
            entries.push_back(std::move(q.entry));
        }
        core.counters.queued.fetch_sub(static_cast<std::int64_t>(queued.size()));
        queued.clear();
    }
    if (entries.empty()) return;
    push([entries = std::move(entries)](RedisConnection& redis) {
        std::vector<std::vector<std::string>> commands;
        for (const auto& e : entries) commands.push_back({"LREM", kQueueKey, "1", e});
        std::vector<RedisReply> replies;
        redis.run(commands, replies);
    });
}

// On the command thread: pairs a player queued here with the oldest one waiting anywhere. The
// player hears "game_created" once it stands in the shared queue or its match is settled, never
// while a match offered to a player elsewhere may still fall through.
void ClusterNode::pair(RedisConnection& redis, std::uint64_t sessionId) {
    auto tell = [](Queued& q) {
        if (!q.told) q.peer->send(gameCreated());
        q.told = true;
    };
    for (;;) {
        std::string entry;
        {
            std::lock_guard<std::mutex> lock(lobbyMutex);
            auto it = queued.find(sessionId);
            if (it == queued.end()) return;  // left before its turn came
            entry = it->second.entry;
        }
        RedisReply reply;
        if (!redis.run({"EVAL", kPairScript, "1", kQueueKey, entry, kAlivePrefix}, reply)) return;
        if (reply.type == RedisReply::Type::Error) {
            std::fprintf(stderr, "tessaly-server: the pairing script failed: %s\n",
                         reply.text.c_str());
            return;
        }
        if (reply.type != RedisReply::Type::String) {  // waiting in the shared queue now
            std::lock_guard<std::mutex> lock(lobbyMutex);
            auto it = queued.find(sessionId);
            if (it != queued.end()) tell(it->second);
            return;
        }
        const std::string headText = std::move(reply.text);
        wire::Entry head;
        if (!wire::decodeEntry(headText, head)) continue;
        const bool local = head.node == nodeName && head.run == run;
        std::shared_ptr<Peer> creator, joiner;
        {
            std::lock_guard<std::mutex> lock(lobbyMutex);
            auto j = queued.find(sessionId);
            if (j != queued.end()) joiner = j->second.peer;
            if (local) {
                auto c = queued.find(head.session);
                if (c != queued.end()) creator = c->second.peer;
            }
            if (joiner && creator) {
                tell(j->second);
                for (Peer* p : {joiner.get(), creator.get()}) {
                    p->queued = false;
                    p->seating = true;
                    queued.erase(p->id);
                    core.counters.queued.fetch_sub(1);
                }
            }
        }
        if (!joiner) {
            // The newcomer left meanwhile: the one taken from the queue goes back to its head.
            if (!local || creator) redis.run({"LPUSH", kQueueKey, headText}, reply);
            return;
        }
        if (local && !creator) continue;  // it left here and its entry was not yet removed
        if (local) {
            core.startMatch(std::move(creator), std::move(joiner));
        } else {
            offerRemoteMatch(head.node, head.run, head.session, head.player, joiner);
        }
        return;
    }
}

// Builds the match of a player here with one waiting on another process, and asks that process
// to seat its player. The match starts on its answer.
void ClusterNode::offerRemoteMatch(std::string_view creatorNode, std::string_view creatorRun,
                                   std::uint64_t session, const protocol::PlayerInfo& creator,
                                   const std::shared_ptr<Peer>& joiner) {
    protocol::GameInfo game;
    game.gameId = core.nextGameId();
    game.p1 = creator;
    game.p2 = joiner->player;
    auto room = std::make_shared<MatchRoom>(core.counters, core.log, core.pickLoop(), game.gameId,
                                            creator, joiner->player, core.options.turnTimes);
    auto far = std::make_shared<RemotePeer>(*this, std::string(creatorNode),
                                            std::string(creatorRun), game.gameId, session, creator);
    room->seat(0, far);
    Claim claim{room, far, joiner->id, protocol::buildGameConnected(game)};
    std::string frame;
    wire::put(frame, "P");
    wire::put(frame, game.gameId);
    wire::put(frame, static_cast<long long>(session));
    wire::put(frame, 0);
    wire::put(frame, nodeName);
    wire::put(frame, run);
    wire::put(frame, claim.announcement);
    {
        std::lock_guard<std::mutex> lock(lobbyMutex);
        auto j = queued.find(joiner->id);
        if (j != queued.end()) j->second.claim = game.gameId;
    }
    {
        std::lock_guard<std::mutex> lock(roomsMutex);
        claims[game.gameId] = std::move(claim);
    }
    sendTo(far->nodeName, frame);
}

// On the inbox thread: the other process has seated its player (accepted) or found it gone.
void ClusterNode::offerAnswered(const std::string& gameId, bool accepted,
                                const std::string& from) {
    Claim claim;
    {
        std::lock_guard<std::mutex> lock(roomsMutex);
        auto it = claims.find(gameId);
        if (it != claims.end()) {
            claim = std::move(it->second);
            claims.erase(it);
            if (accepted) hosted[gameId] = Hosted{claim.room, claim.remote, 0};
        }
    }
    if (!claim.room) {
        // Given up already (that process seemed gone): its player is told the match is over.
        if (accepted) {
            std::string frame;
            wire::put(frame, "S");
            wire::put(frame, gameId);
            wire::put(frame, *opponentLeft());
            wire::put(frame, "E");
            wire::put(frame, gameId);
            sendTo(from, frame);
        }
        return;
    }
    std::shared_ptr<Peer> joiner;
    {
        std::lock_guard<std::mutex> lock(lobbyMutex);
        auto j = queued.find(claim.joiner);
        if (j != queued.end() && j->second.claim == gameId) {
            if (!accepted) {
                j->second.claim.clear();
            } else {
                if (!j->second.told) j->second.peer->send(gameCreated());
                joiner = std::move(j->second.peer);
                joiner->queued = false;
                joiner->seating = true;
                queued.erase(j);
                core.counters.queued.fetch_sub(1);
            }
        }
    }
    if (!accepted) {
        repair(claim.joiner);
        return;
    }
    core.counters.matches.fetch_add(1);
    core.log("match %s: %s on %s vs #%llu", gameId.c_str(),
             printable(claim.remote->player.clientId).c_str(),
             printable(claim.remote->nodeName).c_str(),
             static_cast<unsigned long long>(claim.joiner));
    if (!joiner) {
        // The newcomer left after it was paired: the other player hears it at once.
        claim.room->leave(1, "left before the match began");
        return;
    }
    claim.room->seat(1, joiner);
    joiner->joinRoom(claim.room, 1, makeMessage(std::move(claim.announcement)));
}

// The match offered to this player fell through: it looks for another, still first in line.
void ClusterNode::repair(std::uint64_t sessionId) {
    push([this, sessionId](RedisConnection& redis) { pair(redis, sessionId); });
}

// On the inbox thread: a process that hosts a match offers it to one of our queued players.
void ClusterNode::onPaired(std::string_view gameId, std::uint64_t session, int seat,
                           std::string_view refereeNode, std::string_view refereeRun,
                           std::string_view announcement) {
    std::shared_ptr<Peer> player;
    {
        std::lock_guard<std::mutex> lock(lobbyMutex);
        auto it = queued.find(session);
        if (it != queued.end()) {
            player = std::move(it->second.peer);
            player->queued = false;
            player->seating = true;
            queued.erase(it);
            core.counters.queued.fetch_sub(1);
        }
    }
    std::string answer;
    wire::put(answer, player ? "A" : "N");
    wire::put(answer, gameId);
    wire::put(answer, nodeName);
    sendTo(std::string(refereeNode), answer);
    if (!player) return;
    auto room = std::make_shared<RemoteRoom>(*this, std::string(gameId), std::string(refereeNode),
                                             std::string(refereeRun), seat, player);
    {
        std::lock_guard<std::mutex> lock(roomsMutex);
        remote[room->gameId] = room;
    }
    player->joinRoom(room, seat, makeMessage(std::string(announcement)));
}

void ClusterNode::forgetHosted(const std::string& gameId) {
    // The caller holds the room, so erasing here never frees it under its own lock.
    std::lock_guard<std::mutex> lock(roomsMutex);
    hosted.erase(gameId);
}

void ClusterNode::forgetRemote(const std::string& gameId, const RemoteRoom* room) {
    std::lock_guard<std::mutex> lock(roomsMutex);
    auto it = remote.find(gameId);
    if (it == remote.end()) return;
    auto current = it->second.lock();
    if (!current || current.get() == room) remote.erase(it);
}

// ---------------------------------------------------------------------------------------------
// What other processes tell us

void ClusterNode::dispatch(std::string_view element) {
    wire::Reader r(element);
    std::string_view type, gameId;
    while (r.next(type) && r.next(gameId)) {
        const std::string id(gameId);
        if (type == "S" || type == "C" || type == "E") {
            std::shared_ptr<RemoteRoom> room;
            {
                std::lock_guard<std::mutex> lock(roomsMutex);
                auto it = remote.find(id);
                if (it != remote.end()) room = it->second.lock();
            }
            if (type == "S") {
                std::string_view text;
                if (!r.next(text)) return;
                if (!room) continue;
                if (auto p = room->player.lock()) p->send(makeMessage(std::string(text)));
            } else if (type == "C") {
                long long code = 0, why = 0;
                std::string_view reason;
                if (!(r.next(code) && r.next(reason) && r.next(why))) return;
                if (!room || why < 0 || why >= static_cast<long long>(CloseReason::Count)) continue;
                if (auto p = room->player.lock()) {
                    p->closeWith(static_cast<CloseCode>(code), std::string(reason),
                                 static_cast<CloseReason>(why));
                }
            } else if (room) {
                room->end(false);
            }
            continue;
        }
        if (type == "A" || type == "N") {
            std::string_view from;
            if (!r.next(from)) return;
            offerAnswered(id, type == "A", std::string(from));
            continue;
        }
        if (type == "P") {
            long long session = 0, seat = 0;
            std::string_view node, nodeRun, announcement;
            if (!(r.next(session) && r.next(seat) && r.next(node) && r.next(nodeRun) &&
                  r.next(announcement))) {
                return;
            }
            onPaired(gameId, static_cast<std::uint64_t>(session), seat == 0 ? 0 : 1, node,
                     nodeRun, announcement);
            continue;
        }
        long long seat = 0;
        if (!r.next(seat)) return;
        Hosted match;
        {
            std::lock_guard<std::mutex> lock(roomsMutex);
            auto it = hosted.find(id);
            if (it != hosted.end()) match = it->second;
        }
        const bool fromRemote = match.room && seat == match.remoteSeat;
        if (type == "I") {
            std::string_view to, payloadJson;
            if (!(r.next(to) && r.next(payloadJson))) return;
            if (!fromRemote) {
                core.counters.dropped.fetch_add(1);
                continue;
            }
            protocol::Request request;
            request.kind = protocol::RequestKind::InGame;
            request.to = to;
            request.payloadJson = payloadJson;
            if (!protocol::parsePayload(payloadJson, request.payload)) {
                core.counters.dropped.fetch_add(1);
                continue;
            }
            if (const char* cheat = match.room->relay(match.remoteSeat, request, Clock::now())) {
                match.remote->closeWith(CloseCode::PolicyError, cheat, CloseReason::Cheat);
            }
        } else if (type == "L") {
            std::string_view why;
            if (!r.next(why)) return;
            if (fromRemote) match.room->leave(match.remoteSeat, std::string(why).c_str());
        } else {
            return;  // a text from a newer server, or damaged: drop the rest of it
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The two Redis threads

void ClusterNode::sendTo(const std::string& node, const std::string& frame) {
    bool first;
    {
        std::lock_guard<std::mutex> lock(outMutex);
        first = outbox.empty() && jobs.empty();
        outbox[node] += frame;
    }
    if (first) wake.notify_one();
}

void ClusterNode::push(Job job) {
    bool first;
    {
        std::lock_guard<std::mutex> lock(outMutex);
        first = outbox.empty() && jobs.empty();
        jobs.push_back(std::move(job));
    }
    if (first) wake.notify_one();
}

void ClusterNode::commandLoop() {
    RedisConnection redis;
    const auto& times = core.options.clusterTimes;
    const RedisAddress& address = *core.options.redis;
    auto nextBeat = Clock::now();
    auto nextCheck = Clock::now() + times.check;
    bool firstConnect = true;
    for (;;) {
        std::deque<Job> todo;
        std::unordered_map<std::string, std::string> out;
        bool last;
        {
            std::unique_lock<std::mutex> lock(outMutex);
            const auto until = redis.connected() ? std::min(nextBeat, nextCheck)
                                                 : Clock::now() + times.reconnect;
            wake.wait_until(lock, until, [&] {
                return stopping || (redis.connected() && (!jobs.empty() || !outbox.empty()));
            });
            last = stopping;
            if (redis.connected() || last) {
                todo.swap(jobs);
                out.swap(outbox);
            }
        }
        if (!redis.connected()) {
            if (last) return;
            if (!redis.connect(address, kRedisTimeout)) {
                linkChanged(Link::Command, false, redis.error());
                // Nothing can reach another process now: what waits for Redis is dropped.
                std::lock_guard<std::mutex> lock(outMutex);
                jobs.clear();
                outbox.clear();
                continue;
            }
            if (firstConnect) {
                // Whatever a previous process of this name left in its inbox is stale.
                RedisReply reply;
                redis.run({"DEL", inboxKey}, reply);
                firstConnect = false;
            }
            nextBeat = Clock::now();
        }
        bool ok = redis.connected();
        if (ok && !out.empty()) {
            std::vector<std::vector<std::string>> commands;
            commands.reserve(out.size());
            for (auto& [node, frames] : out) {
                commands.push_back({"RPUSH", kInboxPrefix + node, std::move(frames)});
            }
            std::vector<RedisReply> replies;
            ok = redis.run(commands, replies);
        }
        for (auto& job : todo) {
            if (!ok) break;
            job(redis);
            ok = redis.connected();
        }
        const auto now = Clock::now();
        if (ok && (now >= nextBeat || last)) {
            RedisReply reply;
            if (last) {
                ok = redis.run({"DEL", aliveKey}, reply);
            } else {
                ok = redis.run({"SET", aliveKey, run, "PX", std::to_string(times.ttl.count())},
                               reply) &&
                     reply.type == RedisReply::Type::Status;
                nextBeat = now + times.beat;
                if (ok) linkChanged(Link::Command, true, "");
            }
        }
        if (ok && !last && now >= nextCheck) {
            checkPartners(redis);
            ok = redis.connected();
            nextCheck = now + times.check;
        }
        if (last) return;
        if (!ok) {
            redis.close();
            linkChanged(Link::Command, false, redis.error());
        }
    }
}

void ClusterNode::inboxLoop() {
    RedisConnection redis;
    const RedisAddress& address = *core.options.redis;
    const std::string batch = std::to_string(kInboxBatch);
    while (!inboxStopping) {
        if (!redis.connected()) {
            bool ok;
            {
                std::lock_guard<std::mutex> lock(inboxSocketMutex);
                ok = !inboxStopping && redis.connect(address, kRedisTimeout);
                inboxSocket = redis.socket();
            }
            if (!ok) {
                if (inboxStopping) return;
                linkChanged(Link::Inbox, false, redis.error());
                // The command thread paces reconnection; this one just waits its turn.
                std::unique_lock<std::mutex> lock(outMutex);
                wake.wait_for(lock, core.options.clusterTimes.reconnect, [&] { return stopping; });
                continue;
            }
            linkChanged(Link::Inbox, true, "");
        }
        RedisReply reply;
        bool ok = redis.run({"BLPOP", inboxKey, "1"}, reply);
        if (ok && reply.type == RedisReply::Type::Array && reply.elements.size() == 2) {
            dispatch(reply.elements[1].text);
            for (;;) {
                ok = redis.run({"LPOP", inboxKey, batch}, reply);
                if (!ok || reply.type != RedisReply::Type::Array) break;
                for (const auto& e : reply.elements) dispatch(e.text);
                if (reply.elements.size() < static_cast<size_t>(kInboxBatch)) break;
            }
        }
        if (!ok) {
            {
                std::lock_guard<std::mutex> lock(inboxSocketMutex);
                redis.close();
                inboxSocket = -1;
            }
            if (!inboxStopping) linkChanged(Link::Inbox, false, redis.error());
        }
    }
    std::lock_guard<std::mutex> lock(inboxSocketMutex);
    redis.close();
    inboxSocket = -1;
}

// On the command thread: ends the matches shared with processes whose heartbeat has gone.
void ClusterNode::checkPartners(RedisConnection& redis) {
    std::unordered_map<std::string, std::string> partners;  // node -> run
    {
        std::lock_guard<std::mutex> lock(roomsMutex);
        for (const auto& [id, h] : hosted) partners.emplace(h.remote->nodeName, h.remote->run);
        for (const auto& [id, c] : claims) partners.emplace(c.remote->nodeName, c.remote->run);
        for (const auto& [id, weak] : remote) {
            if (auto r = weak.lock()) partners.emplace(r->nodeName, r->run);
        }
    }
    partners.erase(nodeName);
    if (partners.empty()) return;
    std::vector<std::string> command{"MGET"};
    std::vector<const std::string*> names;
    for (const auto& [node, nodeRun] : partners) {
        command.push_back(kAlivePrefix + node);
        names.push_back(&node);
    }
    RedisReply reply;
    if (!redis.run(command, reply) || reply.type != RedisReply::Type::Array ||
        reply.elements.size() != names.size()) {
        return;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& expected = partners[*names[i]];
        const RedisReply& alive = reply.elements[i];
        if (alive.type == RedisReply::Type::String && alive.text == expected) continue;
        core.log("server %s is gone: ending its matches", printable(*names[i]).c_str());
        partnerGone(*names[i], expected, "its server is gone");
    }
}

// Ends every match shared with that process (any process when the name is empty).
void ClusterNode::partnerGone(const std::string& node, const std::string& nodeRun,
                              const char* why) {
    std::vector<Hosted> rooms;
    std::vector<std::shared_ptr<RemoteRoom>> remotes;
    std::vector<std::string> offers;
    {
        std::lock_guard<std::mutex> lock(roomsMutex);
        for (const auto& [id, c] : claims) {
            if (node.empty() || (c.remote->nodeName == node && c.remote->run == nodeRun)) {
                offers.push_back(id);
            }
        }
        for (const auto& [id, h] : hosted) {
            if (node.empty() || (h.remote->nodeName == node && h.remote->run == nodeRun)) {
                rooms.push_back(h);
            }
        }
        for (const auto& [id, weak] : remote) {
            auto r = weak.lock();
            if (r && (node.empty() || (r->nodeName == node && r->run == nodeRun))) {
                remotes.push_back(std::move(r));
            }
        }
    }
    for (auto& h : rooms) {
        forgetHosted(h.room->gameId);
        h.room->leave(h.remoteSeat, why);
    }
    for (auto& r : remotes) r->end(true);
    // A match offered to a player of that process is never answered now.
    for (const auto& id : offers) offerAnswered(id, false, node);
}

void ClusterNode::linkChanged(Link link, bool up, const std::string& error) {
    RedisState before, after;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        (link == Link::Command ? commandUp : inboxUp) = up;
        before = state;
        after = commandUp && inboxUp ? RedisState::Up
                : before == RedisState::Connecting && error.empty() ? RedisState::Connecting
                                                                     : RedisState::Down;
        state = after;
    }
    stateChanged.notify_all();
    if (before == after) return;
    const RedisAddress& a = *core.options.redis;
    if (after == RedisState::Up) {
        std::fprintf(stderr, "tessaly-server: Redis at %s:%u is %s: node %s in the cluster\n",
                     a.host.c_str(), static_cast<unsigned>(a.port),
                     before == RedisState::Down ? "reachable again" : "reachable",
                     nodeName.c_str());
    } else if (after == RedisState::Down) {
        std::fprintf(stderr,
                     "tessaly-server: Redis at %s:%u is unreachable (%s): quick matches are "
                     "refused and matches with other servers end until it is back\n",
                     a.host.c_str(), static_cast<unsigned>(a.port), error.c_str());
        if (before == RedisState::Up) linkLost();
    }
}

void ClusterNode::linkLost() {
    std::vector<std::shared_ptr<Peer>> waiting;
    {
        std::lock_guard<std::mutex> lock(lobbyMutex);
        for (auto& [id, q] : queued) {
            q.peer->queued = false;
            waiting.push_back(std::move(q.peer));
        }
        core.counters.queued.fetch_sub(static_cast<std::int64_t>(queued.size()));
        queued.clear();
    }
    for (auto& p : waiting) {
        p->closeWith(CloseCode::TryAgainLater, "matchmaking unavailable",
                     CloseReason::NoMatchmaking);
    }
    partnerGone("", "", "the cluster link is lost");
}

ClusterMetrics ClusterNode::metrics() {
    ClusterMetrics m;
    m.redisUp = state.load() == RedisState::Up;
    {
        std::lock_guard<std::mutex> lock(roomsMutex);
        m.remotePeers = static_cast<std::int64_t>(hosted.size() + remote.size());
    }
    std::lock_guard<std::mutex> lock(outMutex);
    m.pendingJobs = static_cast<std::int64_t>(jobs.size());
    return m;
}

}  // namespace server
