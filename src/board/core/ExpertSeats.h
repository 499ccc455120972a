#pragma once
// The expert's play with three or four seats while the rest of the match is too big to search
// whole, and the helpers it shares with the two-seat play. Internal to the core.
#include <random>
#include <vector>

#include "board/core/CaptureGraph.h"
#include "board/core/EndgameSolver.h"
#include "board/core/MatchState.h"

namespace ExpertBot {

constexpr int kMaxSeats = 4;

// The undrawn edges that leave no hexagon one side short of being taken.
std::vector<int> safeEdges(const MatchState& state);

// An edge that takes a hexagon, preferring one whose neighbour across it is not a hexagon
// with two open sides (taking it then opens nothing new); -1 when nothing can be taken.
int takingEdge(const CaptureGraph& graph);

// Undrawn edges from which, with three or four seats, the rest of the match is searched against
// the model of the other seats the playouts use, while the budget allows; on boards of up to
// kSmallBoardHexes hexagons (4 x 4, 3 x 7, 5 x 5) from more, with the whole budget of the decision.
constexpr int kModelSearchEdges = 30;
constexpr int kModelSearchEdgesSmallBoard = 32;
constexpr int kSmallBoardHexes = 25;

struct ModelChoice {
    int edgeId = -1;    // -1 when the budget ran out
    double chance = 0;  // of ending strictly ahead of every other seat, a tie for the lead a little
};

// Three or four seats: of these edges, the first of those after which the mover most often ends
// strictly ahead of every other seat when the others play as in the playouts, searched to the end
// of the match.
ModelChoice bestByModelSearch(const MatchState& state, const std::vector<int>& edges, EndgameSolver& solver);

// Three or four seats: of these edges, all equally good for the mover, the one after which it
// most often ends ahead of every other seat when the others take all they are offered and draw
// at random, safe sides first; -1 when the budget ran out.
int bestByPlayouts(const MatchState& state, const std::vector<int>& edges, EndgameSolver& solver);

// Three or four seats: take whatever is offered and play safe edges like the hard bot, search the
// last few, and once no safe edge is left judge what to give away, and whether to leave the last
// two hexagons of a chain, by playouts. When the budget runs out it gives the next seat the least.
int chooseMultiSeat(MatchState& state, std::mt19937& gen, const CaptureGraph& graph, EndgameSolver& solver);

}  // namespace ExpertBot
