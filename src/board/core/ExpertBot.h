#pragma once
// The expert bot.
//
// Whenever the rest of the match is small enough to search within the solver's work budget, it
// plays exactly: with two seats over every edge (safe sides, sacrifices, taking and declining),
// handing each position without a safe side to the EndgameSolver; with three or four seats by a
// max-n search over every edge to the end of the match.
//
// Otherwise, with two seats: before the endgame it plays the hard bot's safe edges (on small boards
// the one that wins most playouts against it), and once only a few are left it searches their
// orders for the one that leaves the other seat to open the first long chain (when the budget runs
// out it draws a random safe edge, as hard would); hexagons offered while safe edges are left are
// taken. From the moment no safe edge is left the EndgameSolver plays exactly, with double-dealing
// where it keeps control.
//
// With two seats, wherever those searches find no sure win, it plays for the mistakes of an
// opponent that draws its safe edges at random, as the hard bot does: of the safe edges (in the
// exact search, of those that keep the position's value) it draws the one with the best chance of
// a win, then of a tie, when the other seat picks among its safe edges at random and the position
// without a safe edge is played best.
//
// With three or four seats, while the match is too big to search whole, the other seats are taken
// for players who take everything they are offered and then open something at random. Once only a
// few safe edges are left it searches the orders in which they can be drawn, choosing the best for
// itself and counting each safe edge of another seat alike. Positions without a safe edge are
// judged by playouts of the rest of the match, edge by edge, on the chance of ending strictly
// ahead of every other seat and then on the lead: what to give the next seat (each component
// opened at one side for each number of its hexagons that can be given away), and, holding the
// last two hexagons of a chain, whether to take them and open something or to leave them and make
// the next seat open. With 30 edges or fewer left (32 on boards of up to 25 hexagons) it searches
// the whole rest of the match against that model, made exact for the hard bot's rule, for the best
// chance of ending strictly ahead, while that fits a share of the budget (all of it on those
// boards). With 15 edges or fewer left, between the edges the max-n
// search finds equally good for the expert's own count, the same search chooses (the playouts
// when it is too big).
//
// The value of a position for three or four seats: the hexagons each seat wins from here on when
// every mover maximises its own final count (max-n); among moves equally good for the mover it
// prefers the one that leaves the best of the other seats the least, then the one that leaves the
// seats after it, in turn order, the least. With two seats this is the usual best play.
#include <random>
#include <vector>

#include "board/core/EndgameSolver.h"
#include "board/core/MatchState.h"

namespace ExpertBot {

// Safe edges left at which the search ahead of the endgame starts (two seats), and the same with
// at most kFewHexes hexagons left, where each position at the end of it is quick to solve.
constexpr int kSearchSafeEdges = 8;
constexpr int kSearchSafeEdgesFewHexes = 24;
constexpr int kFewHexes = 40;
// The same with three or four seats.
constexpr int kSearchSafeEdgesMoreSeats = 12;
// Boards of at most this many hexagons (two seats), where the safe edges drawn before the searches
// can finish decide most matches: there each safe edge is judged by playouts.
constexpr int kPlayoutOpeningHexes = 20;
constexpr int kOpeningPlayouts = 32;
// Undrawn edges at which the whole rest of the match is searched.
constexpr int kWholeGameEdgesTwoSeats = 30;
constexpr int kWholeGameEdgesMoreSeats = 15;

struct Choice {
    int edgeId = -1;          // -1 when no edge is left
    bool exact = false;       // the rest of the match was searched to the end
    std::vector<int> gains;   // when exact: hexagons each seat wins from here on, by seat
};

// The edge to draw, or -1 when none is left. Uses a solver kept per thread.
int chooseEdge(MatchState& state, std::mt19937& gen);
int chooseEdge(MatchState& state, std::mt19937& gen, EndgameSolver& solver);
// The same choice with the value the search found for it.
Choice choose(MatchState& state, std::mt19937& gen, EndgameSolver& solver);

}  // namespace ExpertBot
