#include "board/core/ExpertBot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "board/core/BotChoice.h"
#include "board/core/CaptureGraph.h"
#include "board/core/GameRandom.h"
#include "board/core/MatchTestHelpers.h"

namespace {

// Hexagon 2 is ready to take at the end of the chain 0-1-2 on the rim; a second chain lies
// elsewhere. After taking hexagon 2 the expert either takes 1 and 0 too or declines them by
// drawing hexagon 0's rim side, leaving the pair to the opponent, who must then open the other
// chain.
class DoubleDealing : public ::testing::TestWithParam<bool> {
protected:
    BoardGeometry row{GridSize{8, 1}};

    MatchState position(int otherFirst, int otherLast, int seats = 2) {
        std::vector<int> open{row.sideEdgeId(0, 1), row.sideEdgeId(0, 5), row.sideEdgeId(1, 5)};
        openChain(open, row, otherFirst, otherLast);
        return positionWithOnlyOpen(row, open, seats);
    }

    // The expert's next moves; with the parameter set, by a solver whose budget is spent at
    // once, so that the long-chain rule decides every endgame move.
    std::vector<int> expertMoves(MatchState state, int count) {
        EndgameSolver solver(EndgameSolver::Limits{GetParam() ? 1 : 6400000, 16, 1000});
        std::vector<int> moves;
        std::mt19937 gen(3);
        for (int i = 0; i < count; ++i) {
            const int edge = ExpertBot::chooseEdge(state, gen, solver);
            moves.push_back(edge);
            state.drawEdge(edge);
        }
        // With more seats the two-seat solver is not asked; its budget bounds the search alone.
        if (state.playerCount() == 2) {
            EXPECT_EQ(solver.fallbacks(), GetParam() ? count : 0);
        }
        return moves;
    }
};

TEST_P(DoubleDealing, DeclinesTheLastTwoWhenALongChainFollows) {
    // With a chain of four left, taking everything hands it over: 3 - 4. Declining: 1 - 2 + 4.
    const std::vector<int> moves = expertMoves(position(4, 7), 2);
    EXPECT_EQ(moves[0], row.sideEdgeId(1, 5));  // takes hexagon 2
    EXPECT_EQ(moves[1], row.sideEdgeId(0, 1));  // declines 0 and 1
}

TEST_P(DoubleDealing, TakesEverythingWhenOnlyAShortChainFollows) {
    // With a single hexagon left, taking all three and giving it away is worth 3 - 1.
    const std::vector<int> moves = expertMoves(position(5, 5), 3);
    EXPECT_EQ(moves[0], row.sideEdgeId(1, 5));
    EXPECT_EQ(moves[1], row.sideEdgeId(0, 5));
    EXPECT_EQ(moves[2], row.sideEdgeId(0, 1));  // the last side of hexagon 0
}

// With three seats declining hands the two hexagons to the next seat and the chain of four to
// the one after it: the expert takes all three.
TEST_P(DoubleDealing, ThreeSeatsTakeEverythingEvenWhenALongChainFollows) {
    const std::vector<int> moves = expertMoves(position(4, 7, 3), 3);
    EXPECT_EQ(moves[0], row.sideEdgeId(1, 5));
    EXPECT_EQ(moves[1], row.sideEdgeId(0, 5));
    EXPECT_EQ(moves[2], row.sideEdgeId(0, 1));
}

INSTANTIATE_TEST_SUITE_P(ExactAndLongChainRule, DoubleDealing, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "LongChainRule" : "Exact"; });

// Hard play from a fresh board for `moves` edges, with a generator of its own.
MatchState playedRandomly(const BoardGeometry& board, unsigned seed, int moves, int seats = 2) {
    MatchState state(board, seats);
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

TEST(ExpertBot, ThreeSeatsPlayTheSafeEdgesLikeHard) {
    const BoardGeometry board(GridSize{5, 7});
    const MatchState position = playedRandomly(board, 99, 40, 3);
    const CaptureGraph graph(position);
    ASSERT_TRUE(graph.hasSafeLink());
    ASSERT_FALSE(std::all_of(graph.links().begin(), graph.links().end(),
                             [&](const CaptureGraph::Link& link) { return graph.isSafe(link); }));
    for (unsigned seed = 0; seed < 20; ++seed) {
        MatchState state = position;
        std::mt19937 gen(seed);
        const int edge = ExpertBot::chooseEdge(state, gen);
        EXPECT_TRUE(std::any_of(graph.links().begin(), graph.links().end(), [&](const CaptureGraph::Link& link) {
            return link.edgeId == edge && graph.isSafe(link);
        })) << seed;
    }
}

}  // namespace
