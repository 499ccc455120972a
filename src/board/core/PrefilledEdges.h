#pragma once
// The edges drawn before the first move of an online match on the largest board: every side of a
// few random hexagons, optionally plus some sides of a few others. The ids are edge ids of the
// canonical numbering, so the other device draws the same edges.
#include <random>
#include <vector>

#include "board/core/BoardTypes.h"

class BoardGeometry;

namespace PrefilledEdges {

// full: hexagons to draw completely; partial: hexagons that get 1 to 4 random sides. Negative
// counts count as 0, and the two are cut down to the number of hexagons. Returns the full
// hexagons' sides ascending without repeats, then the partial hexagons' sides in the order drawn.
// A partial hexagon that already has a side in the list gets none (its 1-4 draw still happens).
// An invalid board size gives an empty list and draws nothing.
std::vector<int> generatePrefilledEdges(GridSize size, int full, int partial, std::mt19937& gen);
// The same on a board already numbered.
std::vector<int> generatePrefilledEdges(const BoardGeometry& board, int full, int partial, std::mt19937& gen);

// Only the online board of 4 columns and 5 rows (MatchRules::kPrefilledBoard) starts with
// prefilled edges.
bool boardHasPrefilledEdges(GridSize size);

// The toss's share: on that board, draws n from 2 to 7 and returns the sides of n complete
// hexagons; on any other board returns an empty list without drawing.
std::vector<int> tossPrefilledEdges(GridSize size, std::mt19937& gen);

}  // namespace PrefilledEdges
