#include "board/core/ExpertBot.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "board/core/BotChoice.h"
#include "board/core/CaptureGraph.h"
#include "board/core/GameRandom.h"
#include "board/core/MatchTestHelpers.h"

namespace {

// On one row every hexagon's sides 0, 1, 3 and 4 lie on the rim and side 5 is the next one's
// side 2. A chain over hexagons first..last leaves open the top-left side of the first, the
// sides between them and the top-right side of the last.
void openChain(std::set<int>& open, const BoardGeometry& row, int first, int last) {
    open.insert(row.sideEdgeId(first, 1));
    for (int hex = first; hex < last; ++hex) open.insert(row.sideEdgeId(hex, 5));
    open.insert(row.sideEdgeId(last, 0));
}

MatchState withOnlyOpen(const BoardGeometry& board, const std::set<int>& open) {
    MatchState state(board, 2);
    for (const BoardEdge& edge : board.edges()) {
        if (!open.count(edge.id)) state.applyPredrawnEdge(edge.id);
    }
    return state;
}

// Whatever the solver says a set of chains is worth, a full search over the edges agrees.
// (Hexagons mover minus opponent; the mover must open one.)
TEST(ExpertBot, ValuesOfChainsMatchTheirKnownValues) {
    const BoardGeometry row(GridSize{10, 1});
    struct Case {
        std::vector<int> lengths;
        int value;
    };
    // One chain: the opponent takes it all. 2 + 2: opening one in the middle leaves two single
    // hexagons, which cannot be declined. 3 + 3: the opponent declines the first to take the second.
    const Case cases[] = {
        {{1}, -1}, {{3}, -3}, {{1, 1}, 0}, {{2, 2}, 0}, {{1, 3}, 2}, {{3, 3}, -2},
        {{1, 1, 3}, -3}, {{4, 4}, -4}, {{2, 3}, 1}, {{1, 2, 4}, -3},
    };
    EndgameSolver solver;
    for (const Case& c : cases) {
        std::set<int> open;
        int first = 0;
        for (int length : c.lengths) {
            openChain(open, row, first, first + length - 1);
            first += length + 1;  // a drawn hexagon between chains
        }
        const MatchState state = withOnlyOpen(row, open);
        int value = 0;
        ASSERT_TRUE(solver.solve(state, value));
        EXPECT_EQ(value, c.value) << "chains of " << ::testing::PrintToString(c.lengths);
    }
}

// Hexagon 2 is ready to take at the end of the chain 0-1-2 on the rim; a second chain lies
// elsewhere. After taking hexagon 2 the expert either takes 1 and 0 too or declines them by
// drawing hexagon 0's rim side, leaving the pair to the opponent, who must then open the other
// chain.
class DoubleDealing : public ::testing::Test {
protected:
    BoardGeometry row{GridSize{8, 1}};

    MatchState position(int otherFirst, int otherLast) {
        std::set<int> open{row.sideEdgeId(0, 1), row.sideEdgeId(0, 5), row.sideEdgeId(1, 5)};
        openChain(open, row, otherFirst, otherLast);
        return withOnlyOpen(row, open);
    }

    std::vector<int> expertMoves(MatchState state, int count) {
        std::vector<int> moves;
        std::mt19937 gen(3);
        for (int i = 0; i < count; ++i) {
            const int edge = ExpertBot::chooseEdge(state, gen);
            moves.push_back(edge);
            state.drawEdge(edge);
        }
        return moves;
    }
};

TEST_F(DoubleDealing, DeclinesTheLastTwoWhenALongChainFollows) {
    // With a chain of four left, taking everything hands it over: 3 - 4. Declining: 1 - 2 + 4.
    const std::vector<int> moves = expertMoves(position(4, 7), 2);
    EXPECT_EQ(moves[0], row.sideEdgeId(1, 5));  // takes hexagon 2
    EXPECT_EQ(moves[1], row.sideEdgeId(0, 1));  // declines 0 and 1
}

TEST_F(DoubleDealing, TakesEverythingWhenOnlyAShortChainFollows) {
    // With a single hexagon left, taking all three and giving it away is worth 3 - 1.
    const std::vector<int> moves = expertMoves(position(5, 5), 3);
    EXPECT_EQ(moves[0], row.sideEdgeId(1, 5));
    EXPECT_EQ(moves[1], row.sideEdgeId(0, 5));
    EXPECT_EQ(moves[2], row.sideEdgeId(0, 1));  // the last side of hexagon 0
}

// Random play from a fresh board for `moves` edges, with a generator of its own.
MatchState playedRandomly(const BoardGeometry& board, unsigned seed, int moves) {
    MatchState state(board, 2);
    std::mt19937 gen(seed);
    for (int i = 0; i < moves && !state.isGameCompleted(); ++i) {
        const int edge = BotChoice::findConnectingEdge(state, BotChoice::kHard, gen);
        state.drawEdge(edge);
    }
    return state;
}

// The same seed gives the same choices: a position with safe edges left and one without.
TEST(ExpertBot, ChoicesAreFixedByTheSeed) {
    const BoardGeometry board(GridSize{5, 7});
    struct Case {
        int moves;
        bool safeLeft;
        std::vector<int> golden;  // five choices, each from a generator seeded 1 to 5
    };
    const Case cases[] = {
        {40, true, {55, 56, 66, 115, 33}},
        {92, false, {29, 29, 29, 29, 11}},  // two edges are equally good here
    };
    for (const Case& c : cases) {
        const MatchState position = playedRandomly(board, 99, c.moves);
        ASSERT_EQ(CaptureGraph(position).hasSafeLink(), c.safeLeft) << c.moves;
        std::vector<int> choices;
        for (unsigned seed = 1; seed <= 5; ++seed) {
            MatchState state = position;
            std::mt19937 gen(seed);
            choices.push_back(BotChoice::findConnectingEdge(state, BotChoice::kExpert, gen));
        }
        EXPECT_EQ(choices, c.golden) << "after " << c.moves << " moves";
    }
}

TEST(ExpertBot, ThreeSeatsTakeOrDeclineWithTheSolverAndOtherwisePlayLikeHard) {
    // The double-dealing position above, with three seats: the decline still wins the chain of four.
    const BoardGeometry row(GridSize{8, 1});
    std::set<int> open{row.sideEdgeId(0, 1), row.sideEdgeId(0, 5), row.sideEdgeId(1, 5)};
    openChain(open, row, 4, 7);
    MatchState state(row, 3);
    for (const BoardEdge& edge : row.edges()) {
        if (!open.count(edge.id)) state.applyPredrawnEdge(edge.id);
    }
    std::mt19937 gen(8);
    const int first = ExpertBot::chooseEdge(state, gen);
    EXPECT_EQ(first, row.sideEdgeId(1, 5));
    state.drawEdge(first);
    EXPECT_EQ(ExpertBot::chooseEdge(state, gen), row.sideEdgeId(0, 1));

    // With safe edges left it draws one of them, as hard does.
    const BoardGeometry board(GridSize{5, 5});
    MatchState fresh(board, 3);
    for (unsigned seed = 0; seed < 20; ++seed) {
        std::mt19937 g(seed);
        const int edge = ExpertBot::chooseEdge(fresh, g);
        const CaptureGraph graph(fresh);
        bool safe = false;
        for (const CaptureGraph::Link& link : graph.links()) safe = safe || (link.edgeId == edge && graph.isSafe(link));
        EXPECT_TRUE(safe) << seed;
    }
}

}  // namespace
