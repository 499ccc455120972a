#pragma once
// The prefilled edges of an online match's board, drawn on the game's shared generator: every
// side of a few random hexagons, optionally a few sides of some others. It keeps the board of its
// last draw, so which edge ids border each hexagon can be read back afterwards. The numbering and
// the choice are both the board core's, so the server and the game agree on what a list of edge
// ids means.
#include <array>
#include <vector>

#include "board/core/BoardGeometry.h"
#include "board/core/BoardTypes.h"

class PDEdgesManager {
public:
    static PDEdgesManager* getInstance();

    // Forgets the numbered board (no hexagons, no edges); its size stays for generateEdges.
    void clearVariables();
    // The dot flags of a hexagon of the board being numbered.
    std::vector<bool> getDotsDrawInfo(HexCoordinate hex) const;
    // The ids of the sides that a hexagon with these dot flags creates on the numbered board, in
    // side order.
    std::vector<int> generateHexEdges(HexCoordinate hex, const std::vector<bool>& dotFlags) const;
    // Numbers the whole board, rows bottom to top, columns left to right.
    void generateEdges();
    // full hexagons drawn completely, partial ones given 1 to 4 sides: their edge ids.
    std::vector<int> generatePrefilledEdges(GridSize size, int full, int partial);

    // By hex index (row * cols + col): the ids of its six sides, ascending.
    const std::vector<std::array<int, 6>>& getHexEdges() const { return board.hexEdgeIds(); }
    int getEdgeCount() const { return board.edgeCount(); }

private:
    GridSize size;
    BoardGeometry board{GridSize{}};
};
