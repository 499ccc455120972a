// The prefilled-edge manager numbers a board as the match screens do and draws its choice from
// the shared generator, exactly as the board core would with the same generator state.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/services/SharedRandom.h"
#include "board/shared/PDEdgesManager.h"
#include "board/core/BoardGeometry.h"
#include "board/core/PrefilledEdges.h"

namespace {

// Compares the manager with the board core in two ways: the edge numbers it gives each hexagon,
// and the edges it picks for a given generator state. Both tests use the one shared manager
// instance, so each call to generatePrefilledEdges has to replace what the previous board left
// behind.
TEST(PDEdgesManagerTest, NumbersEveryHexagonsSidesAsTheBoardDoes) {
    PDEdgesManager* manager = PDEdgesManager::getInstance();
    // The boards shrink from 77 edges to 38 to 6, so entries left over from a larger board would
    // show up in the counts.
    for (GridSize size : {GridSize{4, 5}, GridSize{3, 3}, GridSize{1, 1}}) {
        manager->generatePrefilledEdges(size, 0, 0);
        const BoardGeometry board(size);
        EXPECT_EQ(manager->getEdgeCount(), board.edgeCount());
        ASSERT_EQ(int(manager->getHexEdges().size()), board.hexCount());
        for (int hex = 0; hex < board.hexCount(); ++hex) {
            const auto& ids = manager->getHexEdges().at(hex);
            const auto& expected = board.hexEdgeIds(hex);
            // The four-iterator form of std::equal also compares lengths, so a missing or extra
            // side fails as well as a wrong order.
            EXPECT_TRUE(std::equal(ids.begin(), ids.end(), expected.begin(), expected.end())) << hex;
        }
    }
    EXPECT_EQ(PDEdgesManager::getInstance()->generatePrefilledEdges({4, 5}, 0, 0), std::vector<int>{});
    manager->clearVariables();
    EXPECT_EQ(manager->getEdgeCount(), 0);
    EXPECT_TRUE(manager->getHexEdges().empty());
}

TEST(PDEdgesManagerTest, DrawsWhatTheCoreDrawsFromTheSharedGenerator) {
    for (int full = 2; full <= 7; ++full) {
        GameRandom::seedShared(uint32_t(100 + full));
        const std::vector<int> drawn = PDEdgesManager::getInstance()->generatePrefilledEdges({4, 5}, full, 2);
        std::mt19937 same(uint32_t(100 + full));
        EXPECT_EQ(drawn, PrefilledEdges::generatePrefilledEdges({4, 5}, full, 2, same)) << full;
        // Comparing the next output of both generators catches an extra or missing draw even when
        // the chosen edges agree.
        EXPECT_EQ(GameRandom::shared()(), same()) << "the shared generator moved on by the same draws";
    }
}

}  // namespace
