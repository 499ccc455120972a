#pragma once
// This process's part in a cluster of servers that share one Redis.
//
// Matchmaking: the quick-match queue is one Redis list for every process; a player's request
// runs one Lua script that either takes the oldest waiting player whose process is alive or
// queues the newcomer, so no waiting player is paired twice or lost. The process that pairs
// hosts the match: its room and referee, as in a single process. When the waiting player sits on
// another process, that process decides: it seats its player only if the player is still there,
// and answers; the newcomer hears of the match on that answer, or looks again. So a player who
// leaves while queued is never paired, even before its departure reaches Redis.
//
// Relay: each process has an inbox, a Redis list only it pops. What one process tells another
// (a pairing, a payload to pass on, a player gone, a verdict) is appended to the other's inbox
// by this process's single sending connection, and read by a single inbox connection, so
// everything between two processes arrives in the order it was sent and once. What a loop's
// turn has for one process goes out together as one list element, in one write for all of
// them.
//
// Failure: each process renews a heartbeat key that expires after a few seconds; each looks at
// the keys of the processes it shares matches with, and ends those matches when one is gone.
// The heartbeat holds the name: a process refuses to start under a name whose heartbeat another
// live process renews, and one that finds its own heartbeat expired (it was stopped a while)
// ends its queue and its shared matches as the others have, then takes its name again.
// Coming back: the referee of every match a player may come back to names itself under the
// match's key (renewed with the heartbeat, left to expire once the match is over). A player's
// new line that asks to resume a match not refereed here is looked up there and passed on to
// the referee, which seats it as a player on this process (so both seats of a hosted match may
// be remote) or refuses it. A remote player's lost line, or its whole process gone, keeps its
// seat for its time away as a player's lost line does here.
// When Redis itself is away this process refuses quick matches, ends the matches it shares with
// other processes, keeps its own, and reconnects by itself.
//
// Threads: the inbox and the sending connection are driven by the server's first event loop
// (RedisLink), so a relay to or from another process costs no thread hop of its own; what the
// inbox brings is dispatched there like a turn's reads. The matchmaking scripts, the friends'
// codes, the resume look-ups, the heartbeat and the look at the partners run synchronously on a
// command thread of this class's own, which posts to the sessions' loops like any other thread
// of the server, and which sends what is left when the server stops.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/steady_timer.hpp>

#include "server/ClusterWire.h"
#include "server/Invites.h"
#include "server/Metrics.h"
#include "server/Peer.h"

namespace server {

struct ServerCore;
class MatchRoom;
class RedisConnection;
class RedisLink;
class RemotePeer;
class RemoteRoom;

class ClusterNode : public InviteDirectory {
public:
    enum class RedisState { Connecting, Up, Down };

    explicit ClusterNode(ServerCore& core);
    ~ClusterNode();
    ClusterNode(const ClusterNode&) = delete;
    ClusterNode& operator=(const ClusterNode&) = delete;

    // Takes this process's name in the cluster before it starts serving: false with a message
    // when another live process holds it. With Redis unreachable it is taken once Redis is back
    // (and a name found taken then shuts the server down).
    bool claimName(std::string& error);
    void start();
    // Sends what is pending, removes this process's heartbeat (while it is still this
    // process's), ends the command thread and closes the links.
    void stop();

    RedisState redisState() const { return state.load(); }
    const std::string& name() const { return nodeName; }
    // Waits until Redis is in that state; false on timeout.
    bool waitFor(RedisState wanted, std::chrono::milliseconds timeout);
    static const char* stateName(RedisState state);
    // Redis, the players on other processes this one plays with, and the work waiting for Redis.
    ClusterMetrics metrics();

    // The lobby's work (RedisLobby).
    bool enqueue(const std::shared_ptr<Peer>& player);
    void dequeue(Peer& player);
    void clearQueue();

    // The player's new line asks to come back to a match not refereed here: the referee is
    // looked up and asked. The player gets its seat (Peer::seatResumed) or is closed.
    void resume(const std::shared_ptr<Peer>& player, const std::string& gameId,
                const std::string& token);
    // A match refereed here that a player may come back to: named as this process's in Redis
    // until it is over.
    void refereeing(const std::shared_ptr<MatchRoom>& room);
    // Friends' codes across the cluster (ClusterInvites.cpp): each alive code is a Redis key
    // naming its player's process and session, made only if no other process holds the code.
    void reserve(const std::shared_ptr<Peer>& creator,
                 std::function<void(const std::string& code)> reserved) override;
    void died(const std::string& code, bool expired) override;
    void joinElsewhere(const std::string& code, const std::shared_ptr<Peer>& joiner) override;

private:
    friend class RemotePeer;
    friend class RemoteRoom;
    using Job = std::function<void(RedisConnection&)>;

    struct Queued {
        std::shared_ptr<Peer> peer;
        std::string entry;  // as it stands in the shared queue
        std::string claim;  // the match offered to a player on another process, while unanswered
        bool told = false;  // it has heard "game_created"
    };
    struct Claim {  // a match offered to a player on another process, not yet accepted
        std::shared_ptr<MatchRoom> room;
        std::shared_ptr<RemotePeer> remote;
        std::uint64_t joiner = 0;
        std::string announcement;
        // A friend's match: the friend here who joined with the code, which is not queued.
        std::shared_ptr<Peer> friendPeer;
        std::string code;
    };
    struct Hosted {  // a match refereed here with a player, or both, on other processes
        std::shared_ptr<MatchRoom> room;
        std::shared_ptr<RemotePeer> remote[2];  // null for a seat played here
    };
    struct HostedSeat {  // one remote seat of a hosted match
        std::shared_ptr<MatchRoom> room;
        std::shared_ptr<RemotePeer> remote;
        int seat = 0;
    };
    struct Returning {  // a player here whose resume went to the referee, unanswered
        std::shared_ptr<Peer> peer;
        std::string gameId, node, run;  // the match and its referee
    };

    void commandLoop();
    // On the first loop: the inbox and sending links, their reading and writing.
    void openLinks();
    void linksLost(const std::string& error);
    void closeLinks();
    void readInbox(bool wait);
    void flushOutbox();
    void pair(RedisConnection& redis, std::uint64_t sessionId);
    // With a code, the joiner is a friend who joined the creator's code (not queued).
    void offerRemoteMatch(std::string_view nodeName, std::string_view run, std::uint64_t session,
                          const protocol::PlayerInfo& creator, const std::shared_ptr<Peer>& joiner,
                          const std::string& code = {});
    // Counts and logs entries of the shared queue that could not be read.
    void queueSkipped(std::uint64_t entries);
    void offerAnswered(const std::string& gameId, bool accepted, const std::string& from);
    void repair(std::uint64_t sessionId);
    // The code's owner on another process was seated (accepted) or had gone.
    void inviteAnswered(Claim& claim, bool accepted);
    void checkPartners(RedisConnection& redis);
    // Ends every match shared with that process (any process when the name is empty).
    void partnerGone(const std::string& nodeName, const std::string& run, const char* why);
    // Renews the heartbeat: -1 when another live process holds the name, 1 when it was taken
    // afresh (it had expired or never existed), 0 when renewed; false when Redis failed.
    bool beat(RedisConnection& redis, long long& result);
    void heartbeatLost(RedisConnection& redis);
    void nameTaken();
    // Closes every player queued here with the "matchmaking unavailable" close (so that it may
    // try again) and gives back their entries.
    std::vector<std::string> dropQueued();
    // What another process tells this one: an inbox element of one or more messages.
    void dispatch(std::string_view element);
    Clock::time_point readAt;  // of the element being dispatched
    void apply(const wire::Send& m);
    void apply(const wire::Close& m);
    void apply(const wire::Ended& m);
    void apply(const wire::Offer& m);
    void apply(const wire::Answer& m);
    void apply(const wire::InGame& m);
    void apply(const wire::Leave& m);
    void apply(const wire::Interrupted& m);
    void apply(const wire::Away& m);
    void apply(const wire::Resume& m);
    void apply(const wire::Resumed& m);
    void apply(const wire::Refused& m);
    void lookUpReferee(RedisConnection& redis, const std::shared_ptr<Peer>& player,
                       const std::string& gameId, const std::string& token);
    void renewRefereed(RedisConnection& redis);
    std::string refereeValue() const { return run + ":" + nodeName; }
    // Counts and logs a message from another process that could not be read.
    void damaged(const char* what);
    std::shared_ptr<RemoteRoom> remoteRoom(std::string_view gameId);
    void onPaired(std::string_view gameId, std::uint64_t session, int seat, std::string_view node,
                  std::string_view run, std::string_view announcement);

    void sendTo(const std::string& nodeName, const std::string& frame);
    // Lets write lay its frames straight into what waits for that process.
    template <class Write>
    void sendWith(const std::string& nodeName, Write&& write) {
        bool ask;
        {
            std::lock_guard<std::mutex> lock(outMutex);
            write(outbox[nodeName]);
            ask = !std::exchange(flushAsked, true);
        }
        if (ask) askFlush();
    }
    // The first loop is to send the outbox: at the end of the batch this thread is handling.
    void askFlush();
    void push(Job job);
    HostedSeat hostedFrom(std::string_view gameId, long long seat);
    void forgetHosted(const std::string& gameId);
    void hostSeat(const std::shared_ptr<MatchRoom>& room, int seat,
                  std::shared_ptr<RemotePeer> remote);
    void forgetRemote(const std::string& gameId, const RemoteRoom* room);
    enum class Link { Command, Loop };  // the command thread's; the inbox and sending links
    void linkChanged(Link link, bool up, const std::string& error);
    void linkLost();

    ServerCore& core;
    const std::string nodeName;
    const std::string run;  // this start of the process: a restarted process is a new partner
    const std::string inboxKey, aliveKey;

    std::atomic<RedisState> state{RedisState::Connecting};
    std::mutex stateMutex;  // guards the two below
    bool commandUp = false, loopUp = false;
    std::condition_variable stateChanged;

    std::mutex lobbyMutex;  // guards queued and every Peer::queued flag
    std::unordered_map<std::uint64_t, Queued> queued;

    std::mutex roomsMutex;
    std::unordered_map<std::string, Hosted> hosted;
    std::unordered_map<std::string, Claim> claims;
    // By route: the game id, or for a seat that came back through this process the game id and
    // the seat (both players of a match may come back through one process).
    std::unordered_map<std::string, std::weak_ptr<RemoteRoom>> remote;
    std::unordered_map<std::uint64_t, Returning> returning;  // by session
    std::unordered_map<std::string, std::weak_ptr<MatchRoom>> refereed;  // named in Redis

    std::mutex outMutex;  // guards the four below
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::unordered_map<std::string, std::string> outbox;  // node name -> frames for it
    bool flushAsked = false;  // the first loop is to send the outbox
    bool stopping = false;

    // Command thread only: this process's heartbeat has stood unbroken since it was last set
    // (its link to Redis has not failed meanwhile), and the stale inbox is cleared.
    bool holdingName = false, inboxCleared = false;

    // First loop only, but for stop() once the loops no longer run.
    std::shared_ptr<RedisLink> inbox, sending;
    std::unique_ptr<boost::asio::steady_timer> reconnectTimer;
    std::atomic<bool> linksEnded{false};  // stopped, or the name was lost: no more links

    std::thread commandThread;
};

}  // namespace server
