// The Redis connections of a cluster process: the inbox and the sending link on the first loop,
// and the command thread's connection (the heartbeat, the look at its partners' heartbeats, the
// work given to it, and what is left to send when the server stops).
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>

#include "server/ClusterRemote.h"
#include "server/MatchRoom.h"
#include "server/RedisConnection.h"
#include "server/TurnFlusher.h"

namespace server {

namespace {

namespace net = boost::asio;

constexpr std::chrono::milliseconds kRedisTimeout{2000};  // longer than the inbox's wait
constexpr int kInboxBatch = 64;

// Sets this process's heartbeat unless another run holds the name: -1 then, 1 when the key was
// not there (new, or expired), 0 when it was renewed.
constexpr const char* kBeatScript = R"lua(
local held = redis.pcall('GET', KEYS[1])
if type(held) == 'table' and held.err then held = 'a key of another kind' end
if held and held ~= ARGV[1] then return -1 end
redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2])
if held then return 0 end
return 1
)lua";

// Removes the heartbeat only while it is this run's: a process that lost its name leaves the
// new holder's alone.
constexpr const char* kGoodbyeScript = R"lua(
if redis.pcall('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) end
return 0
)lua";

// One RPUSH a process: what waits for it goes to its inbox as one list element. The frames are
// moved into the command, not copied.
RedisLink::Commands inboxPushes(std::unordered_map<std::string, std::string>& out) {
    std::vector<std::vector<std::string>> commands;
    commands.reserve(out.size());
    for (auto& [node, frames] : out) {
        auto& c = commands.emplace_back(3);
        c[0] = "RPUSH";
        c[1] = kInboxPrefix + node;
        c[2] = std::move(frames);
    }
    return commands;
}

}  // namespace

// What a loop's turn sends to other processes is written to Redis once, at the end of the turn,
// by the first loop: so it leaves in one write, and no thread is woken for it.
void ClusterNode::sendTo(const std::string& node, const std::string& frame) {
    sendWith(node, [&frame](std::string& out) { out += frame; });
}

void ClusterNode::askFlush() {
    const auto flushSoon = [this] {
        auto& loop = core.mainLoop();
        if (loop.get_executor().running_in_this_thread()) flushOutbox();
        else net::post(loop, [this] { flushOutbox(); });
    };
    if (auto* batch = TurnFlusher::running()) batch->whenDone(flushSoon);
    else flushSoon();
}

void ClusterNode::push(Job job) {
    bool first;
    {
        std::lock_guard<std::mutex> lock(outMutex);
        first = jobs.empty();
        jobs.push_back(std::move(job));
    }
    if (first) wake.notify_one();
}

// On the first loop.
void ClusterNode::flushOutbox() {
    if (linksEnded) return;
    const bool up = sending && sending->connected();
    std::unordered_map<std::string, std::string> out;
    {
        std::lock_guard<std::mutex> lock(outMutex);
        flushAsked = false;
        // Until the links are up, what is to be sent waits for them (or for their failure).
        if (!up) return;
        out.swap(outbox);
    }
    if (out.empty()) return;
    sending->run(inboxPushes(out), [this](bool ok, std::vector<RedisReply>&) {
        if (!ok) linksLost(sending->error());
    });
}

// On the first loop: connects the inbox and the sending link, then reads and sends.
void ClusterNode::openLinks() {
    if (linksEnded) return;
    auto& loop = core.mainLoop();
    inbox = std::make_shared<RedisLink>(loop, kRedisTimeout);
    sending = std::make_shared<RedisLink>(loop, kRedisTimeout);
    auto connected = std::make_shared<int>(0);
    for (const auto& link : {inbox, sending}) {
        link->connect(*core.options.redis, [this, connected, link](bool ok) {
            if (!ok) return linksLost(link->error());
            if (++*connected < 2) return;
            linkChanged(Link::Loop, true, "");
            readInbox(true);
            flushOutbox();
        });
    }
}

// On the first loop: one link failed. Nothing can reach another process now: what waits to be
// sent is dropped, and the links are made again after a while.
void ClusterNode::linksLost(const std::string& error) {
    if (!inbox) return;  // already lost
    closeLinks();
    {
        std::lock_guard<std::mutex> lock(outMutex);
        outbox.clear();
    }
    if (linksEnded) return;
    linkChanged(Link::Loop, false, error);
    if (linksEnded) return;
    if (!reconnectTimer) reconnectTimer = std::make_unique<net::steady_timer>(core.mainLoop());
    reconnectTimer->expires_after(core.options.clusterTimes.reconnect);
    reconnectTimer->async_wait([this](boost::system::error_code ec) {
        if (!ec) openLinks();
    });
}

void ClusterNode::closeLinks() {
    if (inbox) inbox->close();
    if (sending) sending->close();
    inbox.reset();
    sending.reset();
}

// On the first loop: waits for the inbox (unless a full take says more is there) and takes what
// came with the wait in the same write: one round trip a read when messages are waiting. What a
// read gives is dispatched as a turn of the loop, which hands the relays for other loops over at
// its end.
void ClusterNode::readInbox(bool wait) {
    RedisLink::Commands commands;
    if (wait) commands.push_back({"BLPOP", inboxKey, "1"});
    commands.push_back({"LPOP", inboxKey, std::to_string(kInboxBatch)});
    inbox->run(commands, [this](bool ok, std::vector<RedisReply>& replies) {
        if (!ok) return linksLost(inbox->error());
        const TurnFlusher::Handling handling(TurnFlusher::forLoop(core.mainLoop()));
        // The take runs even when the wait gave up, and may find what came in between.
        if (replies.size() == 2 && replies[0].type == RedisReply::Type::Array &&
            replies[0].elements.size() == 2) {
            dispatch(replies[0].elements[1].text);
        }
        const RedisReply& took = replies.back();
        size_t taken = 0;
        if (took.type == RedisReply::Type::Array) {
            for (const auto& e : took.elements) dispatch(e.text);
            taken = took.elements.size();
        }
        if (inbox) readInbox(taken < static_cast<size_t>(kInboxBatch));
    });
}

void ClusterNode::commandLoop() {
    RedisConnection redis;
    const auto& times = core.options.clusterTimes;
    const RedisAddress& address = *core.options.redis;
    auto nextBeat = Clock::now();
    auto nextCheck = Clock::now() + times.check;
    for (;;) {
        std::deque<Job> todo;
        std::unordered_map<std::string, std::string> out;
        bool last;
        {
            std::unique_lock<std::mutex> lock(outMutex);
            const auto until = redis.connected() ? std::min(nextBeat, nextCheck)
                                                 : Clock::now() + times.reconnect;
            wake.wait_until(lock, until,
                            [&] { return stopping || (redis.connected() && !jobs.empty()); });
            last = stopping;
            if (redis.connected() || last) todo.swap(jobs);
            // The loops have stopped: what their last turns had for other processes goes now.
            if (last) out.swap(outbox);
        }
        if (!redis.connected()) {
            if (last) return;
            if (!redis.connect(address, kRedisTimeout)) {
                linkChanged(Link::Command, false, redis.error());
                // What waits for Redis is dropped.
                std::lock_guard<std::mutex> lock(outMutex);
                jobs.clear();
                continue;
            }
            nextBeat = Clock::now();
        }
        bool ok = redis.connected();
        if (ok && !out.empty()) {
            std::vector<RedisReply> replies;
            ok = redis.run(inboxPushes(out), replies);
        }
        for (auto& job : todo) {
            if (!ok) break;
            job(redis);
            ok = redis.connected();
        }
        const auto now = Clock::now();
        if (ok && (now >= nextBeat || last)) {
            if (last) {
                RedisReply reply;
                ok = redis.run({"EVAL", kGoodbyeScript, "1", aliveKey, run}, reply);
            } else {
                long long held = 0;
                ok = beat(redis, held);
                nextBeat = now + times.beat;
                if (ok && held < 0) {
                    nameTaken();
                    return;
                }
                if (ok) linkChanged(Link::Command, true, "");
                if (ok) {
                    renewRefereed(redis);
                    ok = redis.connected();
                }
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
            holdingName = false;
            linkChanged(Link::Command, false, redis.error());
        }
    }
}

bool ClusterNode::beat(RedisConnection& redis, long long& result) {
    RedisReply reply;
    const std::string ttl = std::to_string(core.options.clusterTimes.ttl.count());
    if (!redis.run({"EVAL", kBeatScript, "1", aliveKey, run, ttl}, reply) ||
        reply.type != RedisReply::Type::Integer) {
        return false;
    }
    result = reply.integer;
    if (result < 0) return true;
    if (!inboxCleared) {
        // Whatever a previous process of this name left in its inbox is stale.
        RedisReply deleted;
        if (!redis.run({"DEL", inboxKey}, deleted)) return false;
        inboxCleared = true;
    }
    if (result == 1 && holdingName) heartbeatLost(redis);
    holdingName = true;
    return redis.connected();
}

bool ClusterNode::claimName(std::string& error) {
    RedisConnection redis;
    if (!redis.connect(*core.options.redis, kRedisTimeout)) return true;  // taken once it is back
    long long held = 0;
    if (!beat(redis, held) || held >= 0) return true;
    error = "the node id \"" + nodeName +
            "\" is in use by another live server in the cluster (its heartbeat has not "
            "expired): give this one another --node-id, or stop that one first";
    return false;
}

// The name was taken while this process could not renew it (it was stopped, or Redis was away
// at its start): another live process is this node now, with this inbox. This one must not read
// or answer for it, and stops.
void ClusterNode::nameTaken() {
    core.fail("the node id \"" + nodeName +
              "\" is now held by another live server in the cluster: this one stops");
    linksEnded = true;
    net::post(core.mainLoop(), [this] { closeLinks(); });
    dropQueued();
    partnerGone("", "", "its server lost its name in the cluster");
    core.shutdown();
}

// The heartbeat ran out while this process was not looking (stopped, or starved) and has just
// been set again: the others have already counted this process gone, passed over its queued
// players and ended the matches they share with it. Its own players hear the same now.
void ClusterNode::heartbeatLost(RedisConnection& redis) {
    core.log("cluster: the heartbeat of node %s had expired: its queued players and its matches "
             "with other servers end",
             nodeName.c_str());
    std::vector<std::vector<std::string>> commands;
    for (auto& entry : dropQueued()) commands.push_back({"LREM", kQueueKey, "1", std::move(entry)});
    std::vector<RedisReply> replies;
    if (!commands.empty()) redis.run(commands, replies);
    partnerGone("", "", "its server's heartbeat had expired");
}

std::vector<std::string> ClusterNode::dropQueued() {
    std::vector<std::shared_ptr<Peer>> waiting;
    std::vector<std::string> entries;
    {
        std::lock_guard<std::mutex> lock(lobbyMutex);
        for (auto& [id, q] : queued) {
            q.peer->queued = false;
            waiting.push_back(std::move(q.peer));
            entries.push_back(std::move(q.entry));
        }
        core.counters.queued.fetch_sub(static_cast<std::int64_t>(queued.size()));
        queued.clear();
    }
    for (auto& p : waiting) {
        p->closeWith(CloseCode::TryAgainLater, "matchmaking unavailable",
                     CloseReason::NoMatchmaking);
    }
    return entries;
}

// On the command thread: ends the matches shared with processes whose heartbeat has gone.
void ClusterNode::checkPartners(RedisConnection& redis) {
    std::unordered_map<std::string, std::string> partners;  // node -> run
    {
        std::lock_guard<std::mutex> lock(roomsMutex);
        for (const auto& [id, h] : hosted) {
            for (const auto& r : h.remote) {
                if (r) partners.emplace(r->nodeName, r->run);
            }
        }
        for (const auto& [id, c] : claims) partners.emplace(c.remote->nodeName, c.remote->run);
        for (const auto& [id, r] : returning) partners.emplace(r.node, r.run);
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

// The players over there are told as well: a process only stopped for a while (or one that
// looked too seldom to notice) reads it when it goes on, and hears that the match is over
// before it hears that it has ended. A process that is really gone never reads it. A player of
// a gone process who may come back keeps its seat instead: it may return through another.
void ClusterNode::partnerGone(const std::string& node, const std::string& nodeRun,
                              const char* why) {
    const auto gone = [&](const std::string& name, const std::string& itsRun) {
        return node.empty() || (name == node && itsRun == nodeRun);
    };
    std::vector<HostedSeat> seats, waiting;
    std::vector<std::shared_ptr<RemoteRoom>> remotes;
    std::vector<std::string> offers;
    std::vector<std::shared_ptr<Peer>> returners;
    {
        std::lock_guard<std::mutex> lock(roomsMutex);
        for (const auto& [id, c] : claims) {
            if (gone(c.remote->nodeName, c.remote->run)) offers.push_back(id);
        }
        for (auto it = hosted.begin(); it != hosted.end();) {
            Hosted& h = it->second;
            for (int i = 0; i < 2; ++i) {
                auto& r = h.remote[i];
                if (!r || !gone(r->nodeName, r->run)) continue;
                HostedSeat s{h.room, r, i};
                if (!node.empty() && h.room->grant(i)) {
                    r.reset();  // the seat waits for its player's next line
                    waiting.push_back(std::move(s));
                } else {
                    seats.push_back(std::move(s));
                }
            }
            it = h.remote[0] || h.remote[1] ? std::next(it) : hosted.erase(it);
        }
        for (auto it = returning.begin(); it != returning.end();) {
            if (!gone(it->second.node, it->second.run)) {
                ++it;
                continue;
            }
            returners.push_back(std::move(it->second.peer));
            it = returning.erase(it);
        }
        for (const auto& [id, weak] : remote) {
            auto r = weak.lock();
            if (r && (node.empty() || (r->nodeName == node && r->run == nodeRun))) {
                remotes.push_back(std::move(r));
            }
        }
    }
    for (auto& h : waiting) h.room->away(h.seat, *h.remote, why);
    for (auto& h : seats) {
        h.remote->send(opponentLeft());
        forgetHosted(h.room->gameId);
        h.room->leave(h.seat, why);
    }
    for (auto& p : returners) {
        p->closeWith(CloseCode::PolicyError, std::string("resume refused: ") + why,
                     CloseReason::ResumeRefused);
    }
    for (auto& r : remotes) {
        std::string frame;
        wire::encode(frame, wire::Leave{r->gameId, r->seat, why});
        sendTo(r->nodeName, frame);
        r->end(true);
    }
    // A match offered to a player of that process is never answered now.
    for (const auto& id : offers) offerAnswered(id, false, node);
}

void ClusterNode::linkChanged(Link link, bool up, const std::string& error) {
    RedisState before, after;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        (link == Link::Command ? commandUp : loopUp) = up;
        before = state;
        after = commandUp && loopUp ? RedisState::Up
                : before == RedisState::Connecting && error.empty() ? RedisState::Connecting
                                                                     : RedisState::Down;
        state = after;
    }
    stateChanged.notify_all();
    if (before == after) return;
    const RedisAddress& a = *core.options.redis;
    if (after == RedisState::Up) {
        core.log("Redis at %s:%u is %s: node %s in the cluster", a.host.c_str(),
                 static_cast<unsigned>(a.port),
                 before == RedisState::Down ? "reachable again" : "reachable", nodeName.c_str());
    } else if (after == RedisState::Down) {
        core.log("Redis at %s:%u is unreachable (%s): quick matches are refused and matches "
                 "with other servers end until it is back",
                 a.host.c_str(), static_cast<unsigned>(a.port), error.c_str());
        if (before == RedisState::Up) linkLost();
    }
}

void ClusterNode::linkLost() {
    dropQueued();
    partnerGone("", "", "the cluster link is lost");
}

}  // namespace server
