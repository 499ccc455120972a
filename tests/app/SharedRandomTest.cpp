#include "app/services/SharedRandom.h"

#include <gtest/gtest.h>
#include <numeric>

// --seed must replay every random choice: re-seeding restarts the one shared sequence, and the
// shortcuts draw from that same generator.
TEST(SharedRandom, ReseedingReplaysTheSameChoices) {
    auto draw = [] {
        std::vector<int> order(10);
        std::iota(order.begin(), order.end(), 0);
        GameRandom::shuffle(order);
        order.push_back(GameRandom::intInRange(1, 6));
        order.push_back(int(GameRandom::unitFloat() * 1000));
        order.push_back(int(GameRandom::shared()() % 1000));
        return order;
    };
    GameRandom::seedShared(2024);
    const auto first = draw();
    // The exact sequence of seed 2024: a change to the generator or its shortcuts breaks every
    // recorded replay, so it must show up here.
    EXPECT_EQ(first, (std::vector<int>{8, 3, 4, 0, 2, 1, 7, 9, 6, 5, 6, 106, 444}));
    GameRandom::seedShared(2024);
    EXPECT_EQ(draw(), first);
    GameRandom::seedShared(2025);
    EXPECT_NE(draw(), first);
}
