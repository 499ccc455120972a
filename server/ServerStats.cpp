/*
 * Turns close reasons into text, lets a thread sleep until the counters reach a state, and copies
 * the live atomics into a plain ServerStats.
 */
#include "server/ServerStats.h"

namespace server {

namespace {

// Indexed by CloseReason, so the order must follow the enum; the assertion below checks only the
// length.
constexpr const char* kCloseReasonNames[] = {
    "bad_registration", "registration_timeout", "handshake_timeout", "bad_request", "too_big",
    "bad_utf8", "flood", "slow_reader", "full", "ping_timeout", "cheat", "turn_timeout", "shutdown",
    "protocol_error", "peer_closed", "no_matchmaking", "resume_refused", "guessing",
};
static_assert(sizeof(kCloseReasonNames) / sizeof(kCloseReasonNames[0]) ==
              static_cast<std::size_t>(CloseReason::Count));

}  // namespace

const char* closeReasonName(CloseReason reason) {
    const auto i = static_cast<std::size_t>(reason);
    return i < static_cast<std::size_t>(CloseReason::Count) ? kCloseReasonNames[i] : "";
}

// done runs with the mutex held, so it must not change a gauge: changed() would lock the same
// mutex again.
bool CounterWatch::await(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    // Counted before done is first tested: a later change then sees a waiter and takes the mutex,
    // so its wake-up cannot fall between the test and the sleep.
    waiting.fetch_add(1);
    const bool reached = wake.wait_for(lock, limit, done);
    waiting.fetch_sub(1);
    return reached;
}

ServerStats ServerCounters::snapshot() const {
    ServerStats s;
    s.connections = connections.load();
    s.pending = pending.load();
    s.registered = registered.load();
    s.queued = queued.load();
    s.matches = matches.load();
    // total() is not lowered by fetch_sub: two players registered and one gone give registered 1,
    // registrations 2.
    s.registrations = registered.total();
    s.matchesStarted = matches.total();
    s.relayed = relayed.load();
    s.dropped = dropped.load();
    s.ignored = ignored.load();
    s.clusterDamaged = clusterDamaged.load();
    s.joinFailures = joinFailures.load();
    s.queueSkipped = queueSkipped.load();
    for (std::size_t i = 0; i < s.closed.size(); ++i) s.closed[i] = closed[i].load();
    s.latency = latency.snapshot();
    return s;
}

}  // namespace server
