#include "server/RegistrationGuard.h"

namespace server {
namespace {

// Addresses remembered at most; past it the oldest knowledge is dropped all at once, so an
// attacker with many addresses costs memory, not a slower server.
constexpr std::size_t kMaxAddresses = 100000;

}  // namespace

bool RegistrationGuard::mayTry(const std::string& address, Clock::time_point now) {
    if (address.empty()) return true;
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = failures.find(address);
    return it == failures.end() || it->second.hasToken(now);
}

void RegistrationGuard::failed(const std::string& address, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex);
    ++failedSinceSummary;
    if (!address.empty()) {
        if (failures.size() >= kMaxAddresses) failures.clear();
        failures.try_emplace(address, kRate, kBurst, now).first->second.take(now);
    }
    summariseIfDue(now);
}

void RegistrationGuard::refused(Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex);
    ++refusedSinceSummary;
    summariseIfDue(now);
}

void RegistrationGuard::summariseIfDue(Clock::time_point now) {
    if (now - lastSummary < kSummaryEvery) return;
    log("%llu failed registrations and %llu connections refused after too many, since the last "
        "report (%zu addresses on record)",
        static_cast<unsigned long long>(failedSinceSummary), static_cast<unsigned long long>(refusedSinceSummary),
        failures.size());
    failedSinceSummary = refusedSinceSummary = 0;
    lastSummary = now;
}

}  // namespace server
