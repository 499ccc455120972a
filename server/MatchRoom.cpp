#include "server/MatchRoom.h"

namespace server {

MatchRoom::MatchRoom(ServerCounters& counters, const ServerLog& log,
                     boost::asio::io_context& timerLoop, std::string gameId,
                     protocol::PlayerInfo p1, protocol::PlayerInfo p2, TurnTimes times)
    : gameId(std::move(gameId)),
      players{std::move(p1), std::move(p2)},
      counters(counters),
      log(log),
      referee(players[0].user.uId, players[1].user.uId, times),
      turnTimer(timerLoop) {}

const char* MatchRoom::relay(int from, const protocol::Request& request, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex);
    const int to = 1 - from;
    if (over || request.to != players[to].clientId) {
        counters.dropped.fetch_add(1);
        return nullptr;
    }
    const auto ruling = referee.onPayload(from, request.payload, now);
    switch (ruling.verdict) {
    case MatchReferee::Verdict::Relay:
        if (auto peer = seats[to].lock()) {
            // Counted first, so that the count is in by the time the opponent reads it.
            counters.relayed.fetch_add(1);
            peer->sendRelayed(request.payloadJson);
            counters.latency.observe(Clock::now() - now);
        }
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

bool MatchRoom::isOver() {
    std::lock_guard<std::mutex> lock(mutex);
    return over;
}

void MatchRoom::endLocked(int leaver, const char* why, bool interrupted) {
    if (over) return;
    over = true;
    turnTimer.cancel();
    timerArmed = false;
    counters.matches.fetch_sub(1);
    log("match %s over: %s left (%s)", gameId.c_str(), printable(players[leaver].clientId).c_str(),
        why);
    static const Message left =
        makeMessage(protocol::buildServerMessage(protocol::ServerKind::OpponentLeft));
    if (auto peer = seats[1 - leaver].lock()) {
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
    timerArmed = true;
    armedFor = *deadline;
    turnTimer.expires_at(*deadline);
    turnTimer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        if (ec == boost::asio::error::operation_aborted) return;
        std::lock_guard<std::mutex> lock(self->mutex);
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
        if (s) s->closeWith(CloseCode::PolicyError, "turn time exceeded", CloseReason::TurnTimeout);
    });
}

}  // namespace server
