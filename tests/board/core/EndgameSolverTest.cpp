#include "board/core/EndgameSolver.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "board/core/CaptureGraph.h"
#include "board/core/GameRandom.h"
#include "board/core/MatchTestHelpers.h"

namespace {

// A plain full search over every undrawn edge, remembering each set of drawn edges: nothing in it
// knows about chains, loops or declining. Up to 22 undrawn edges.
class ExhaustiveSearch {
public:
    explicit ExhaustiveSearch(const MatchState& state)
        : edges(state.undrawnEdges()), sides(state.hexEdgeCount()) {
        for (int edge : edges) hexes.push_back(state.edgeHexes(edge));
        memo.assign(size_t{1} << edges.size(), kUnknown);
    }

    // Hexagons the mover gets from here on minus those the opponent gets, both playing best.
    int value() { return solve((uint32_t{1} << edges.size()) - 1); }

private:
    static constexpr int8_t kUnknown = -128;

    int solve(uint32_t open) {
        if (open == 0) return 0;
        int8_t& known = memo[open];
        if (known != kUnknown) return known;
        int best = -1000;
        for (size_t i = 0; i < edges.size(); ++i) {
            if (!(open & (uint32_t{1} << i))) continue;
            int taken = 0;
            for (int hex : hexes[i]) {
                if (hex >= 0 && ++sides[static_cast<size_t>(hex)] == 6) ++taken;
            }
            const int rest = solve(open & ~(uint32_t{1} << i));
            for (int hex : hexes[i]) {
                if (hex >= 0) --sides[static_cast<size_t>(hex)];
            }
            best = std::max(best, taken > 0 ? taken + rest : -rest);
        }
        known = static_cast<int8_t>(best);
        return best;
    }

    std::vector<int> edges;
    std::vector<std::array<int, 2>> hexes;
    std::vector<int> sides;
    std::vector<int8_t> memo;
};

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

// 500 endgames, 250 each on 4 x 4 and 5 x 4 boards: the solver's value and the value of the edge
// it picks both equal the exhaustive search's.
TEST(EndgameSolver, AgreesWithExhaustiveSearchOnRandomEndgames) {
    std::mt19937 gen(2026);
    EndgameSolver solver;
    int checked = 0;
    int withTakeable = 0;
    for (GridSize size : {GridSize{4, 4}, GridSize{4, 5}}) {
        const BoardGeometry board(size);
        for (int found = 0; found < 250;) {
            MatchState state(board, 2);
            if (!randomEndgame(state, gen, 18)) continue;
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

}  // namespace
