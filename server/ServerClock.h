#pragma once
// The clock everything the server times runs on: pings and the pong timeout, the silence,
// handshake and registration limits, closing handshakes, turn clocks and the message rate. It
// is the steady clock plus whatever Server::advanceClock has added, so that a test moves the
// server's time on instead of waiting for it; reading it costs one relaxed load more.
#include <atomic>
#include <chrono>

namespace server {

class Server;

class ServerClock {
public:
    using duration = std::chrono::steady_clock::duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ServerClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept {
        return time_point(std::chrono::steady_clock::now().time_since_epoch() +
                          duration(ahead.load(std::memory_order_relaxed)));
    }

private:
    friend class Server;  // which also wakes the timers that the move makes due
    static void advance(duration by) noexcept { ahead.fetch_add(by.count(), std::memory_order_relaxed); }

    static inline std::atomic<rep> ahead{0};
};

using Clock = ServerClock;

}  // namespace server
