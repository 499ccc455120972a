// Friends' codes in a cluster: an alive code is the Redis key tessaly:invite:CODE, holding its
// player's user id and its queue entry (process, run, session, profile), made only while neither
// that key nor the code's dead key exists; it lives a little longer than the code, so that a
// process that dies leaves nothing for long. The process that handed the code out times it;
// when the code dies there it turns the key into tessaly:invite-dead:CODE ("expired" or
// "gone"), which lets a friend on any process hear why the code joins nobody. A friend on
// another process takes the code in one script, and the friend's process hosts the match, the
// code's owner in seat 0, as for a quick match with the owner waiting elsewhere.
#include "server/ClusterRemote.h"
#include "server/MatchRoom.h"
#include "server/RedisConnection.h"

namespace server {

namespace {

constexpr const char* kInvitePrefix = "tessaly:invite:";
constexpr const char* kDeadInvitePrefix = "tessaly:invite-dead:";

long long seconds(std::chrono::seconds s) { return static_cast<long long>(s.count()); }

// KEYS: alive, dead. ARGV: the value, its life in seconds. 1 when made, 0 when the code is taken.
constexpr const char* kReserveScript = R"lua(
if redis.call('EXISTS', KEYS[2]) == 1 then return 0 end
if redis.call('SET', KEYS[1], ARGV[1], 'NX', 'EX', ARGV[2]) then return 1 end
return 0
)lua";

// KEYS: alive, dead. ARGV: why, the dead key's life in seconds.
constexpr const char* kDiedScript = R"lua(
redis.call('DEL', KEYS[1])
redis.call('SET', KEYS[2], ARGV[1], 'EX', ARGV[2])
return 1
)lua";

// KEYS: alive, dead. ARGV: the joiner's user id, the dead key's life in seconds. The refusal
// ("unknown", "expired", "gone", "own") as a status, or the owner's entry as a one-element array
// (the code is taken: it is dead from now on).
constexpr const char* kTakeScript = R"lua(
local v = redis.call('GET', KEYS[1])
if not v then
  local d = redis.call('GET', KEYS[2])
  if d then return {ok = d} end
  return {ok = 'unknown'}
end
local colon = string.find(v, ':', 1, true)
local length = tonumber(string.sub(v, 1, colon - 1))
if string.sub(v, colon + 1, colon + length) == ARGV[1] then return {ok = 'own'} end
redis.call('DEL', KEYS[1])
redis.call('SET', KEYS[2], 'gone', 'EX', ARGV[2])
return {string.sub(v, colon + length + 1)}
)lua";

bool refusalNamed(const std::string& name, protocol::JoinRefusal& why) {
    for (auto each : {protocol::JoinRefusal::Unknown, protocol::JoinRefusal::Expired, protocol::JoinRefusal::Own,
                      protocol::JoinRefusal::Gone}) {
        if (name == protocol::joinRefusalName(each)) {
            why = each;
            return true;
        }
    }
    return false;
}

}  // namespace

void ClusterNode::reserve(const std::shared_ptr<Peer>& creator,
                          std::function<void(const std::string& code)> reserved) {
    if (state != RedisState::Up) {
        creator->closeWith(CloseCode::TryAgainLater, "matchmaking unavailable", CloseReason::NoMatchmaking);
        return;
    }
    std::string value;
    wire::put(value, creator->player.user.uId);
    value += wire::encodeEntry(nodeName, run, creator->id, creator->player);
    push([this, value = std::move(value), reserved = std::move(reserved)](RedisConnection& redis) {
        // A million codes, few of them alive: a free one is found at the first draw but rarely.
        for (int attempt = 0; attempt < 50; ++attempt) {
            const std::string code = freshInviteCode();
            RedisReply reply;
            if (!redis.run({"EVAL", kReserveScript, "2", kInvitePrefix + code, kDeadInvitePrefix + code, value,
                            std::to_string(seconds(kInviteLife) + 60)},
                           reply)) {
                return;  // Redis is away: the player hears no code, and may ask again
            }
            if (reply.type == RedisReply::Type::Integer && reply.integer == 1) return reserved(code);
            if (reply.type == RedisReply::Type::Error) {
                core.log("cluster: reserving a code failed: %s", printable(reply.text).c_str());
                return;
            }
        }
    });
}

void ClusterNode::died(const std::string& code, bool expired) {
    push([code, expired](RedisConnection& redis) {
        RedisReply reply;
        redis.run({"EVAL", kDiedScript, "2", kInvitePrefix + code, kDeadInvitePrefix + code,
                   expired ? "expired" : "gone",
                   std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kDeadInviteMemory).count())},
                  reply);
    });
}

void ClusterNode::joinElsewhere(const std::string& code, const std::shared_ptr<Peer>& joiner) {
    const auto refuse = [this, code, joiner](protocol::JoinRefusal why) {
        core.counters.joinFailures.fetch_add(1);
        joiner->joinRefused(code, why);
    };
    if (!protocol::isInviteCode(code)) return refuse(protocol::JoinRefusal::Unknown);
    if (state != RedisState::Up) {
        joiner->closeWith(CloseCode::TryAgainLater, "matchmaking unavailable", CloseReason::NoMatchmaking);
        return;
    }
    push([this, code, joiner, refuse](RedisConnection& redis) {
        RedisReply reply;
        if (!redis.run({"EVAL", kTakeScript, "2", kInvitePrefix + code, kDeadInvitePrefix + code,
                        joiner->player.user.uId,
                        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kDeadInviteMemory).count())},
                       reply)) {
            return refuse(protocol::JoinRefusal::Gone);
        }
        protocol::JoinRefusal why = protocol::JoinRefusal::Unknown;
        if (reply.type == RedisReply::Type::Status) {
            if (!refusalNamed(reply.text, why)) why = protocol::JoinRefusal::Unknown;
            return refuse(why);
        }
        wire::Entry owner;
        if (reply.type != RedisReply::Type::Array || reply.elements.size() != 1 ||
            !wire::decodeEntry(reply.elements[0].text, owner)) {
            core.log("cluster: taking a code gave no owner");
            return refuse(protocol::JoinRefusal::Gone);
        }
        // The owner on this very process would have been found in its book: this one is a
        // process that has since restarted, or the joiner was paired meanwhile.
        if ((owner.node == nodeName && owner.run == run) || joiner->seating.exchange(true)) {
            return refuse(protocol::JoinRefusal::Gone);
        }
        offerRemoteMatch(owner.node, owner.run, owner.session, owner.player, joiner, code);
    });
}

// From the inbox, on the first loop: the owner's process seated it, or found it gone.
void ClusterNode::inviteAnswered(Claim& claim, bool accepted) {
    const std::shared_ptr<Peer> joiner = std::move(claim.friendPeer);
    if (!accepted) {
        joiner->seating = false;
        core.counters.joinFailures.fetch_add(1);
        joiner->joinRefused(claim.code, protocol::JoinRefusal::Gone);
        return;
    }
    core.counters.matches.fetch_add(1);
    core.log("match %s: %s on %s vs #%llu, by code", claim.room->gameId.c_str(),
             printable(claim.remote->player.clientId).c_str(), printable(claim.remote->nodeName).c_str(),
             static_cast<unsigned long long>(claim.joiner));
    claim.room->seat(1, joiner);
    joiner->joinRoom(claim.room, 1, makeMessage(std::move(claim.announcement)));
}

}  // namespace server
