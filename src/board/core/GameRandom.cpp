#include "board/core/GameRandom.h"

#include <cmath>

namespace GameRandom {

int intInRange(std::mt19937& gen, int low, int high) {
    if (high <= low) return low;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1;
    if (span > 0xffffffffull) return static_cast<int>(static_cast<int64_t>(low) + gen());
    // Scale one 32-bit output into [0, span) with a multiply, and draw again in the rare case
    // that lands in the short leftover band that would favour some values (Lemire's method).
    uint64_t product = static_cast<uint64_t>(gen()) * span;
    uint32_t leftover = static_cast<uint32_t>(product);
    if (leftover < span) {
        const uint32_t threshold = static_cast<uint32_t>((0x100000000ull - span) % span);
        while (leftover < threshold) {
            product = static_cast<uint64_t>(gen()) * span;
            leftover = static_cast<uint32_t>(product);
        }
    }
    return static_cast<int>(static_cast<int64_t>(low) + static_cast<int64_t>(product >> 32));
}

float unitFloat(std::mt19937& gen) {
    float u = static_cast<float>(static_cast<double>(gen()) / 4294967296.0);
    return u < 1.0f ? u : std::nextafter(1.0f, 0.0f);
}

}  // namespace GameRandom
