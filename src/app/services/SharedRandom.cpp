/*
 * Keeps one function-local generator and reseeds it in place, so references already handed out
 * stay valid and follow the new sequence.
 */
#include "app/services/SharedRandom.h"

namespace GameRandom {
namespace {

std::mt19937 makeUnseeded() {
    std::random_device device;
    return std::mt19937(device());
}

} // namespace

std::mt19937& shared() {
    static std::mt19937 generator = makeUnseeded();
    return generator;
}

void seedShared(uint32_t seed) { shared().seed(seed); }

} // namespace GameRandom
