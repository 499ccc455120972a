#pragma once
// Failed registrations (a wrong application key, a malformed registration) counted per client
// address: an address that keeps failing may not try again for a while, so a key cannot be
// guessed at thousands of attempts a second, and the failures reach the log as one line a
// minute instead of one line each. Shared by every event loop; its mutex is taken alone.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/RateLimiter.h"
#include "server/ServerClock.h"
#include "server/ServerLog.h"

namespace server {

class RegistrationGuard {
public:
    // An address may fail kBurst times at once, then once every 1 / kRate seconds.
    static constexpr double kRate = 0.2;
    static constexpr double kBurst = 20;
    static constexpr auto kSummaryEvery = std::chrono::minutes(1);

    explicit RegistrationGuard(const ServerLog& log) : log(log) {}

    // Whether a client from this address may register now (false while its failures are
    // over the limit). An unknown address (empty) always may.
    bool mayTry(const std::string& address, Clock::time_point now);
    // A registration from this address failed; also writes the summary when one is due.
    void failed(const std::string& address, Clock::time_point now);
    // A connection refused by mayTry, counted in the summary.
    void refused(Clock::time_point now);

private:
    void summariseIfDue(Clock::time_point now);  // under the lock

    const ServerLog& log;
    std::mutex mutex;
    std::unordered_map<std::string, RateLimiter> failures;
    std::uint64_t failedSinceSummary = 0, refusedSinceSummary = 0;
    Clock::time_point lastSummary{};
};

}  // namespace server
