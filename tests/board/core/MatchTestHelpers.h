#pragma once
// Builds hand-made positions for the rules and bot tests: draw given sides of given hexagons
// before play, so the side counts are exactly what a test needs.
#include <algorithm>
#include <initializer_list>
#include <iterator>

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

// A two-seat (or `seats`-seat) match in which only the given edges are left undrawn.
template <typename Edges>
MatchState positionWithOnlyOpen(const BoardGeometry& board, const Edges& open, int seats = 2) {
    MatchState state(board, seats);
    for (const BoardEdge& edge : board.edges()) {
        if (std::find(std::begin(open), std::end(open), edge.id) == std::end(open)) state.applyPredrawnEdge(edge.id);
    }
    return state;
}

// The edge between two neighbouring hexagons, or the rim edge of `a` (`b` = -1) on its `nth`
// rim side; -1 when there is none.
inline int edgeBetween(const BoardGeometry& board, int a, int b, int nth = 0) {
    for (const BoardEdge& edge : board.edges()) {
        const auto& hexes = edge.sharedHexIndices;
        const bool match = b < 0 ? (hexes[0] == a && hexes[1] < 0)
                                 : ((hexes[0] == a && hexes[1] == b) || (hexes[0] == b && hexes[1] == a));
        if (match && nth-- == 0) return edge.id;
    }
    return -1;
}

// On one row every hexagon's sides 0, 1, 3 and 4 lie on the rim and side 5 is the next one's
// side 2. A chain over hexagons first..last leaves open the top-left side of the first, the
// sides between them and the top-right side of the last.
template <typename Edges>
void openChain(Edges& open, const BoardGeometry& row, int first, int last) {
    open.insert(open.end(), row.sideEdgeId(first, 1));
    for (int hex = first; hex < last; ++hex) open.insert(open.end(), row.sideEdgeId(hex, 5));
    open.insert(open.end(), row.sideEdgeId(last, 0));
}
