#include "board/core/GameRandom.h"

#include <cmath>

namespace GameRandom {

int intInRange(std::mt19937& gen, int low, int high) {
    if (high <= low) return low;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1;
    if (span > 0xffffffffull) return static_cast<int>(static_cast<int64_t>(low) + gen());
    // Outputs at or above the largest multiple of span would favour small values: draw again.
    const uint64_t limit = (0x100000000ull / span) * span;
    uint64_t x = gen();
    while (x >= limit) x = gen();
    return static_cast<int>(static_cast<int64_t>(low) + static_cast<int64_t>(x % span));
}

float unitFloat(std::mt19937& gen) {
    float u = static_cast<float>(static_cast<double>(gen()) / 4294967296.0);
    return u < 1.0f ? u : std::nextafter(1.0f, 0.0f);
}

}  // namespace GameRandom
