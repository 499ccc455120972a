#pragma once
// Counters the game keeps (launches, wins, losses, matches played) live in a settings file a
// person can edit and come from other players over the network: moving one on never wraps and
// never leaves it below zero.
#include <limits>

namespace platform {

// value + amount, held within 0 and the largest int.
constexpr int counterPlus(int value, long long amount) {
    const long long sum = static_cast<long long>(value) + amount;
    if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return sum < 0 ? 0 : static_cast<int>(sum);
}

}  // namespace platform
