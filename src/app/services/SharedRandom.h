#pragma once
// The game's one shared generator: every random choice of every screen draws from it, through
// the GameRandom helpers, so a fixed --seed replays the same games.
#include "board/core/GameRandom.h"

#include <cstdint>
#include <random>

namespace GameRandom {

// The shared generator; seeded from the system's entropy on first use unless seedShared ran.
std::mt19937& shared();
// The --seed option: restarts the shared generator from this seed.
void seedShared(uint32_t seed);

inline int intInRange(int low, int high) { return intInRange(shared(), low, high); }
inline float unitFloat() { return unitFloat(shared()); }
template <typename T>
void shuffle(std::vector<T>& list) {
    shuffle(shared(), list);
}

} // namespace GameRandom
