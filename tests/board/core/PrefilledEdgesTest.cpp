/*
 * Checks the lists of edge ids that are drawn before a match starts, by applying them to a real
 * match state and by working out the expected list independently. Random engines are passed by
 * reference and move on with each call, so the order of calls matters throughout. Where a test
 * needs the exact outcome, it runs a second engine from the same seed or a copy and makes the same
 * draws in the same order. The other tests check limits and shapes over many trials.
 */
#include "board/core/PrefilledEdges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "board/core/BoardGeometry.h"
#include "board/core/GameRandom.h"
#include "board/core/MatchRules.h"
#include "board/core/MatchState.h"

namespace {

const GridSize kOnlineBoard{4, 5};  // 4 columns, 5 rows: 20 hexagons, 77 edges

// Looks for `b` among the hexagons on either side of each of a's six edges. Call it with two
// different hexagons: every side of `a` also lists `a` itself, so a == b gives true.
bool neighbours(const BoardGeometry& board, int a, int b) {
    for (int side = 0; side < 6; ++side) {
        const auto& hexes = board.edge(board.sideEdgeId(a, side)).sharedHexIndices;
        if (hexes[0] == b || hexes[1] == b) return true;
    }
    return false;
}

TEST(PrefilledEdges, FullHexagonsGiveTheirSidesSortedOnce) {
    const BoardGeometry board(kOnlineBoard);
    ASSERT_EQ(board.edgeCount(), 77);
    std::mt19937 gen(3);
    int adjacentPairs = 0;
    for (int trial = 0; trial < 400; ++trial) {
        // Runs through 2 to 7: trial 0 gives 2, trial 5 gives 7, trial 6 starts again at 2.
        const int full = 2 + trial % 6;
        const std::vector<int> edges = PrefilledEdges::generatePrefilledEdges(kOnlineBoard, full, 0, gen);
        ASSERT_TRUE(std::is_sorted(edges.begin(), edges.end()));
        // Finds repeats just because the list is sorted, which also makes front and back the
        // smallest and largest id below.
        ASSERT_EQ(std::adjacent_find(edges.begin(), edges.end()), edges.end()) << "repeated id";
        ASSERT_TRUE(edges.front() >= 0 && edges.back() < 77);

        // Drawn on a board, the ids close at least `full` hexagons and every closed hexagon's
        // sides are all in the list: no stray sides.
        MatchState state(board, 2);
        for (int id : edges) ASSERT_TRUE(state.applyPredrawnEdge(id));
        // More than `full` can be closed: a hexagon that was not chosen is closed too when all six
        // of its neighbours were.
        std::vector<int> closed;
        for (int h = 0; h < board.hexCount(); ++h) {
            if (state.sideCount(h) == 6) closed.push_back(h);
        }
        ASSERT_GE(static_cast<int>(closed.size()), full);
        std::set<int> sides;
        for (int h : closed) sides.insert(board.hexEdgeIds(h).begin(), board.hexEdgeIds(h).end());
        // Every side of a closed hexagon is drawn and so is in the list. As the list has no
        // repeats, equal sizes mean the two hold the same ids.
        EXPECT_EQ(sides.size(), edges.size());

        // Two hexagons cannot close a third, so `closed` holds exactly the chosen pair: 6 + 6 = 12
        // sides, or 11 when they share one.
        if (full == 2) {
            const bool adjacent = neighbours(board, closed[0], closed[1]);
            adjacentPairs += adjacent ? 1 : 0;
            EXPECT_EQ(edges.size(), adjacent ? 11u : 12u);
        }
    }
    EXPECT_GT(adjacentPairs, 0);
}

TEST(PrefilledEdges, PartialHexagonsAddOneToFourNewSides) {
    const BoardGeometry board(kOnlineBoard);
    std::mt19937 gen(8);
    bool sawSkip = false;
    for (int trial = 0; trial < 300; ++trial) {
        const std::vector<int> edges = PrefilledEdges::generatePrefilledEdges(kOnlineBoard, 2, 6, gen);
        // A set is used here because the sides of partial hexagons are appended in shuffled order,
        // so repeats need not be next to each other.
        const std::set<int> unique(edges.begin(), edges.end());
        ASSERT_EQ(unique.size(), edges.size()) << "an id appears twice";
        MatchState state(board, 2);
        int closed = 0;
        for (int id : edges) ASSERT_TRUE(state.applyPredrawnEdge(id));
        for (int h = 0; h < board.hexCount(); ++h) closed += state.sideCount(h) == 6 ? 1 : 0;
        EXPECT_GE(closed, 2);
        // Full part: at most 12 ids; each partial hexagon adds at most 4 more.
        EXPECT_LE(edges.size(), 12u + 6u * 4u);
        // Without a skip the shortest list is 11 ids for two adjacent full hexagons plus one for
        // each of the six partial ones. Fewer than 17 therefore proves a skip, though longer lists
        // may contain one too.
        sawSkip = sawSkip || edges.size() < 11u + 6u;
    }
    EXPECT_TRUE(sawSkip);
}

// Replayed draw by draw: each partial hexagon draws its count even when it is skipped, and one
// with any side already listed gets none at all (not just its free sides).
TEST(PrefilledEdges, PartialHexagonsDrawTheirCountThenSkipOrAddShuffledSides) {
    const BoardGeometry board(kOnlineBoard);
    int skipped = 0;
    for (unsigned seed = 0; seed < 200; ++seed) {
        std::mt19937 gen(seed), replay(seed);
        const std::vector<int> edges = PrefilledEdges::generatePrefilledEdges(kOnlineBoard, 1, 5, gen);

        std::vector<int> order(20);
        for (int i = 0; i < 20; ++i) order[static_cast<size_t>(i)] = i;
        // The first hexagon of the shuffled order is the full one and the next five are the
        // partial ones.
        GameRandom::shuffle(replay, order);
        const auto& full = board.hexEdgeIds(order[0]);
        std::vector<int> expected(full.begin(), full.end());
        for (size_t i = 1; i <= 5; ++i) {
            // Has to stay ahead of the skip check: drawing the count later would leave `replay`
            // out of step with `gen` after the first skipped hexagon.
            const int count = GameRandom::intInRange(replay, 1, 4);
            const auto& ids = board.hexEdgeIds(order[i]);
            if (std::any_of(ids.begin(), ids.end(), [&](int id) {
                    return std::find(expected.begin(), expected.end(), id) != expected.end();
                })) {
                ++skipped;
                continue;
            }
            std::vector<int> pick(ids.begin(), ids.end());
            GameRandom::shuffle(replay, pick);
            expected.insert(expected.end(), pick.begin(), pick.begin() + count);
        }
        EXPECT_EQ(edges, expected) << "seed " << seed;
        // Comparing the engines catches a surplus or missing draw that happens not to change the
        // list.
        EXPECT_EQ(gen, replay) << "seed " << seed;
    }
    EXPECT_GT(skipped, 0);
}

TEST(PrefilledEdges, CountsOutsideTheBoardAreCutDown) {
    std::mt19937 gen(1);
    EXPECT_TRUE(PrefilledEdges::generatePrefilledEdges(kOnlineBoard, 0, 0, gen).empty());
    EXPECT_TRUE(PrefilledEdges::generatePrefilledEdges(kOnlineBoard, -3, -1, gen).empty());
    EXPECT_TRUE(PrefilledEdges::generatePrefilledEdges(GridSize{0, 5}, 2, 0, gen).empty());
    // 99 is cut to the 20 hexagons there are. They use all 77 edges, which leaves nothing for the
    // five partial ones to add.
    EXPECT_EQ(PrefilledEdges::generatePrefilledEdges(kOnlineBoard, 99, 5, gen).size(), 77u);
}

TEST(PrefilledEdges, SameSeedSameEdges) {
    std::mt19937 a(42), b(42);
    const auto first = PrefilledEdges::generatePrefilledEdges(kOnlineBoard, 4, 3, a);
    // `a` and `b` have each made one call from the same seed here. The next line calls on `a`
    // again, now further along, and expects another list.
    EXPECT_EQ(first, PrefilledEdges::generatePrefilledEdges(kOnlineBoard, 4, 3, b));
    EXPECT_NE(first, PrefilledEdges::generatePrefilledEdges(kOnlineBoard, 4, 3, a));
}

TEST(PrefilledEdges, TossPrefillsOnlyTheLargestOnlineBoard) {
    std::mt19937 gen(6);
    std::vector<GridSize> without(MatchRules::kOnlineBoards.begin(), MatchRules::kOnlineBoards.end() - 1);
    without.push_back({5, 4});  // the largest board on its side
    for (GridSize size : without) {
        EXPECT_FALSE(PrefilledEdges::boardHasPrefilledEdges(size));
        // Engines compare by state, so this copy shows whether the toss drew anything.
        const std::mt19937 before = gen;
        EXPECT_TRUE(PrefilledEdges::tossPrefilledEdges(size, gen).empty());
        EXPECT_EQ(gen, before) << "no draw for a board without prefilled edges";
    }
    ASSERT_TRUE(PrefilledEdges::boardHasPrefilledEdges(kOnlineBoard));
    ASSERT_EQ(MatchRules::kPrefilledBoard, kOnlineBoard);
    std::set<int> fullCounts;
    for (int trial = 0; trial < 300; ++trial) {
        // Copied before the toss, so `replay` can draw the count first and then feed the same
        // generator call. This fixes the order inside the toss: count from 2 to 7, then the edges,
        // with no partial hexagons.
        std::mt19937 replay = gen;
        const int n = GameRandom::intInRange(replay, 2, 7);
        const std::vector<int> edges = PrefilledEdges::tossPrefilledEdges(kOnlineBoard, gen);
        EXPECT_EQ(edges, PrefilledEdges::generatePrefilledEdges(kOnlineBoard, n, 0, replay));
        fullCounts.insert(n);
    }
    EXPECT_EQ(fullCounts, (std::set<int>{2, 3, 4, 5, 6, 7}));
}

}  // namespace
