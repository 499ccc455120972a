#pragma once
// The expert bot. Before the endgame it plays the hard bot's safe edges, and once only a few are
// left it searches their orders for the one that leaves the other seat to open the first long
// chain (with the solver's budget; when that runs out it draws a random safe edge, as hard
// would). Hexagons offered while safe edges are left are always taken. From the moment no safe edge is left it plays the endgame exactly (EndgameSolver), with
// double-dealing where it keeps control. With three or four seats, where the two-seat theory does
// not hold, it plays the hard bot's rule and asks the solver only whether to take or decline.
#include <random>

#include "board/core/EndgameSolver.h"
#include "board/core/MatchState.h"

namespace ExpertBot {

// Safe edges left at which the search ahead of the endgame starts.
constexpr int kSearchSafeEdges = 8;

// The edge to draw, or -1 when none is left. Uses a solver kept per thread.
int chooseEdge(MatchState& state, std::mt19937& gen);
int chooseEdge(MatchState& state, std::mt19937& gen, EndgameSolver& solver);

}  // namespace ExpertBot
