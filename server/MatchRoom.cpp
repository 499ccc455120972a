/*
 * Runs one match between two seats under one lock: it passes on what the referee lets through,
 * keeps the seat of a player who is away, and ends the match once. A message goes through relay to
 * the referee, then to the opponent's peer, and the turn timer follows the new deadline. Going
 * away pauses the referee's clock and starts the away timer; resume books the absence and restarts
 * the clock when both players are there. Every ending goes through endLocked, which sets over for
 * later calls and timer handlers to find. Functions named Locked expect the mutex to be held,
 * while the timer handlers take it themselves.
 */
#include "server/MatchRoom.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdio>
#include <stdexcept>

namespace server {
namespace {

// 128 bits from the system's cryptographic generator, as 32 hex digits.
std::string newResumeToken() {
    unsigned char bytes[16];
    // Without random bytes the constructor throws, and no room exists with a predictable token.
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a resume token");
    std::string text(2 * sizeof bytes, '0');
    // Each call writes two digits and a terminating zero, which the next call overwrites; the last
    // zero lands on the string's own terminator. The byte 10 becomes "0a".
    for (size_t i = 0; i < sizeof bytes; ++i) std::snprintf(&text[2 * i], 3, "%02x", bytes[i]);
    return text;
}

// Takes as long whichever bytes differ, so that the answer says nothing about a guess.
bool sameToken(std::string_view a, std::string_view b) {
    // The sizes must agree first, since the comparison reads a.size() bytes from both. An empty
    // token matches nothing, not even another empty one.
    return a.size() == b.size() && !a.empty() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

int wholeSeconds(Clock::duration d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    // Rounded up, so that a player with a little time left is not told zero: 1 ms gives 1, 2000 ms
    // gives 2 and 2001 ms gives 3.
    return ms <= 0 ? 0 : static_cast<int>((ms + 999) / 1000);
}

}  // namespace

// The referee's user ids come from players, because p1 and p2 have been moved from by then. This
// relies on players being declared before referee in the class.
MatchRoom::MatchRoom(ServerCounters& counters, const ServerLog& log,
                     boost::asio::io_context& timerLoop, std::string gameId,
                     protocol::PlayerInfo p1, protocol::PlayerInfo p2, TurnTimes times,
                     Clock::duration resumeWindow)
    : gameId(std::move(gameId)),
      players{std::move(p1), std::move(p2)},
      counters(counters),
      log(log),
      referee(players[0].user.uId, players[1].user.uId, times),
      turnTimer(timerLoop),
      resumeWindow(resumeWindow),
      awayTimer(timerLoop) {
    for (int i = 0; i < 2; ++i) {
        if (!mayResume(i)) continue;
        grants[i].token = newResumeToken();
        grants[i].seconds = wholeSeconds(resumeWindow);
    }
}

// With a window of zero, the default, nobody may resume and away ends the match at once.
bool MatchRoom::mayResume(int index) const {
    return resumeWindow > Clock::duration::zero() &&
           players[index].user.mpVer >= protocol::kResumeVersion;
}

const protocol::ResumeGrant* MatchRoom::grant(int index) const {
    return mayResume(index) ? &grants[index] : nullptr;
}

// Returns null unless the sender cheated; then the match has already ended with the sender as the
// leaver, and the text says why.
const char* MatchRoom::relay(int from, const protocol::Request& request, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex);
    const int to = 1 - from;
    // A message from a seat marked away, or addressed to anyone but the opponent, is only counted
    // as dropped and never reaches the referee.
    if (over || awayNow[from] || request.to != players[to].clientId) {
        counters.dropped.fetch_add(1);
        return nullptr;
    }
    const auto ruling = referee.onPayload(from, request.payload, now);
    switch (ruling.verdict) {
    case MatchReferee::Verdict::Relay:
        if (request.payload.kind == protocol::PayloadKind::Toss) {
            // Stored only after the referee let it pass, so a refused toss cannot replace the
            // set-up that snapshotLocked gives to a returning player.
            hasToss = true;
            toss = request.payload.toss;
        }
        // A player away hears the match as it stands when it comes back.
        if (auto peer = awayNow[to] ? nullptr : seats[to].lock()) {
            // Counted first, so that the count is in by the time the opponent reads it.
            counters.relayed.fetch_add(1);
            peer->sendRelayed(request.payloadJson);
            counters.latency.observe(Clock::now() - now);
        }
        // Comes after the ruling, which may have moved the deadline or ended play.
        armTurnTimerLocked();
        return nullptr;
    case MatchReferee::Verdict::Drop:
        counters.dropped.fetch_add(1);
        return nullptr;
    case MatchReferee::Verdict::Cheat:
        counters.dropped.fetch_add(1);
        endLocked(from, ruling.reason);
        return ruling.reason;
    }
    return nullptr;
}

void MatchRoom::leave(int index, const char* why) {
    std::lock_guard<std::mutex> lock(mutex);
    endLocked(index, why);
}

void MatchRoom::interrupt(int index) {
    std::lock_guard<std::mutex> lock(mutex);
    endLocked(index, closeReasonName(CloseReason::Shutdown), true);
}

void MatchRoom::away(int index, const Peer& who, const char* why) {
    std::lock_guard<std::mutex> lock(mutex);
    if (over) return;
    // A resume may fill the seat before the old line reports its end; without this test that late
    // report would mark the returned player as away.
    if (seats[index].lock().get() != &who) return;  // another line has this seat now
    const auto now = Clock::now();
    if (awayNow[index]) return;
    // This absence has not begun yet, so only earlier ones count: of a 60 s window with 45 s used,
    // 15 s are left and the seat is kept.
    if (!mayResume(index) || referee.phase() == MatchReferee::Phase::Ended ||
        awayLeftLocked(index, now) <= Clock::duration::zero()) {
        endLocked(index, why);
        return;
    }
    // The flag and the start time come before the timers, which are computed from them, and the
    // clock is paused before armTurnTimerLocked, which then finds no deadline and cancels its
    // wait.
    awayNow[index] = true;
    awaySince[index] = now;
    referee.pauseClock(now);
    armTurnTimerLocked();
    armAwayTimerLocked();
    log("match %s: %s away (%s)", gameId.c_str(), printable(players[index].clientId).c_str(), why);
    const int other = 1 - index;
    if (auto peer = awayNow[other] ? nullptr : seats[other].lock()) {
        if (mayResume(other)) {
            peer->send(makeMessage(protocol::buildOpponentAway(wholeSeconds(awayLeftLocked(index, now)))));
        }
    }
}

const char* MatchRoom::resume(std::string_view clientId, std::string_view token,
                              const std::shared_ptr<Peer>& peer, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex);
    int index = -1;
    for (int i = 0; i < 2; ++i) {
        if (players[i].clientId == clientId && mayResume(i)) index = i;
    }
    if (index < 0) return "not a player of this match";
    // Checked before over, so that only the token's holder learns that the match has ended.
    if (!sameToken(token, grants[index].token)) return "wrong resume token";
    if (over) return "the match is over";
    const bool wasAway = awayNow[index];
    if (wasAway) {
        // The time may have run out before the away timer's handler got the lock; the match then
        // ends here just as it would there.
        if (awayLeftLocked(index, now) <= Clock::duration::zero()) {
            endLocked(index, "did not come back in time");
            return "the time to come back has run out";
        }
        // The running absence is booked and its flag cleared together, as awayLeftLocked adds
        // both. In a 60 s window, absences of 20 s and 15 s leave 25 s.
        awayUsed[index] += now - awaySince[index];
        awayNow[index] = false;
    } else if (auto old = seats[index].lock(); old && old != peer) {
        // The old line has not noticed it is gone: it lets go of the seat.
        old->seatTaken();
    }
    seats[index] = peer;
    // If the other player is still away the clock stays paused until that one returns too.
    if (!awayNow[1 - index]) referee.resumeClock(now);
    armTurnTimerLocked();
    armAwayTimerLocked();
    log("match %s: %s back", gameId.c_str(), printable(players[index].clientId).c_str());
    // The snapshot is taken after the clock has restarted, and handed over under the lock, so no
    // move can be ruled on in between.
    peer->seatResumed(shared_from_this(), index,
                      makeMessage(protocol::buildResumed(snapshotLocked(index, now))));
    const int other = 1 - index;
    if (auto o = awayNow[other] ? nullptr : seats[other].lock()) {
        static const Message back =
            makeMessage(protocol::buildServerMessage(protocol::ServerKind::OpponentBack));
        // When a new line merely replaced an old one, the opponent was never told of an absence
        // and hears nothing now.
        if (wasAway && mayResume(other)) o->send(back);
    }
    return nullptr;
}

bool MatchRoom::isOver() {
    std::lock_guard<std::mutex> lock(mutex);
    return over;
}

// May go below zero once the window is overdrawn; callers compare with zero, and wholeSeconds
// turns a negative value into 0.
Clock::duration MatchRoom::awayLeftLocked(int index, Clock::time_point now) const {
    Clock::duration used = awayUsed[index];
    if (awayNow[index]) used += now - awaySince[index];
    return resumeWindow - used;
}

protocol::MatchSnapshot MatchRoom::snapshotLocked(int index, Clock::time_point now) const {
    protocol::MatchSnapshot s;
    s.gameId = gameId;
    switch (referee.phase()) {
    case MatchReferee::Phase::AwaitingToss:
        s.phase = "toss";
        break;
    case MatchReferee::Phase::Playing:
        s.phase = "playing";
        break;
    case MatchReferee::Phase::Ended:
        s.phase = "ended";
        break;
    }
    // Once a rematch is agreed the referee still holds the finished board until the next toss, and
    // its edges and scores must not be sent as the new match's.
    if (referee.phase() != MatchReferee::Phase::AwaitingToss && referee.state()) {
        s.edges = referee.moves();
        s.scores[0] = referee.state()->score(0);
        s.scores[1] = referee.state()->score(1);
        s.hasToss = hasToss;
        s.toss = toss;
    }
    const int mover = referee.mover();
    if (mover >= 0) s.turn = players[mover].user.uId;
    s.clockMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(referee.clockLeft(now)).count());
    s.awaySeconds = wholeSeconds(awayLeftLocked(index, now));
    return s;
}

void MatchRoom::endLocked(int leaver, const char* why, bool interrupted) {
    // Several endings can meet, such as a timeout and a lost line; only the first one lowers the
    // match count and sends messages.
    if (over) return;
    over = true;
    // A handler that is already due may run despite the cancel; it then finds over set and
    // returns.
    turnTimer.cancel();
    awayTimer.cancel();
    timerArmed = false;
    counters.matches.fetch_sub(1);
    log("match %s over: %s left (%s)", gameId.c_str(), printable(players[leaver].clientId).c_str(),
        why);
    static const Message left =
        makeMessage(protocol::buildServerMessage(protocol::ServerKind::OpponentLeft));
    // Nobody is told of a player away (its line is gone); a stopping server closes the other
    // line as its own, so that neither game counts a win or a loss.
    if (auto peer = awayNow[1 - leaver] ? nullptr : seats[1 - leaver].lock()) {
        if (interrupted) {
            peer->closeWith(CloseCode::GoingAway, "server shutting down", CloseReason::Shutdown);
        } else {
            peer->send(left);
        }
    }
    for (auto& seat : seats) {
        if (auto peer = seat.lock()) peer->matchEnded();
    }
}

// The wait holds the room, which nobody else may hold while both players are away.
void MatchRoom::armAwayTimerLocked() {
    awayTimer.cancel();
    if (!awayNow[0] && !awayNow[1]) return;
    const auto now = Clock::now();
    int first = awayNow[0] ? 0 : 1;
    // With 40 s left for seat 0 and 25 s for seat 1, the wait is set for seat 1.
    if (awayNow[0] && awayNow[1] && awayLeftLocked(1, now) < awayLeftLocked(0, now)) first = 1;
    awayTimer.expires_at(now + awayLeftLocked(first, now));
    awayTimer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        if (ec == boost::asio::error::operation_aborted) return;
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->over) return;
        const auto at = Clock::now();
        for (int i = 0; i < 2; ++i) {
            if (self->awayNow[i] && self->awayLeftLocked(i, at) <= Clock::duration::zero()) {
                self->endLocked(i, "did not come back in time");
                return;
            }
        }
        // Reached when the wait came due just as a player returned: it waits again for whoever is
        // still away, or not at all.
        self->armAwayTimerLocked();
    });
}

void MatchRoom::armTurnTimerLocked() {
    const auto deadline = referee.turnDeadline();
    if (!deadline) {
        if (timerArmed) turnTimer.cancel();
        timerArmed = false;
        return;
    }
    // Most moves push the deadline later: the wait already queued then wakes early, finds
    // nobody late and waits again, instead of every relayed move cancelling and requeueing a
    // wait on the timer's loop. Only an earlier deadline re-arms at once.
    if (timerArmed && armedFor <= *deadline) return;
    // Say a wait is queued for second 20. A normal move at second 3 sets the deadline to 23 and
    // keeps that wait, while an extra move at second 3 sets it to 18 and has to queue a new one.
    timerArmed = true;
    armedFor = *deadline;
    turnTimer.expires_at(*deadline);
    turnTimer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        if (ec == boost::asio::error::operation_aborted) return;
        std::lock_guard<std::mutex> lock(self->mutex);
        // This wait is spent; left set, the flag would make armTurnTimerLocked believe one is
        // still queued, and the next deadline would pass unnoticed.
        self->timerArmed = false;
        if (self->over) return;
        const int late = self->referee.overdueSeat(Clock::now());
        if (late < 0) {
            self->armTurnTimerLocked();
            return;
        }
        // Held before the end: ending may release the last other hold on the late player.
        const auto s = self->seats[late].lock();
        self->endLocked(late, "turn time exceeded");
        // Closed after the end, so that over is already set when the line's own departure reaches
        // the room.
        if (s) s->closeWith(CloseCode::PolicyError, "turn time exceeded", CloseReason::TurnTimeout);
    });
}

}  // namespace server
