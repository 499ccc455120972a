#include "board/core/EndgameSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "board/core/BotChoice.h"
#include "board/core/CaptureGraph.h"
#include "board/core/ExhaustiveSearch.h"
#include "board/core/GameRandom.h"
#include "board/core/MatchTestHelpers.h"

namespace {

bool hasSafeEdge(const MatchState& state) { return CaptureGraph(state).hasSafeLink(); }

// Plays random safe edges until none is left, then random edges until at most `maxUndrawn`
// remain; nothing when the match ended first.
bool randomEndgame(MatchState& state, std::mt19937& gen, size_t maxUndrawn) {
    while (hasSafeEdge(state)) {
        const CaptureGraph graph(state);
        std::vector<int> safe;
        for (const CaptureGraph::Link& link : graph.links()) {
            if (graph.isSafe(link)) safe.push_back(link.edgeId);
        }
        state.drawEdge(safe[static_cast<size_t>(GameRandom::intInRange(gen, 0, static_cast<int>(safe.size()) - 1))]);
    }
    while (state.undrawnEdges().size() > maxUndrawn) {
        const auto& undrawn = state.undrawnEdges();
        state.drawEdge(undrawn[static_cast<size_t>(GameRandom::intInRange(gen, 0, static_cast<int>(undrawn.size()) - 1))]);
    }
    return !state.isGameCompleted();
}

// What drawing the edge is worth to the mover, by the exhaustive search of what follows.
int exhaustiveValueOfMove(const MatchState& state, int edge) {
    MatchState next = state;
    const MoveResult result = next.drawEdge(edge);
    if (result.matchOver) return result.completedCount;
    const int rest = ExhaustiveSearch(next).value();
    return result.extraMove ? result.completedCount + rest : -rest;
}

// 500 endgames on 4 x 4 and 5 x 4 boards: the solver's value and the value of the edge it picks
// both equal the exhaustive search's. A 4 x 4 endgame starts with 18 to 25 undrawn edges, a 5 x 4
// one with 22 to 30; most positions are played on at random down to 18 edges, which the
// exhaustive search covers quickly, and some are taken just as the last safe edge went.
TEST(EndgameSolver, AgreesWithExhaustiveSearchOnRandomEndgames) {
    struct Sample {
        GridSize size;
        int count;
        size_t playedDownTo;  // undrawn edges; kAsItStarts: not played on
        size_t atMost;        // undrawn edges the exhaustive search is given at the most
    };
    const size_t kAsItStarts = std::numeric_limits<size_t>::max();
    const Sample samples[] = {
        {GridSize{4, 4}, 225, 18, 18},
        {GridSize{4, 4}, 25, kAsItStarts, 21},
        {GridSize{4, 5}, 250, 18, 18},
    };
    std::mt19937 gen(2026);
    EndgameSolver solver;
    int checked = 0;
    int withTakeable = 0;
    for (const Sample& sample : samples) {
        const BoardGeometry board(sample.size);
        const GridSize size = sample.size;
        for (int found = 0; found < sample.count;) {
            MatchState state(board, 2);
            if (!randomEndgame(state, gen, sample.playedDownTo) || state.undrawnEdges().size() > sample.atMost) continue;
            ++found;
            const int expected = ExhaustiveSearch(state).value();
            int value = 0;
            ASSERT_TRUE(solver.solve(state, value)) << "budget ran out";
            ASSERT_EQ(value, expected) << "position " << found << " on " << size.rows << "x" << size.cols;
            const EndgameSolver::Decision decision = solver.decide(state, gen);
            ASSERT_TRUE(decision.exact);
            EXPECT_EQ(decision.value, expected);
            EXPECT_EQ(exhaustiveValueOfMove(state, decision.edgeId), expected)
                << "position " << found << " on " << size.rows << "x" << size.cols;
            if (!CaptureGraph(state).takeableHexes().empty()) ++withTakeable;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 500);
    EXPECT_GT(withTakeable, 50);  // the sample includes positions where something is offered
}

// Chains side by side on one row (a drawn hexagon between them). Values are the mover's
// hexagons minus the opponent's; the mover must open one.
TEST(EndgameSolver, ValuesOfChainsMatchTheExhaustiveSearch) {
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
        std::vector<int> open;
        int first = 0;
        for (int length : c.lengths) {
            openChain(open, row, first, first + length - 1);
            first += length + 1;
        }
        const MatchState state = positionWithOnlyOpen(row, open);
        int value = 0;
        ASSERT_TRUE(solver.solve(state, value));
        EXPECT_EQ(value, ExhaustiveSearch(state).value()) << "chains of " << ::testing::PrintToString(c.lengths);
        EXPECT_EQ(value, c.value) << "chains of " << ::testing::PrintToString(c.lengths);
    }
}

// A position given as its capture graph: each pair joins two neighbouring hexagons by their
// undrawn edge, or a hexagon and the rim (-1, a further rim side of it each time); every other
// edge of the board is drawn.
MatchState capturePosition(const BoardGeometry& board, const std::vector<std::pair<int, int>>& links) {
    std::vector<int> open;
    std::vector<int> rimSidesUsed(static_cast<size_t>(board.hexCount()), 0);
    for (const auto& [a, b] : links) {
        const int edge = edgeBetween(board, a, b, b < 0 ? rimSidesUsed[static_cast<size_t>(a)]++ : 0);
        EXPECT_GE(edge, 0) << a << "-" << b;
        open.push_back(edge);
    }
    return positionWithOnlyOpen(board, open);
}

// Hexagons of the 3 x 3 board: row 0 is 0 1 2, row 1 is 3 4 5, row 2 is 6 7 8; even rows stand
// half a hexagon to the right, so 0 borders 1, 3 and 4, and 4 borders every other hexagon but 2
// and 8. Values are the mover's hexagons minus the opponent's.
TEST(EndgameSolver, ValuesOfSmallComponentsMatchTheExhaustiveSearch) {
    const BoardGeometry board(GridSize{3, 3});
    const std::vector<std::pair<int, int>> chain012{{0, -1}, {0, 1}, {1, 2}, {2, -1}};
    const std::vector<std::pair<int, int>> chain678{{6, -1}, {6, 7}, {7, 8}, {8, -1}};
    const std::vector<std::pair<int, int>> loop0143{{0, 1}, {1, 4}, {4, 3}, {3, 0}};
    auto both = [](std::vector<std::pair<int, int>> a, const std::vector<std::pair<int, int>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> links;
        int value;
    };
    const Case cases[] = {
        {"a chain of three, rim to rim", chain012, -3},
        {"a chain of two hanging from the rim, its end ready to take", {{6, -1}, {6, 7}}, 2},
        {"a ring of three around one corner: too short to decline", {{0, 1}, {1, 4}, {4, 0}}, -3},
        {"a ring of four", loop0143, -4},
        {"two chains of three: the second taker declines the first", both(chain012, chain678), -2},
        {"a ring of four and a chain of three: open the ring, the taker keeps it", both(loop0143, chain678), -1},
        {"a hexagon joining three single rim hexagons", {{4, 1}, {4, 3}, {4, 5}, {1, -1}, {3, -1}, {5, -1}}, 2},
        // Its rim side gives nothing away: drawing it leaves a chain of three for the opponent.
        {"a rim hexagon joining two single rim hexagons", {{3, -1}, {3, 0}, {3, 6}, {0, -1}, {6, -1}}, 3},
        {"two hexagons with three open sides joined, each with two rim arms",
         {{3, 4}, {3, 0}, {3, 6}, {0, -1}, {6, -1}, {4, 1}, {4, 7}, {1, -1}, {7, -1}}, 2},
    };
    EndgameSolver solver;
    EndgameSolver tinyTable(EndgameSolver::Limits{6400000, 4, 100});  // 16 entries: always full
    for (const Case& c : cases) {
        const MatchState state = capturePosition(board, c.links);
        const int exhaustive = ExhaustiveSearch(state).value();
        int value = 0, tinyValue = 0;
        ASSERT_TRUE(solver.solve(state, value)) << c.name;
        ASSERT_TRUE(tinyTable.solve(state, tinyValue)) << c.name;
        EXPECT_EQ(value, exhaustive) << c.name;
        EXPECT_EQ(tinyValue, exhaustive) << c.name << ", full table";
        EXPECT_EQ(value, c.value) << c.name;
    }
}

// The position two hard bots reach from the seed once no safe edge is left.
MatchState hardBotsEndgame(const BoardGeometry& board, unsigned seed, std::mt19937& gen) {
    MatchState state(board, 2);
    gen.seed(seed);
    while (CaptureGraph(state).hasSafeLink()) state.drawEdge(BotChoice::findConnectingEdge(state, BotChoice::kHard, gen));
    return state;
}

// A solver keeps what it worked out about components between decisions; a decision must come
// out the same whatever was asked before. The budgets are ones where a solver that had the
// components' moves for free would finish the search where a fresh one runs out.
TEST(EndgameSolver, DecisionsDoNotDependOnEarlierOnes) {
    const BoardGeometry board(GridSize{5, 10});
    struct Case {
        unsigned seed;  // of the hard bots that played up to the endgame
        int64_t budget;
    };
    for (const Case& c : {Case{8, 149003}, Case{11, 888120}}) {
        std::mt19937 gen;
        const MatchState position = hardBotsEndgame(board, c.seed, gen);
        const EndgameSolver::Limits limits{c.budget, 16, 50000, c.budget};
        EndgameSolver fresh(limits), seasoned(limits);
        std::mt19937 warm(1);
        seasoned.decide(position, warm);
        std::mt19937 a(5), b(5);
        const EndgameSolver::Decision first = fresh.decide(position, a);
        const EndgameSolver::Decision second = seasoned.decide(position, b);
        EXPECT_EQ(first.edgeId, second.edgeId) << c.seed;
        EXPECT_EQ(first.exact, second.exact) << c.seed;
        EXPECT_EQ(first.value, second.value) << c.seed;
    }
}

// Endgames of hard bots on 6 x 6 and 7 x 5 where one large branched component is left and the
// search of the smaller budget ran out: the long-chain rule then turned won positions worth +6
// and +5 into -6 and -7, and a lost one worth -4 into -8. The expert, choosing as the game does
// for a bot seat and for a hint, plays each out against a perfect opponent and ends with the
// position's value.
TEST(EndgameSolver, KeepsTheValueOfEndgamesWithALargeBranchedComponent) {
    struct Case {
        GridSize size;
        unsigned seed;
        int expertSeat;
        int value;  // for the expert, by the search without a budget
    };
    const Case cases[] = {
        {GridSize{6, 6}, 7, 0, 6},
        {GridSize{5, 7}, 286, 0, 5},
        {GridSize{6, 6}, 15, 1, -4},
    };
    const int64_t unlimited = int64_t{1} << 50;
    EndgameSolver perfect(EndgameSolver::Limits{unlimited, 20, 1000000, unlimited, 1000});
    for (const Case& c : cases) {
        const BoardGeometry board(c.size);
        std::mt19937 gen;
        MatchState state = hardBotsEndgame(board, c.seed, gen);
        SCOPED_TRACE(::testing::Message() << c.size.rows << "x" << c.size.cols << " seed " << c.seed);
        int value = 0;
        ASSERT_TRUE(perfect.solve(state, value));
        EXPECT_EQ(state.currentPlayer() == c.expertSeat ? value : -value, c.value);
        const int before = state.score(c.expertSeat) - state.score(1 - c.expertSeat);
        while (!state.isGameCompleted()) {
            state.drawEdge(state.currentPlayer() == c.expertSeat
                               ? BotChoice::findConnectingEdge(state, BotChoice::kExpert, gen)
                               : perfect.decide(state, gen).edgeId);
        }
        EXPECT_EQ(state.score(c.expertSeat) - state.score(1 - c.expertSeat) - before, c.value);
    }
}

}  // namespace
