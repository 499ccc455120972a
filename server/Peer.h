#pragma once
// What the lobby and a match room see of a player and of a match, so that they need no
// networking: a Peer is one registered player's connection, a Room the match it plays in. A
// session is a Peer; a MatchRoom is a Room. Every Peer call is safe from any thread: the
// connection applies it on its own event loop, in the order of the calls.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "online/protocol/ClientMessages.h"
#include "online/protocol/ServerMessages.h"
#include "server/ServerClock.h"
#include "server/ServerStats.h"

namespace boost::asio {
class io_context;
}

namespace server {

// One text to send, shared by every connection it goes to.
using Message = std::shared_ptr<const std::string>;
inline Message makeMessage(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

// The WebSocket close codes the server ends a connection with.
enum class CloseCode : std::uint16_t {
    GoingAway = 1001,
    PolicyError = 1008,
    TryAgainLater = 1013,
};

class Room;

class Peer {
public:
    explicit Peer(std::uint64_t id) : id(id) {}
    virtual ~Peer() = default;
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    virtual void send(Message message) = 0;
    // Sends {"res":"nm","da":payloadJson}; the text is copied before this returns. A connection
    // builds it straight into its send queue, and gathers relays from other threads, so the hot
    // path of a match costs no allocation or hand-off of its own per message.
    virtual void sendRelayed(std::string_view payloadJson) {
        send(makeMessage(protocol::buildRelayed(payloadJson)));
    }
    // Runs the closing handshake with this code and reason and counts why.
    virtual void closeWith(CloseCode code, std::string reason, CloseReason why) = 0;
    // The lobby has paired this player: it takes its seat and hears the announcement, unless it
    // has left in the meantime, in which case it leaves the room at once.
    virtual void joinRoom(std::shared_ptr<Room> room, int seat, Message announcement) = 0;
    // joinRoom, then next runs once the announcement is queued behind what this player was
    // sent before (or it has left). Calls from different threads keep no order between them,
    // so whatever must reach this player after the announcement is started from next.
    virtual void joinRoomThen(std::shared_ptr<Room> room, int seat, Message announcement,
                              std::function<void()> next) {
        joinRoom(std::move(room), seat, std::move(announcement));
        if (next) next();
    }
    // Back in its seat after its line dropped (Room::away): takes the seat as joinRoom does and
    // hears state, the match as it stands, ahead of anything the room sends it afterwards.
    virtual void seatResumed(std::shared_ptr<Room> room, int seat, Message state) {
        joinRoom(std::move(room), seat, std::move(state));
    }
    // Another line of the same player has come back to this one's seat: this one is let go (its
    // departure no longer touches the match).
    virtual void seatTaken() {
        closeWith(CloseCode::PolicyError, "the match went on on another line", CloseReason::PeerClosed);
    }
    // The match this player sits in is over (after its opponent_left, if any, was sent).
    virtual void matchEnded() {}
    // Just paired with opponent, before the match opens: moves this player's connection to the
    // opponent's event loop where both can share one, so that what they relay to each other
    // never crosses threads; then runs next (on that loop, or on this player's own when it
    // stays). A connection that cannot move runs next at once.
    virtual void moveNextTo(Peer& opponent, std::function<void()> next) {
        (void)opponent;
        next();
    }

    // This player's code for a friend, alive for ttlSeconds, until expires (Invites).
    virtual void inviteOpened(const std::string& code, Clock::time_point expires, int ttlSeconds) {
        (void)expires;
        send(makeMessage(protocol::buildInviteCode(code, ttlSeconds)));
    }
    // This player's join with that code pairs nobody, and why.
    virtual void joinRefused(const std::string& code, protocol::JoinRefusal why) {
        send(makeMessage(protocol::buildJoinRefused(code, why)));
    }

    // The event loop this player's connection lives on, where a match's turn timer runs; null
    // for a player with no loop in this process.
    virtual boost::asio::io_context* loop() { return nullptr; }

    const std::uint64_t id;
    protocol::PlayerInfo player;  // written once, on the connection's loop, before it is queued
    bool queued = false;          // owned by the lobby and guarded by its lock
    // Paired and not seated yet: set by the lobby under its lock, cleared on the player's own loop
    // once its seat arrives. A quick match asked for meanwhile (a double tap) is refused, so a
    // player whose match is on its way is never queued and paired a second time.
    std::atomic<bool> seating{false};
};

// A match between two seats: seat 0 is the creator ("p1"), seat 1 the other player.
class Room {
public:
    virtual ~Room() = default;

    // Referees one in-game request from a seat and passes it on. Returns the cheat's reason
    // when the sender must go, else null.
    // now is when the request arrived.
    virtual const char* relay(int from, const protocol::Request& request, Clock::time_point now) = 0;
    // A player is gone (closed, silent, cheating or out of time): the match is over and the
    // other player hears of it at once. Only the first call does anything.
    virtual void leave(int seat, const char* why) = 0;
    // The player's server is stopping: the match ends with nobody winning. The other player is
    // not told its opponent left; its line is closed as this one's is (1001), so that neither
    // game counts a win or a loss.
    virtual void interrupt(int seat) = 0;
    // The line of the player in that seat ended without a quit (closed, dropped or silent), and
    // who was the connection holding the seat. A match the player may come back to keeps the
    // seat for its time away (see MatchRoom), one it may not ends as with leave; a line that
    // no longer holds the seat (another has resumed it) changes nothing.
    virtual void away(int seat, const Peer& who, const char* why) {
        (void)who;
        leave(seat, why);
    }
    virtual bool isOver() = 0;
};

}  // namespace server
