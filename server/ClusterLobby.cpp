// The cluster's lobby: the players queued here, the shared queue in Redis, and the matches
// offered to and by other processes.
#include <vector>

#include "server/ClusterRemote.h"
#include "server/MatchRoom.h"
#include "server/RedisConnection.h"

namespace server {

namespace {

// Takes the oldest waiting player whose process is alive (its heartbeat names the run that
// queued it) or, with none, queues the newcomer. One script, so it runs atomically. Answers
// {skipped} when the newcomer now waits, {skipped, entry} when it takes one; skipped counts the
// entries passed over because they could not be read, and a key found holding anything but a
// list, which is remade, so that no damage in the queue strands the players who come after it.
constexpr const char* kPairScript = R"lua(
local function field(text, from)
  local colon = string.find(text, ':', from, true)
  if not colon then return nil end
  local length = tonumber(string.sub(text, from, colon - 1))
  if not length or length < 0 or length % 1 ~= 0 or colon + length > #text then return nil end
  return string.sub(text, colon + 1, colon + length), colon + length + 1
end
local skipped = 0
local kind = redis.call('TYPE', KEYS[1]).ok
if kind ~= 'list' and kind ~= 'none' then
  redis.call('DEL', KEYS[1])
  skipped = 1
end
while true do
  local head = redis.call('LPOP', KEYS[1])
  if not head then
    redis.call('RPUSH', KEYS[1], ARGV[1])
    return {skipped}
  end
  local node, next = field(head, 1)
  local run = node and field(head, next)
  if not run then
    skipped = skipped + 1
  elseif redis.pcall('GET', ARGV[2] .. node) == run then
    return {skipped, head}
  end
end
)lua";


}  // namespace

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
        if (reply.type != RedisReply::Type::Array || reply.elements.empty() ||
            reply.elements[0].type != RedisReply::Type::Integer) {
            core.log("cluster: the pairing script failed: %s", printable(reply.text).c_str());
            return;
        }
        queueSkipped(static_cast<std::uint64_t>(reply.elements[0].integer));
        if (reply.elements.size() < 2) {  // waiting in the shared queue now
            std::lock_guard<std::mutex> lock(lobbyMutex);
            auto it = queued.find(sessionId);
            if (it != queued.end()) tell(it->second);
            return;
        }
        const std::string headText = std::move(reply.elements[1].text);
        wire::Entry head;
        if (!wire::decodeEntry(headText, head)) {
            queueSkipped(1);
            continue;
        }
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

void ClusterNode::queueSkipped(std::uint64_t entries) {
    if (entries == 0) return;
    core.counters.queueSkipped.fetch_add(entries);
    core.log("cluster: %llu unreadable entr%s of the shared queue passed over",
             static_cast<unsigned long long>(entries), entries == 1 ? "y" : "ies");
}

// Builds the match of a player here with one waiting on another process, and asks that process
// to seat its player. The match starts on its answer.
void ClusterNode::offerRemoteMatch(std::string_view creatorNode, std::string_view creatorRun,
                                   std::uint64_t session, const protocol::PlayerInfo& creator,
                                   const std::shared_ptr<Peer>& joiner, const std::string& code) {
    protocol::GameInfo game;
    game.gameId = core.nextGameId();
    game.invited = code.empty() ? 0 : 1;
    game.p1 = creator;
    game.p2 = joiner->player;
    auto room = std::make_shared<MatchRoom>(core.counters, core.log, core.loopOf(*joiner), game.gameId,
                                            creator, joiner->player, core.options.turnTimes,
                                            core.options.resumeWindow);
    auto far = std::make_shared<RemotePeer>(*this, std::string(creatorNode),
                                            std::string(creatorRun), game.gameId, session, creator);
    room->seat(0, far);
    Claim claim{room, far, joiner->id, *ServerCore::announcementFor(*room, game, 1), {}, code};
    if (!code.empty()) claim.friendPeer = joiner;
    std::string frame;
    wire::encode(frame, wire::Offer{game.gameId, static_cast<long long>(session), 0, nodeName, run,
                                    *ServerCore::announcementFor(*room, game, 0)});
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

// From the inbox, on the first loop: the other process has seated its player (accepted) or
// found it gone.
void ClusterNode::offerAnswered(const std::string& gameId, bool accepted,
                                const std::string& from) {
    Claim claim;
    {
        std::lock_guard<std::mutex> lock(roomsMutex);
        auto it = claims.find(gameId);
        if (it != claims.end()) {
            claim = std::move(it->second);
            claims.erase(it);
            if (accepted) hosted[gameId] = Hosted{claim.room, {claim.remote, nullptr}};
        }
    }
    if (!claim.room) {
        // Given up already (that process seemed gone): its player is told the match is over.
        if (accepted) {
            std::string frame;
            wire::encode(frame, wire::Send{gameId, *opponentLeft()});
            wire::encode(frame, wire::Ended{gameId});
            sendTo(from, frame);
        }
        return;
    }
    if (claim.friendPeer) return inviteAnswered(claim, accepted);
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
    core.rememberResumable(claim.room);
    joiner->joinRoom(claim.room, 1, makeMessage(std::move(claim.announcement)));
}

// The match offered to this player fell through: it looks for another, still first in line.
void ClusterNode::repair(std::uint64_t sessionId) {
    push([this, sessionId](RedisConnection& redis) { pair(redis, sessionId); });
}

// From the inbox, on the first loop: a process that hosts a match offers it to one of our
// queued players.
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
    // Not queued: a player waiting on a code, which a friend on the hosting process took.
    if (!player) player = core.invites->takeFor(session, Clock::now());
    std::string answer;
    wire::encode(answer, wire::Answer{gameId, player != nullptr, nodeName});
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

}  // namespace server
