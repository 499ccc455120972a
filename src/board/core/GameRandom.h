#pragma once
// The three ways the game draws from its one shared generator. Every caller goes through these,
// so a fixed seed replays the same match on every screen, in the simulation and in the tests.
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace GameRandom {

// Uniform integer in the closed range [low, high]; returns low when high <= low.
// Built on single 32-bit outputs, so the result does not depend on the standard library's
// distribution code.
int intInRange(std::mt19937& gen, int low, int high);

// One output divided by 2^32: uniform in [0, 1). Never returns 1.0f, although the division
// rounded to float would for the largest outputs.
float unitFloat(std::mt19937& gen);

// Uniform shuffle (Fisher-Yates from the back, one intInRange per position).
template <typename T>
void shuffle(std::mt19937& gen, std::vector<T>& list) {
    for (int i = static_cast<int>(list.size()) - 1; i > 0; --i) {
        int j = intInRange(gen, 0, i);
        if (j != i) std::swap(list[i], list[j]);
    }
}

}  // namespace GameRandom
