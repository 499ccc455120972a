/*
 * Plays matches on small boards and checks turn order, scoring, extra moves, the end of a match
 * and the refusal of bad edges. Fixture tests that need nearly closed hexagons predraw sides
 * first, which leaves the turn alone and wins nothing for anybody, then draw the last edges as
 * real moves. They read both the returned MoveResult and the state. The other tests go round three
 * seats and play random matches to the end, comparing the state with counts rebuilt from the
 * board.
 */
#include "board/core/MatchState.h"

#include <gtest/gtest.h>

#include <random>

#include "board/core/GameRandom.h"
#include "board/core/MatchTestHelpers.h"

namespace {

// One row of three hexagons: 0 | 1 | 2, side 5 of one is side 2 of the next.
class ThreeInARow : public ::testing::Test {
protected:
    // Declared before `state`, which is built from it: members are initialised in this order.
    BoardGeometry board{GridSize{3, 1}};
    MatchState state{board, 2};
};

TEST_F(ThreeInARow, PlainMovePassesTheTurn) {
    const MoveResult move = state.drawEdge(sideId(board, 0, 0));
    EXPECT_TRUE(move.accepted);
    EXPECT_EQ(move.mover, 0);
    EXPECT_EQ(move.completedCount, 0);
    EXPECT_FALSE(move.extraMove);
    EXPECT_EQ(move.nextPlayer, 1);
    EXPECT_EQ(state.currentPlayer(), 1);
    EXPECT_EQ(state.sideCount(0), 1);
    EXPECT_EQ(state.movesMade(), 1);
}

// Side 5 of hexagon 0 is side 2 of hexagon 1, the one side each still lacks, so a single edge
// closes both. Hexagon 2 stays open, so the match goes on.
TEST_F(ThreeInARow, EdgeBetweenTwoFiveSidedHexagonsWinsBothAndOneExtraMove) {
    predraw(state, board, 0, {0, 1, 2, 3, 4});
    predraw(state, board, 1, {0, 1, 3, 4, 5});
    const int shared = sideId(board, 0, 5);
    const MoveResult move = state.drawEdge(shared);
    ASSERT_TRUE(move.accepted);
    EXPECT_EQ(move.completedCount, 2);
    EXPECT_EQ(move.completedHexes[0], 0);  // the creating hexagon first
    EXPECT_EQ(move.completedHexes[1], 1);
    EXPECT_TRUE(move.extraMove);
    EXPECT_FALSE(move.matchOver);
    EXPECT_EQ(move.nextPlayer, 0);
    EXPECT_EQ(state.score(0), 2);
    EXPECT_EQ(state.owner(0), 0);
    EXPECT_EQ(state.owner(1), 0);
    EXPECT_EQ(state.owner(2), MatchState::kNoOwner);
}

TEST_F(ThreeInARow, LastHexagonEndsTheMatchAndNothingMoreIsAccepted) {
    predraw(state, board, 0, {0, 1, 2, 3, 4, 5});  // neutral: prefilled hexagons belong to nobody
    predraw(state, board, 1, {0, 1, 3, 4});        // open: 5, shared with 2
    predraw(state, board, 2, {0, 1, 3, 4});        // open: 2 (shared) and 5
    EXPECT_EQ(state.neutralHexCount(), 1);
    EXPECT_EQ(state.currentPlayer(), 0);  // predrawing never moves the turn

    EXPECT_FALSE(state.drawEdge(sideId(board, 2, 5)).extraMove);  // seat 0, nothing won
    const MoveResult last = state.drawEdge(sideId(board, 1, 5));    // seat 1 closes 1 and 2
    EXPECT_TRUE(last.matchOver);
    EXPECT_EQ(last.completedCount, 2);
    // A move that ends the match grants no extra move, even though it closed two hexagons.
    EXPECT_FALSE(last.extraMove);
    EXPECT_TRUE(state.isGameCompleted());
    EXPECT_EQ(state.score(1), 2);
    EXPECT_EQ(state.movesMade(), 1);  // the closing move is not counted
    // The row has 16 edges: 6 + 4 + 4 = 14 were predrawn and the two moves took the rest.
    EXPECT_TRUE(state.undrawnEdges().empty());
    EXPECT_FALSE(state.drawEdge(0).accepted);
}

TEST_F(ThreeInARow, RejectedEdgesChangeNothing) {
    const int edge = sideId(board, 1, 0);
    ASSERT_TRUE(state.drawEdge(edge).accepted);
    const std::vector<int> counts = state.hexEdgeCount();
    const size_t undrawn = state.undrawnEdges().size();
    // An edge already drawn, one below the first id, one past the last, and one far outside.
    for (int bad : {edge, -1, board.edgeCount(), 1 << 30}) {
        const MoveResult move = state.drawEdge(bad);
        EXPECT_FALSE(move.accepted) << "edge " << bad;
        EXPECT_EQ(move.nextPlayer, 1);
        EXPECT_FALSE(state.applyPredrawnEdge(bad)) << "edge " << bad;
    }
    EXPECT_EQ(state.hexEdgeCount(), counts);
    EXPECT_EQ(state.undrawnEdges().size(), undrawn);
    EXPECT_EQ(state.currentPlayer(), 1);
    EXPECT_EQ(state.movesMade(), 1);
}

TEST(MatchState, TurnGoesRoundAllSeats) {
    const BoardGeometry board(GridSize{5, 5});
    MatchState state(board, 3);
    const int seats[] = {1, 2, 0, 1};
    for (int expected : seats) {
        // Four edges cannot close a hexagon of six sides, so each of these moves passes the turn.
        ASSERT_EQ(state.drawEdge(state.undrawnEdges().front()).completedCount, 0);
        EXPECT_EQ(state.currentPlayer(), expected);
    }
    state.setCurrentPlayer(7);  // out of range: ignored
    EXPECT_EQ(state.currentPlayer(), 1);
}

// Random whole matches keep the bookkeeping consistent: the side count of every hexagon is the
// number of drawn edges around it, scores add up to the owned hexagons, and the undrawn list
// stays in creation order.
TEST(MatchState, RandomMatchesKeepTheBookkeepingConsistent) {
    std::mt19937 gen(7);
    for (GridSize size : {GridSize{2, 1}, GridSize{4, 2}, GridSize{5, 6}, GridSize{7, 3}}) {
        const BoardGeometry board(size);
        MatchState state(board, 3);
        // A repeated id is refused, so the result is ignored and fewer than four edges may be
        // predrawn.
        for (int i = 0; i < 4; ++i) state.applyPredrawnEdge(GameRandom::intInRange(gen, 0, board.edgeCount() - 1));
        while (!state.isGameCompleted()) {
            const auto& undrawn = state.undrawnEdges();
            ASSERT_FALSE(undrawn.empty());
            ASSERT_TRUE(std::is_sorted(undrawn.begin(), undrawn.end()));
            const int edge = undrawn[static_cast<size_t>(GameRandom::intInRange(gen, 0, static_cast<int>(undrawn.size()) - 1))];
            ASSERT_TRUE(state.drawEdge(edge).accepted);
        }
        std::vector<int> expected(static_cast<size_t>(board.hexCount()), 0);
        for (const BoardEdge& edge : board.edges()) {
            ASSERT_TRUE(state.isDrawn(edge.id));
            // A rim edge counts for one hexagon and a shared edge for two.
            for (int i = 0; i < edge.sharedCount; ++i) ++expected[static_cast<size_t>(edge.sharedHexIndices[static_cast<size_t>(i)])];
        }
        EXPECT_EQ(state.hexEdgeCount(), expected);
        // Every hexagon is closed by now and counts once, for its owner or as neutral.
        int total = state.neutralHexCount();
        for (int s : state.playerScores()) total += s;
        EXPECT_EQ(total, board.hexCount());
    }
}

}  // namespace
