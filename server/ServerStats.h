#pragma once
// What the server counts: why connections ended, what was relayed or dropped, how many players
// are connected, queued and playing. Every part of the server adds to one ServerCounters; a
// ServerStats is a copy of it at one moment, for the health report and the tests.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "server/LatencyHistogram.h"

namespace server {

// Why the server ended a connection; each has a counter.
enum class CloseReason {
    BadRegistration,      // wrong key or a malformed registration (1008)
    RegistrationTimeout,  // no registration in time (1008)
    HandshakeTimeout,     // no complete HTTP or WebSocket handshake in time, or silent too long
    BadRequest,           // an HTTP request that is not one (400, 413 or 431)
    TooBig,               // a message over the size limit (1009)
    BadUtf8,              // a text frame that is not UTF-8 (1007)
    Flood,                // over the message rate (1008)
    SlowReader,           // does not read what it is sent
    Full,                 // over the connection limit (1013)
    PingTimeout,          // answered no ping in time
    Cheat,                // an illegal move or toss (1008)
    TurnTimeout,          // sat on its turn past the clock (1008)
    Shutdown,             // the server is stopping (1001)
    ProtocolError,        // a frame that breaks the WebSocket rules (1002, by the server)
    PeerClosed,           // the client closed or the line dropped
    NoMatchmaking,        // asked for a quick match while the cluster's Redis is away (1013)
    ResumeRefused,        // asked to come back to a match with no seat to come back to (1008)
    Guessing,             // too many joins with codes that pair nobody (1008)
    Count,
};

const char* closeReasonName(CloseReason reason);

struct ServerStats {
    std::int64_t connections = 0;  // open WebSocket connections
    std::int64_t pending = 0;      // accepted connections not (yet) WebSockets
    std::int64_t registered = 0;
    std::int64_t queued = 0;       // waiting for an opponent
    std::int64_t matches = 0;      // rooms with both players still there
    std::uint64_t registrations = 0;  // players registered since the start
    std::uint64_t matchesStarted = 0; // rooms opened since the start
    std::uint64_t relayed = 0;     // in-game payloads passed on
    std::uint64_t dropped = 0;     // in-game payloads not passed on (wrong addressee, no match...)
    std::uint64_t ignored = 0;     // texts that are not a request at all
    std::uint64_t clusterDamaged = 0;  // messages from other cluster processes that could not be read
    std::uint64_t joinFailures = 0;    // joins with a code that paired nobody
    std::uint64_t queueSkipped = 0;    // unreadable entries of the shared queue passed over, or the
                                       // queue's key found holding something else and remade
    std::array<std::uint64_t, static_cast<std::size_t>(CloseReason::Count)> closed{};
    LatencyHistogram::Snapshot latency;  // in-game messages, arrival to relay
};

// Wakes whoever waits for the counters to reach some state. A change costs one load more while
// nobody waits; the counts of messages, which change on every relay, do not wake anyone.
class CounterWatch {
public:
    void changed() {
        if (waiting.load() == 0) return;
        { const std::lock_guard<std::mutex> lock(mutex); }
        wake.notify_all();
    }
    // True once done() holds, false if it still does not after the limit.
    bool await(const std::function<bool()>& done, std::chrono::milliseconds limit);

private:
    std::atomic<int> waiting{0};
    std::mutex mutex;
    std::condition_variable wake;
};

// A count of connections or players; its changes wake the watch. It also keeps how many it
// has ever been given, for the totals in the metrics.
class Gauge {
public:
    explicit Gauge(CounterWatch& watch) : watch(watch) {}
    std::int64_t load() const { return value.load(); }
    std::uint64_t total() const { return added.load(); }
    void fetch_add(std::int64_t n) {
        value.fetch_add(n);
        added.fetch_add(static_cast<std::uint64_t>(n));
        watch.changed();
    }
    void fetch_sub(std::int64_t n) {
        value.fetch_sub(n);
        watch.changed();
    }

private:
    std::atomic<std::int64_t> value{0};
    std::atomic<std::uint64_t> added{0};
    CounterWatch& watch;
};

struct ServerCounters {
    CounterWatch watch;
    Gauge connections{watch}, pending{watch}, registered{watch}, queued{watch}, matches{watch};
    std::atomic<std::uint64_t> relayed{0}, dropped{0}, ignored{0}, clusterDamaged{0},
        queueSkipped{0}, joinFailures{0};
    std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(CloseReason::Count)> closed{};
    LatencyHistogram latency;

    void countClose(CloseReason r) {
        closed[static_cast<std::size_t>(r)].fetch_add(1);
        watch.changed();
    }
    ServerStats snapshot() const;
};

}  // namespace server
