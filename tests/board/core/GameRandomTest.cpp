/*
 * Checks the random helpers with generators of fixed seeds, so each run sees the same numbers and
 * a tolerance cannot fail on one run and pass on the next.
 */
#include "board/core/GameRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

TEST(GameRandom, IntegersCoverTheClosedRangeEvenly) {
    std::mt19937 gen(3);
    std::array<int, 4> hits{};
    for (int i = 0; i < 40000; ++i) {
        const int v = GameRandom::intInRange(gen, 1, 4);
        ASSERT_TRUE(v >= 1 && v <= 4) << v;
        ++hits[static_cast<size_t>(v - 1)];
    }
    // Each value is expected 40000 / 4 = 10000 times with a standard deviation of about 87, so 400
    // allows more than four deviations.
    for (int h : hits) EXPECT_NEAR(h, 10000, 400);
    EXPECT_EQ(GameRandom::intInRange(gen, 5, 5), 5);
    // With the bounds reversed the first one comes back.
    EXPECT_EQ(GameRandom::intInRange(gen, 5, 2), 5);
    const int wide = GameRandom::intInRange(gen, -2147483647 - 1, 2147483647);
    (void)wide;  // the full int range must not overflow
}

TEST(GameRandom, UnitFloatsStayBelowOne) {
    std::mt19937 gen(4);
    float lowest = 1, highest = 0;
    for (int i = 0; i < 100000; ++i) {
        const float u = GameRandom::unitFloat(gen);
        lowest = std::min(lowest, u);
        highest = std::max(highest, u);
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LT(highest, 1.0f);
    // 100000 draws make a value within 0.001 of each end all but certain.
    EXPECT_LT(lowest, 0.001f);
    EXPECT_GT(highest, 0.999f);
}

TEST(GameRandom, ShuffleKeepsTheElements) {
    std::mt19937 gen(5);
    std::vector<int> list = {1, 2, 3, 4, 5, 6, 7, 8};
    GameRandom::shuffle(gen, list);
    std::vector<int> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    std::vector<int> empty;
    GameRandom::shuffle(gen, empty);
    EXPECT_TRUE(empty.empty());
}

}  // namespace
