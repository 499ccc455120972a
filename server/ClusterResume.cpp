// Coming back to a match through another process: the referee's name in Redis, the look-up of
// a resume asked here, and the referee's side of it.
#include "server/ClusterRemote.h"
#include "server/MatchRoom.h"
#include "server/RedisConnection.h"

namespace server {

namespace {

// The referee named under the match's key ("RUN:NODE"), while its heartbeat is of that run:
// else nil, as for a match nobody referees.
constexpr const char* kRefereeScript = R"lua(
local at = redis.call('GET', KEYS[1])
if not at then return false end
local colon = string.find(at, ':', 1, true)
if not colon then return false end
if redis.pcall('GET', ARGV[1] .. string.sub(at, colon + 1)) ~= string.sub(at, 1, colon - 1) then
  return false
end
return at
)lua";

void refuse(Peer& player, const std::string& why) {
    player.closeWith(CloseCode::PolicyError, "resume refused: " + why, CloseReason::ResumeRefused);
}

}  // namespace

void ClusterNode::refereeing(const std::shared_ptr<MatchRoom>& room) {
    {
        std::lock_guard<std::mutex> lock(roomsMutex);
        refereed[room->gameId] = room;
    }
    // Named at once: the first renewal may be a heartbeat away, and a line may drop before.
    push([this, key = kMatchPrefix + room->gameId](RedisConnection& redis) {
        RedisReply reply;
        redis.run({"SET", key, refereeValue(), "PX",
                   std::to_string(core.options.clusterTimes.ttl.count())},
                  reply);
    });
}

// With the heartbeat: the matches still played are named again, the names of those over go.
void ClusterNode::renewRefereed(RedisConnection& redis) {
    std::vector<std::pair<std::string, std::weak_ptr<MatchRoom>>> rooms;
    {
        std::lock_guard<std::mutex> lock(roomsMutex);
        rooms.assign(refereed.begin(), refereed.end());
    }
    if (rooms.empty()) return;
    const std::string ttl = std::to_string(core.options.clusterTimes.ttl.count());
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> over;
    for (const auto& [id, weak] : rooms) {
        const auto room = weak.lock();
        if (room && !room->isOver()) {
            commands.push_back({"SET", kMatchPrefix + id, refereeValue(), "PX", ttl});
        } else {
            commands.push_back({"DEL", kMatchPrefix + id});
            over.push_back(id);
        }
    }
    std::vector<RedisReply> replies;
    if (!redis.run(commands, replies)) return;
    std::lock_guard<std::mutex> lock(roomsMutex);
    for (const auto& id : over) refereed.erase(id);
}

void ClusterNode::resume(const std::shared_ptr<Peer>& player, const std::string& gameId,
                         const std::string& token) {
    if (state != RedisState::Up) {
        refuse(*player, "the cluster is unreachable");
        return;
    }
    push([this, player, gameId, token](RedisConnection& redis) {
        lookUpReferee(redis, player, gameId, token);
    });
}

// On the command thread.
void ClusterNode::lookUpReferee(RedisConnection& redis, const std::shared_ptr<Peer>& player,
                                const std::string& gameId, const std::string& token) {
    RedisReply reply;
    if (!redis.run({"EVAL", kRefereeScript, "1", kMatchPrefix + gameId, kAlivePrefix}, reply)) {
        refuse(*player, "the cluster is unreachable");
        return;
    }
    std::string_view at;
    if (reply.type == RedisReply::Type::String) at = reply.text;
    const auto colon = at.find(':');
    // A match named as this process's would have been found here.
    if (colon == std::string_view::npos || at.substr(colon + 1) == nodeName) {
        refuse(*player, "no such match");
        return;
    }
    Returning back{player, gameId, std::string(at.substr(colon + 1)), std::string(at.substr(0, colon))};
    std::string frame;
    wire::encode(frame, wire::Resume{gameId, static_cast<long long>(player->id), nodeName, run,
                                     player->player.clientId, token});
    const std::string referee = back.node;
    {
        std::lock_guard<std::mutex> lock(roomsMutex);
        returning[player->id] = std::move(back);
    }
    sendTo(referee, frame);
}

void ClusterNode::hostSeat(const std::shared_ptr<MatchRoom>& room, int seat,
                           std::shared_ptr<RemotePeer> far) {
    std::lock_guard<std::mutex> lock(roomsMutex);
    Hosted& h = hosted[room->gameId];
    h.room = room;
    h.remote[seat] = std::move(far);
}

void ClusterNode::apply(const wire::Away& m) {
    const HostedSeat match = hostedFrom(m.gameId, m.seat);
    if (!match.room || match.remote->id != static_cast<std::uint64_t>(m.session)) return;
    match.room->away(match.seat, *match.remote, std::string(m.why).c_str());
}

// A player asks through another process to come back to a match refereed here: on a yes the
// room has told that process (RemotePeer::seatResumed), which from now on plays the seat.
void ClusterNode::apply(const wire::Resume& m) {
    const std::string gameId(m.gameId);
    const char* refusal = "no such match";
    if (auto room = core.resumableMatch(gameId)) {
        int seat = -1;
        for (int i = 0; i < 2; ++i) {
            if (room->players[i].clientId == m.clientId) seat = i;
        }
        auto far = std::make_shared<RemotePeer>(
            *this, std::string(m.node), std::string(m.run), gameId,
            static_cast<std::uint64_t>(m.session), seat < 0 ? protocol::PlayerInfo{} : room->players[seat],
            resumedRoute(gameId, seat));
        refusal = room->resume(m.clientId, m.token, far, Clock::now());
        if (!refusal) {
            hostSeat(room, far->seat, far);
            // Ended meanwhile: its end has found no seat here to forget.
            if (room->isOver()) forgetHosted(gameId);
            return;
        }
    }
    std::string frame;
    wire::encode(frame, wire::Refused{m.gameId, m.session, refusal});
    sendTo(std::string(m.node), frame);
}

void ClusterNode::apply(const wire::Resumed& m) {
    Returning back;
    {
        std::lock_guard<std::mutex> lock(roomsMutex);
        auto it = returning.find(static_cast<std::uint64_t>(m.session));
        if (it == returning.end() || it->second.gameId != m.gameId) return;
        back = std::move(it->second);
        returning.erase(it);
    }
    const int seat = m.seat == 0 ? 0 : 1;
    auto room = std::make_shared<RemoteRoom>(*this, back.gameId, back.node, back.run, seat,
                                             back.peer, resumedRoute(back.gameId, seat));
    {
        std::lock_guard<std::mutex> lock(roomsMutex);
        remote[room->route] = room;
    }
    back.peer->seatResumed(room, seat, makeMessage(std::string(m.state)));
}

void ClusterNode::apply(const wire::Refused& m) {
    std::shared_ptr<Peer> player;
    {
        std::lock_guard<std::mutex> lock(roomsMutex);
        auto it = returning.find(static_cast<std::uint64_t>(m.session));
        if (it == returning.end() || it->second.gameId != m.gameId) return;
        player = std::move(it->second.peer);
        returning.erase(it);
    }
    player->closeWith(CloseCode::PolicyError, "resume refused: " + std::string(m.why),
                      CloseReason::ResumeRefused);
}

}  // namespace server
