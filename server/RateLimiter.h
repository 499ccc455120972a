#pragma once
// A token bucket: a client may send `rate` messages a second on average and `burst` at once.
#include <algorithm>
#include <chrono>

#include "server/ServerClock.h"

namespace server {

class RateLimiter {
public:
    RateLimiter(double rate, double burst, Clock::time_point now)
        : rate(rate), burst(burst), tokens(burst), last(now) {}

    // Takes one token; false when the bucket is empty.
    bool take(Clock::time_point now) {
        const double elapsed = std::chrono::duration<double>(now - last).count();
        last = now;
        tokens = std::min(burst, tokens + std::max(0.0, elapsed) * rate);
        if (tokens < 1) return false;
        tokens -= 1;
        return true;
    }

    // Whether take would succeed now, without taking.
    bool hasToken(Clock::time_point now) const {
        const double elapsed = std::chrono::duration<double>(now - last).count();
        return std::min(burst, tokens + std::max(0.0, elapsed) * rate) >= 1;
    }

private:
    double rate;
    double burst;
    double tokens;
    Clock::time_point last;
};

}  // namespace server
