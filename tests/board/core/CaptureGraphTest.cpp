/*
 * Checks how a partly drawn board is turned into a graph of hexagons joined by their undrawn
 * edges, and how that graph splits into chains, loops and branched components. Each position is
 * described by its open sides alone, built into a match state with everything else drawn, and then
 * handed to the graph. One test compares the components and the safe-edge answer, the other the
 * degrees and links beneath them.
 */
#include "board/core/CaptureGraph.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "board/core/MatchTestHelpers.h"

namespace {

// (hex index, side) of each edge left undrawn; every other edge of the board is predrawn.
using OpenSides = std::vector<std::pair<int, int>>;

// A side shared by two hexagons is one edge and may be named from either: on a row, {0, 5} and {1,
// 2} give the same id.
MatchState positionWithOpen(const BoardGeometry& board, const OpenSides& open) {
    std::vector<int> edges;
    for (const auto& [hex, side] : open) edges.push_back(board.sideEdgeId(hex, side));
    return positionWithOnlyOpen(board, edges);
}

struct Expected {
    ComponentKind kind;
    // Compared as an exact sequence, so the indices must be listed in the ascending order that
    // decompose is expected to return.
    std::vector<int> hexes;
};

// Hexagon indices on the 3 x 3 board: row 0 is 0 1 2, row 1 is 3 4 5, row 2 is 6 7 8; even
// rows stand half a hexagon to the right, so 0, 1 and 4 meet at one corner.
TEST(CaptureGraph, DecomposesDrawnPositions) {
    const BoardGeometry board(GridSize{3, 3});
    struct Case {
        const char* name;
        OpenSides open;
        std::vector<Expected> components;
        // An edge is safe when drawing it leaves no hexagon with a single open side. Hexagon 0
        // with three open rim sides drops only to two, so safe edges remain; in the branched case
        // around hexagon 4, each edge also touches a hexagon with just two open.
        bool safeLeft;
    };
    const Case cases[] = {
        {"a chain from the rim to the rim along row 0",
         {{0, 2}, {0, 5}, {1, 5}, {2, 5}},
         {{ComponentKind::Chain, {0, 1, 2}}},
         false},
        {"a ring of three around one corner",
         {{0, 5}, {0, 0}, {1, 1}},
         {{ComponentKind::Loop, {0, 1, 4}}},
         false},
        {"a chain ending at the rim, its other end ready to take",
         {{6, 2}, {6, 5}, {7, 5}},
         {{ComponentKind::Chain, {6, 7, 8}}},
         false},
        {"two chains sharing nothing",
         {{0, 2}, {0, 5}, {1, 3}, {6, 1}, {6, 5}, {7, 1}},
         {{ComponentKind::Chain, {0, 1}}, {ComponentKind::Chain, {6, 7}}},
         false},
        {"a hexagon with three open sides, each into a chain",
         {{4, 2}, {3, 2}, {4, 5}, {5, 5}, {4, 0}, {7, 0}},
         {{ComponentKind::Branched, {3, 4, 5, 7}}},
         false},
        {"a hexagon with three open sides, all on the rim: its edges are still safe",
         {{0, 2}, {0, 3}, {0, 4}},
         {{ComponentKind::Branched, {0}}},
         true},
    };
    for (const Case& c : cases) {
        const MatchState state = positionWithOpen(board, c.open);
        const CaptureGraph graph(state);
        const std::vector<CaptureComponent> found = decompose(graph);
        // Stops here on a mismatch, since the loop below indexes the expected list by the found
        // count.
        ASSERT_EQ(found.size(), c.components.size()) << c.name;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].kind, c.components[i].kind) << c.name << ", component " << i;
            EXPECT_EQ(found[i].hexes, c.components[i].hexes) << c.name << ", component " << i;
        }
        EXPECT_EQ(graph.hasSafeLink(), c.safeLeft) << c.name;
    }
}

TEST(CaptureGraph, DegreesLinksAndTakeableHexes) {
    const BoardGeometry board(GridSize{3, 3});
    // Row 2: 6 | 7 | 8 with 6's left rim side and the sides 6-7 and 7-8 open.
    const MatchState state = positionWithOpen(board, {{6, 2}, {6, 5}, {7, 5}});
    const CaptureGraph graph(state);
    EXPECT_EQ(graph.degree(6), 2);
    EXPECT_EQ(graph.degree(7), 2);
    EXPECT_EQ(graph.degree(8), 1);
    EXPECT_EQ(graph.degree(0), 0);
    // Hexagon 8 has one open side left; hexagon 0, with none, is already complete and must not be
    // listed.
    EXPECT_EQ(graph.takeableHexes(), std::vector<int>{8});
    ASSERT_EQ(graph.links().size(), 3u);
    int rim = 0;
    for (const CaptureGraph::Link& link : graph.links()) rim += link.b == CaptureGraph::kGround;
    EXPECT_EQ(rim, 1);
    EXPECT_EQ(graph.linksOf(7).size(), 2u);
}

}  // namespace
