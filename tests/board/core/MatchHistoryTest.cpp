// Taking moves back: every position of a played match can be reached again by undoing, exactly,
// and replaying the undone moves gives back the position they left.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "board/core/BotChoice.h"
#include "board/core/MatchState.h"
#include "board/core/MatchTestHelpers.h"

namespace {

// Everything a position is made of, as the rules expose it.
struct Position {
    std::vector<int> drawnEdges;
    std::vector<int> undrawn;
    std::vector<int> sideCounts;
    std::vector<int> owners;
    std::vector<int> scores;
    int current = 0;
    int movesMade = 0;
    size_t historySize = 0;
    bool completed = false;

    // Both loops run in rising id order, so equal boards give equal vectors. Of the history just
    // the length is kept; the first test compares the edge ids of the moves as it undoes them.
    static Position of(const MatchState& s) {
        Position p;
        for (int e = 0; e < s.edgeCount(); ++e) {
            if (s.isDrawn(e)) p.drawnEdges.push_back(e);
        }
        p.undrawn = s.undrawnEdges();
        p.sideCounts = s.hexEdgeCount();
        for (int h = 0; h < s.hexCount(); ++h) p.owners.push_back(s.owner(h));
        p.scores = s.playerScores();
        p.current = s.currentPlayer();
        p.movesMade = s.movesMade();
        p.historySize = s.history().size();
        p.completed = s.isGameCompleted();
        return p;
    }
    // Vectors compare element by element, so `undrawn` must also come back in its old order, not
    // merely with the same edges in it.
    bool operator==(const Position& o) const {
        return drawnEdges == o.drawnEdges && undrawn == o.undrawn && sideCounts == o.sideCounts &&
               owners == o.owners && scores == o.scores && current == o.current && movesMade == o.movesMade &&
               historySize == o.historySize && completed == o.completed;
    }
};

struct Case {
    const char* name;
    GridSize size;
    int seats;
    int prefilled;  // edges drawn for nobody before the first move (the first ids)
    unsigned seed;
};

// Medium bots take every hexagon offered, so these matches are full of captures and chains.
const Case kCases[] = {
    {"two hexagons, one seat", {2, 1}, 1, 0, 1},
    {"row of three, two seats", {3, 1}, 2, 0, 2},
    {"4x5, two seats", {4, 5}, 2, 0, 3},
    {"5x4, three seats", {5, 4}, 3, 0, 4},
    {"7x6, four seats", {7, 6}, 4, 0, 5},
    {"10x10, two seats", {10, 10}, 2, 0, 6},
    {"4x5, two seats, prefilled", {4, 5}, 2, 14, 7},
};

// Plays each case to its end while recording every position, then rebuilds sampled positions and
// checks each undo depth against that record. The checks read `after` and the history of `state`,
// so `state` itself is left as it finished and the undoing is done on other matches.
TEST(MatchHistory, UndoingNMovesFromAnyPositionRestoresThePositionNMovesEarlier) {
    int doubleCaptures = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const BoardGeometry board(c.size);
        MatchState state(board, c.seats);
        for (int e = 0; e < c.prefilled; ++e) state.applyPredrawnEdge(e);
        std::mt19937 gen(c.seed);

        std::vector<Position> after{Position::of(state)};  // after[k]: the position after k moves
        while (!state.isGameCompleted()) {
            const MoveResult move = state.drawEdge(BotChoice::findConnectingEdge(state, BotChoice::kMedium, gen));
            ASSERT_TRUE(move.accepted);
            doubleCaptures += move.completedCount == 2;
            after.push_back(Position::of(state));
        }
        // `after` also holds the start, hence one entry more than there were moves. The loop below
        // steps by count / 12: 63 moves give 5, so k runs 0, 5, ... 60. Two hexagons have at most
        // 11 edges to draw, where the quotient is 0 and the max keeps the loop moving.
        const int count = static_cast<int>(after.size()) - 1;
        ASSERT_EQ(static_cast<int>(state.history().size()), count);

        // From every position k, take back every n up to k, then replay them.
        for (int k = 0; k <= count; k += std::max(1, count / 12)) {
            // Predrawn edges are not in the history, so they have to be drawn again before the
            // moves are replayed.
            MatchState at(board, c.seats);
            for (int e = 0; e < c.prefilled; ++e) at.applyPredrawnEdge(e);
            for (int i = 0; i < k; ++i) at.drawEdge(state.history()[static_cast<size_t>(i)].edgeId);
            ASSERT_TRUE(Position::of(at) == after[static_cast<size_t>(k)]) << "replay to " << k;
            for (int n = 1; n <= k; ++n) {
                MatchState back = at;
                for (int i = 0; i < n; ++i) {
                    const MoveResult undone = back.undoLastMove();
                    ASSERT_TRUE(undone.accepted);
                    // Moves come back newest first: with k = 5 and n = 2 the history indices are
                    // 4, then 3. The board must then equal after[3], and the replay below draws
                    // indices 3 and 4 to reach after[5].
                    EXPECT_EQ(undone.edgeId, state.history()[static_cast<size_t>(k - 1 - i)].edgeId);
                }
                ASSERT_TRUE(Position::of(back) == after[static_cast<size_t>(k - n)])
                    << "undo " << n << " from " << k;
                for (int i = k - n; i < k; ++i) {
                    const MoveResult redo = back.drawEdge(state.history()[static_cast<size_t>(i)].edgeId);
                    ASSERT_TRUE(redo.accepted);
                    EXPECT_EQ(redo.completedCount, state.history()[static_cast<size_t>(i)].completedCount);
                }
                ASSERT_TRUE(Position::of(back) == after[static_cast<size_t>(k)]) << "redo " << n << " from " << k;
            }
        }
        // Goes all the way back from the finished match, which the sampled k may step over. The
        // refused undo comes before the comparison, so it must leave the position alone, prefilled
        // edges included.
        MatchState empty = state;
        for (int i = 0; i < count; ++i) empty.undoLastMove();
        EXPECT_FALSE(empty.undoLastMove().accepted);  // nothing left to take back
        EXPECT_TRUE(Position::of(empty) == after.front());
    }
    EXPECT_GT(doubleCaptures, 0) << "the table must take back double captures";
}

TEST(MatchHistory, UndoingADoubleCaptureGivesBothHexagonsBackAndTheTurnToTheMover) {
    const BoardGeometry row(GridSize{3, 1});
    MatchState state(row, 2);
    // Side 5 of hexagon 0 and side 2 of hexagon 1 are the same edge. These calls draw the other
    // five sides of each, so that one edge completes both.
    predraw(state, row, 0, {0, 1, 2, 3, 4});
    predraw(state, row, 1, {0, 1, 3, 4, 5});
    // Passing the turn makes seat 1 the capturer, so an undo that fell back to seat 0 would show.
    state.drawEdge(sideId(row, 2, 0));  // seat 0, nothing won: seat 1 to move
    const Position before = Position::of(state);
    const MoveResult both = state.drawEdge(sideId(row, 0, 5));
    ASSERT_EQ(both.completedCount, 2);
    ASSERT_EQ(state.score(1), 2);

    const MoveResult undone = state.undoLastMove();
    EXPECT_EQ(undone.mover, 1);
    EXPECT_EQ(undone.completedCount, 2);
    EXPECT_TRUE(Position::of(state) == before);
    EXPECT_EQ(state.owner(0), MatchState::kNoOwner);
    EXPECT_EQ(state.owner(1), MatchState::kNoOwner);
    EXPECT_EQ(state.score(1), 0);
    EXPECT_EQ(state.currentPlayer(), 1);
}

TEST(MatchHistory, MovesBackToASeatsLastMoveCoverItAndEveryLaterMove) {
    const BoardGeometry board(GridSize{4, 5});
    MatchState state(board, 3);
    EXPECT_EQ(state.movesBackToLastMoveOf(0), 0);  // nobody has moved
    // Seats 0, 1, 2 each draw a plain side: seat 0 moved three moves ago.
    for (int seat = 0; seat < 3; ++seat) {
        // Three edges cannot close a six-sided hexagon, so no capture disturbs the order of the
        // seats.
        ASSERT_EQ(state.currentPlayer(), seat);
        ASSERT_EQ(state.drawEdge(state.undrawnEdges()[static_cast<size_t>(seat * 7)]).completedCount, 0);
    }
    // The result counts the moves to take back, the seat's own included: 3 for seat 0, 1 for seat
    // 2, which moved last.
    EXPECT_EQ(state.movesBackToLastMoveOf(0), 3);
    EXPECT_EQ(state.movesBackToLastMoveOf(2), 1);
    // A seat outside this three-seat match gets the same 0 as one that has not moved.
    EXPECT_EQ(state.movesBackToLastMoveOf(7), 0);
    for (int i = 0; i < 3; ++i) state.undoLastMove();
    EXPECT_EQ(state.currentPlayer(), 0);
    EXPECT_EQ(state.movesBackToLastMoveOf(0), 0);
}

TEST(MatchHistory, ThreeHintsAMatch) {
    const BoardGeometry board(GridSize{4, 5});
    MatchState state(board, 2);
    EXPECT_EQ(state.hintsLeft(), MatchState::kHintsPerMatch);
    for (int left = MatchState::kHintsPerMatch - 1; left >= 0; --left) {
        EXPECT_TRUE(state.takeHint());
        EXPECT_EQ(state.hintsLeft(), left);
    }
    EXPECT_FALSE(state.takeHint());
    EXPECT_EQ(state.hintsLeft(), 0);
    // `Position` holds no hint count, so the undo tests above cannot see a change in it. The draw
    // gives the undo a move to take back.
    state.drawEdge(0);
    state.undoLastMove();  // taking moves back gives no hints back
    EXPECT_EQ(state.hintsLeft(), 0);
}

}  // namespace
