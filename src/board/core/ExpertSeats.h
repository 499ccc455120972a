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

// The undrawn edges of a position by local index (the bits of a word in a search's key) and the
// hexagons' side counts, kept up to date as a search draws edges and takes them back: what the
// searches over the whole rest of a small match play on.
struct OpenEdges {
    explicit OpenEdges(const MatchState& root) : edges(root.undrawnEdges()), sides(root.hexEdgeCount()) {
        for (int edge : edges) hexes.push_back(root.edgeHexes(edge));
    }

    std::vector<int> edges;                 // edge ids
    std::vector<std::array<int, 2>> hexes;  // each edge's hexagons, -1 the rim
    std::vector<int> sides;                 // drawn sides, by hexagon

    // Every edge open.
    uint64_t all() const { return edges.size() == 64 ? ~uint64_t{0} : (uint64_t{1} << edges.size()) - 1; }
    // Draws local edge i; returns the hexagons it completes.
    int draw(int i) {
        int taken = 0;
        for (int hex : hexes[static_cast<size_t>(i)]) {
            if (hex >= 0 && ++sides[static_cast<size_t>(hex)] == 6) ++taken;
        }
        return taken;
    }
    void undraw(int i) {
        for (int hex : hexes[static_cast<size_t>(i)]) {
            if (hex >= 0) --sides[static_cast<size_t>(hex)];
        }
    }
    // The most sides a hexagon of local edge i has drawn.
    int mostSides(int i) const {
        int most = 0;
        for (int hex : hexes[static_cast<size_t>(i)]) {
            if (hex >= 0) most = std::max(most, sides[static_cast<size_t>(hex)]);
        }
        return most;
    }
};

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
