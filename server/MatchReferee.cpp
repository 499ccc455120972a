/*
 * Rules on the payloads of one match and keeps the phase, the board and the turn clock that each
 * ruling rests on. A payload enters through onPayload: a toss builds a fresh board and starts the
 * first turn, a drawn edge is checked against that board and either ends the match or starts the
 * next turn, and a rematch wanted by both seats goes back to waiting for a toss. The clock is a
 * deadline while it runs and a stored remainder while it is paused; startTurn, pauseClock and
 * resumeClock keep the two in step.
 */
#include "server/MatchReferee.h"

#include <utility>

#include "board/core/BoardGeometry.h"
#include "board/core/MatchRules.h"
#include "board/core/PrefilledEdges.h"

namespace server {
namespace {

using protocol::PayloadKind;
using Verdict = MatchReferee::Verdict;

}  // namespace

MatchReferee::MatchReferee(std::string creatorUserId, std::string opponentUserId, TurnTimes t)
    : userIds{std::move(creatorUserId), std::move(opponentUserId)}, times(t) {}

// The match is read without a null check because onToss sets it before the phase becomes Playing.
int MatchReferee::mover() const {
    return currentPhase == Phase::Playing ? match->currentPlayer() : -1;
}

std::optional<Clock::time_point> MatchReferee::turnDeadline() const {
    if (currentPhase != Phase::Playing || paused) return std::nullopt;
    return deadline;
}

// The deadline itself already counts as late, so a wait that wakes exactly then finds the seat
// overdue.
int MatchReferee::overdueSeat(Clock::time_point now) const {
    return currentPhase == Phase::Playing && !paused && now >= deadline ? match->currentPlayer() : -1;
}

// With the default times a normal turn gets 15 + 5 = 20 s, an extra move 10 + 5 = 15 s and the
// first turn 15 + 5 + 4 = 24 s. On a paused clock the whole allowance is also stored, so that
// resumeClock hands it out in full.
void MatchReferee::startTurn(Clock::time_point now, bool extra) {
    deadline = now + (extra ? times.extraTurn : times.turn) + times.grace;
    if (firstMove) deadline += times.firstTurnExtra;
    if (paused) pausedLeft = deadline - now;
}

void MatchReferee::pauseClock(Clock::time_point now) {
    // A second pause must not measure again: the deadline stands still while now goes on, so 8 s
    // left would shrink to 5 s if the call came 3 s later.
    if (paused) return;
    paused = true;
    pausedLeft = deadline > now ? deadline - now : Clock::duration::zero();
}

void MatchReferee::resumeClock(Clock::time_point now) {
    if (!paused) return;
    paused = false;
    deadline = now + pausedLeft;
}

Clock::duration MatchReferee::clockLeft(Clock::time_point now) const {
    if (currentPhase != Phase::Playing) return Clock::duration::zero();
    // With 12 s to the deadline and 5 s of grace the mover is shown 7 s; inside the grace it is
    // shown zero although it is not yet overdue.
    const Clock::duration left = (paused ? pausedLeft : deadline - now) - times.grace;
    return left > Clock::duration::zero() ? left : Clock::duration::zero();
}

MatchReferee::Ruling MatchReferee::onPayload(int seat, const protocol::Payload& payload,
                                             Clock::time_point now) {
    switch (payload.kind) {
    case PayloadKind::Toss:
        if (currentPhase != Phase::AwaitingToss || seat != 0) {
            return {Verdict::Drop, "toss out of place"};
        }
        if (!payload.wellFormed) return {Verdict::Cheat, "malformed toss"};
        return onToss(payload.toss, now);
    case PayloadKind::Drawn:
        return onDrawn(seat, payload, now);
    case PayloadKind::OpponentQuit:
    case PayloadKind::OpponentTimeout:
        // The sender gives the match up; nothing follows but the rematch handshake, which the
        // clients do not offer after an abandoned match.
        currentPhase = Phase::Ended;
        // A quit after the end also withdraws a rematch wish already given.
        wantsRematch[0] = wantsRematch[1] = false;
        return {Verdict::Relay, ""};
    case PayloadKind::RematchInvite:
    case PayloadKind::RematchAccept:
        if (currentPhase != Phase::Ended) return {Verdict::Drop, "rematch out of place"};
        // Invite and accept count alike: one of either from each seat reopens the match, and a
        // repeat from the same seat changes nothing.
        wantsRematch[seat] = true;
        if (wantsRematch[0] && wantsRematch[1]) currentPhase = Phase::AwaitingToss;
        return {Verdict::Relay, ""};
    case PayloadKind::Other:
        break;
    }
    return {Verdict::Relay, ""};
}

MatchReferee::Ruling MatchReferee::onToss(const protocol::Toss& toss, Clock::time_point now) {
    // Only a match a game can play: a toss the opponent's game would refuse leaves it waiting,
    // and a board of no online match must not make the server build it.
    const GridSize size{toss.cols, toss.rows};
    switch (MatchRules::checkToss(size, toss.color, toss.preEdges)) {
    case MatchRules::TossFault::Playable:
        break;
    case MatchRules::TossFault::BoardSize:
        return {Verdict::Cheat, "toss with a bad board size"};
    case MatchRules::TossFault::Colour:
        return {Verdict::Cheat, "toss with a bad colour"};
    case MatchRules::TossFault::PrefilledEdges:
        return {Verdict::Cheat, "toss with bad prefilled edges"};
    }
    int first;
    if (toss.firstTurn == userIds[0]) {
        first = 0;
    } else if (toss.firstTurn == userIds[1]) {
        first = 1;
    } else {
        return {Verdict::Cheat, "toss names a stranger"};
    }

    const BoardGeometry geometry(size);
    auto next = std::make_unique<MatchState>(geometry, 2);
    // Prefilled edges go on the board but not into drawnInOrder, so whoever rebuilds the board
    // from moves() needs the toss as well.
    if (PrefilledEdges::boardHasPrefilledEdges(size)) {
        for (int id : toss.preEdges) next->applyPredrawnEdge(id);
    }
    next->setCurrentPlayer(first);
    match = std::move(next);
    drawnInOrder.clear();
    ++started;
    firstMove = true;
    wantsRematch[0] = wantsRematch[1] = false;
    // A board that the prefilled edges already complete is over at once; the turn started below
    // then has no effect, since the deadline is only reported while playing.
    currentPhase = match->isGameCompleted() ? Phase::Ended : Phase::Playing;
    startTurn(now, false);
    return {Verdict::Relay, ""};
}

MatchReferee::Ruling MatchReferee::onDrawn(int seat, const protocol::Payload& payload,
                                           Clock::time_point now) {
    switch (currentPhase) {
    case Phase::AwaitingToss:
        return {Verdict::Cheat, "move before the toss"};
    case Phase::Ended:
        return {Verdict::Cheat, "move after the end"};
    case Phase::Playing:
        break;
    }
    if (seat != match->currentPlayer()) return {Verdict::Cheat, "move out of turn"};
    // The index is checked for range before isDrawn looks it up, and a refused move leaves the
    // clock and the list of moves as they were.
    if (!payload.wellFormed || !match->isValidEdge(payload.idx)) {
        return {Verdict::Cheat, "move on an unknown edge"};
    }
    if (match->isDrawn(payload.idx)) return {Verdict::Cheat, "edge drawn twice"};
    const MoveResult result = match->drawEdge(payload.idx);
    if (!result.accepted) return {Verdict::Cheat, "move refused"};
    drawnInOrder.push_back(payload.idx);
    // Cleared before startTurn reads it, or the second turn would get the first turn's extra time
    // too.
    firstMove = false;
    if (result.matchOver) {
        currentPhase = Phase::Ended;
        wantsRematch[0] = wantsRematch[1] = false;
    } else {
        startTurn(now, result.extraMove);
    }
    return {Verdict::Relay, ""};
}

}  // namespace server
