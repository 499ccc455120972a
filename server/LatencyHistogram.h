#pragma once
// How long messages spend inside the server, from their arrival to their relay: counts in
// fixed buckets, so that any thread adds an observation with two atomic increments and
// GET /metrics reads the counts without stopping anyone.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace server {

class LatencyHistogram {
public:
    // Upper bounds of the buckets in microseconds; a last bucket takes everything slower.
    static constexpr std::array<std::int64_t, 14> kBoundsMicros{
        10, 25, 50, 100, 250, 500, 1000, 2500, 5000, 10000, 25000, 50000, 100000, 250000};
    static constexpr std::size_t kBuckets = kBoundsMicros.size() + 1;

    struct Snapshot {
        std::array<std::uint64_t, kBuckets> counts{};  // per bucket, not summed up
        std::uint64_t sumNanos = 0;
    };

    template <class Duration>
    void observe(Duration took) {
        const std::int64_t nanos =
            std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(took).count());
        std::size_t bucket = 0;
        while (bucket < kBoundsMicros.size() && nanos > kBoundsMicros[bucket] * 1000) ++bucket;
        counts[bucket].fetch_add(1, std::memory_order_relaxed);
        sumNanos.fetch_add(static_cast<std::uint64_t>(nanos), std::memory_order_relaxed);
    }

    Snapshot snapshot() const {
        Snapshot s;
        for (std::size_t i = 0; i < kBuckets; ++i) s.counts[i] = counts[i].load(std::memory_order_relaxed);
        s.sumNanos = sumNanos.load(std::memory_order_relaxed);
        return s;
    }

private:
    std::array<std::atomic<std::uint64_t>, kBuckets> counts{};
    std::atomic<std::uint64_t> sumNanos{0};
};

}  // namespace server
