#pragma once
// Builds hand-made positions for the rules and bot tests: draw given sides of given hexagons
// before play, so the side counts are exactly what a test needs.
#include <initializer_list>

#include "board/core/BoardGeometry.h"
#include "board/core/MatchState.h"

inline int sideId(const BoardGeometry& board, int hex, int side) {
    return board.sideEdgeId(hex, side);
}

// Predraws the listed sides of one hexagon (sides already drawn are left alone).
inline void predraw(MatchState& state, const BoardGeometry& board, int hex,
                    std::initializer_list<int> sides) {
    for (int side : sides) state.applyPredrawnEdge(board.sideEdgeId(hex, side));
}
