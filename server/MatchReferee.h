#pragma once
// The server's own view of one match between two players, so that a modified client can neither
// cheat nor stall. It reads every in-game payload before it is passed on: the creator's toss sets
// up the board (with the shared board core), each "drawn" must be the mover's and name an undrawn
// edge, and the turn clock says when a mover has been silent too long. Pure: no sockets, and the
// time is always an argument. The server's match room owns one and guards it with its lock.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/core/MatchState.h"
#include "online/protocol/Payloads.h"
#include "server/ServerClock.h"

namespace server {

// How long a mover may think before the server treats it as gone. The clients count 15 s for a
// turn and 10 s for the extra move after a completed hexagon; the grace covers latency and the
// animations between moves, and the first move of a match also waits for the matching screen's
// pause and the board's intro.
struct TurnTimes {
    Clock::duration turn = std::chrono::seconds(15);
    Clock::duration extraTurn = std::chrono::seconds(10);
    Clock::duration grace = std::chrono::seconds(5);
    Clock::duration firstTurnExtra = std::chrono::seconds(4);
};

class MatchReferee {
public:
    enum class Phase {
        AwaitingToss,  // a new match or an agreed rematch: only the creator's toss starts it
        Playing,
        Ended,         // completed, quit or timed out; a rematch handshake may follow
    };
    enum class Verdict {
        Relay,  // pass it on to the opponent
        Drop,   // not passed on; harmless, only counted
        Cheat,  // not passed on; the sender loses the match and is disconnected
    };
    struct Ruling {
        Verdict verdict;
        const char* reason;  // short, for the log and the close frame
    };

    // Seat 0 is the creator ("p1"), seat 1 the other player; the user ids name them in tosses.
    MatchReferee(std::string creatorUserId, std::string opponentUserId, TurnTimes times = {});

    Ruling onPayload(int seat, const protocol::Payload& payload, Clock::time_point now);

    // When the mover's time runs out; none unless a match is being played.
    std::optional<Clock::time_point> turnDeadline() const;
    // The seat whose time has run out at now, or -1.
    int overdueSeat(Clock::time_point now) const;

    // While a player is away the turn clock stands still: no deadline, nobody overdue. A move
    // made meanwhile starts a full turn that waits too. The clock goes on from where it stood.
    void pauseClock(Clock::time_point now);
    void resumeClock(Clock::time_point now);
    bool clockPaused() const { return paused; }
    // What the mover has left of its turn at now (the grace not counted); zero unless playing.
    Clock::duration clockLeft(Clock::time_point now) const;
    // Every edge drawn since the last toss, in the order drawn.
    const std::vector<int>& moves() const { return drawnInOrder; }

    Phase phase() const { return currentPhase; }
    int mover() const;                               // -1 unless playing
    const MatchState* state() const { return match.get(); }
    int matchesStarted() const { return started; }   // 1 after the first toss, 2 after a rematch

private:
    Ruling onToss(const protocol::Toss& toss, Clock::time_point now);
    Ruling onDrawn(int seat, const protocol::Payload& payload, Clock::time_point now);
    void startTurn(Clock::time_point now, bool extra);

    std::string userIds[2];
    TurnTimes times;
    Phase currentPhase = Phase::AwaitingToss;
    std::unique_ptr<MatchState> match;
    Clock::time_point deadline{};
    bool paused = false;
    Clock::duration pausedLeft{};  // deadline - the moment the clock stopped
    std::vector<int> drawnInOrder;
    bool wantsRematch[2] = {false, false};
    bool firstMove = true;
    int started = 0;
};

}  // namespace server
