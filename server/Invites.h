#pragma once
// Friends' matches: a player asks for a code, tells it to a friend, and the friend's "join"
// with that code pairs the two (the code's owner creates the match, as "p1"). A code is six
// digits drawn from the system's secure generator, lives for a few minutes and is never handed
// out twice while it lives. A code that died is remembered a while longer, so that a friend who
// types it late hears that it expired or that its player left, not that it never existed.
//
// A player waiting on a code is not in the quick-match queue, and a queued player holds no code:
// the session withdraws one before it asks for the other.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "online/protocol/ServerMessages.h"
#include "server/Peer.h"

namespace server {

// How long a code lives, and how long a dead one is still told apart from one never given out.
constexpr std::chrono::minutes kInviteLife{5};
constexpr std::chrono::minutes kDeadInviteMemory{30};

// Six digits, uniform, from the system's secure generator.
std::string freshInviteCode();

// What a cluster adds to the book (ClusterNode): codes unique across its processes, and joins
// with codes that another process handed out. Called outside the book's lock.
class InviteDirectory {
public:
    virtual ~InviteDirectory() = default;
    // Finds a code free across the cluster for this player and holds it there; then (on any
    // thread) calls reserved with it.
    virtual void reserve(const std::shared_ptr<Peer>& creator,
                         std::function<void(const std::string& code)> reserved) = 0;
    // A code of this process has died (expired, or its player left or was paired).
    virtual void died(const std::string& code, bool expired) = 0;
    // A code this process does not hold: the directory pairs the joiner or refuses it.
    virtual void joinElsewhere(const std::string& code, const std::shared_ptr<Peer>& joiner) = 0;
};

class Invites {
public:
    using PairedHandler =
        std::function<void(std::shared_ptr<Peer> creator, std::shared_ptr<Peer> friendPeer)>;

    Invites(ServerCounters& counters, PairedHandler paired) : counters(counters), paired(std::move(paired)) {}

    // A fresh code for this player, whose earlier code (if any) dies; the player hears it
    // (Peer::inviteOpened).
    void open(const std::shared_ptr<Peer>& creator, Clock::time_point now);
    // Pairs the joiner with the code's owner, or tells it why not (Peer::joinRefused). A code of
    // the joiner's own dies when it is paired, and lives on when it is refused.
    void join(std::string_view code, const std::shared_ptr<Peer>& joiner, Clock::time_point now);
    // The player's code dies: it left, or asked for another match.
    void withdraw(Peer& creator);
    // The player's code has run out by now: it dies, and true when it was alive until now.
    bool expire(Peer& creator, Clock::time_point now);

    std::size_t alive() const;

    // Cluster mode: set once, before the first player registers.
    void setDirectory(InviteDirectory* d) { directory = d; }
    // A friend on another process has taken this player's code: the player is on its way to its
    // seat. Null when the player holds no code any more (it left, asked for another match, or
    // the code expired).
    std::shared_ptr<Peer> takeFor(std::uint64_t creatorId, Clock::time_point now);

private:
    // Files the code as the creator's (a fresh one of this book's when code is empty) and tells it.
    void adopt(std::string code, const std::shared_ptr<Peer>& creator, Clock::time_point now);
    // Tells the directory of the codes that died while the lock was held.
    void announceDeaths();
    enum class State { Alive, Expired, Gone };
    struct Code {
        std::weak_ptr<Peer> creator;
        std::uint64_t creatorId = 0;
        std::string creatorUserId;  // the same player on another device has it for its own
        Clock::time_point expires{};
        State state = State::Alive;
    };
    // The lock is held.
    void kill(std::string code, State why, Clock::time_point now);
    void forgetOld(Clock::time_point now);

    ServerCounters& counters;
    PairedHandler paired;
    mutable std::mutex mutex;
    std::unordered_map<std::string, Code> codes;            // alive and remembered dead ones
    std::unordered_map<std::uint64_t, std::string> owned;   // player id -> its alive code
    std::deque<std::pair<Clock::time_point, std::string>> dead;  // in the order they died
    std::size_t aliveCount = 0;
    InviteDirectory* directory = nullptr;
    std::vector<std::pair<std::string, bool>> deaths;  // code, expired: not yet announced
};

}  // namespace server
