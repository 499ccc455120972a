#pragma once
// The prefilled edges of an online match's board, drawn on the game's shared generator: every
// side of a few random hexagons, optionally a few sides of some others. It also keeps the board's
// numbering (which edge ids border each hexagon) from its last draw. The choice itself is the
// board core's, so the server and the game agree on what a list of edge ids means.
#include <unordered_map>
#include <vector>

#include "board/core/BoardTypes.h"

class PDEdgesManager {
public:
    static PDEdgesManager* getInstance();

    void clearVariables();
    // The dot flags of a hexagon of the board being numbered.
    std::vector<bool> getDotsDrawInfo(HexCoordinate hex) const;
    // Numbers the sides a hexagon creates, adding each id to the hexagons it borders.
    void generateHexEdges(HexCoordinate hex, const std::vector<bool>& dotFlags);
    // Numbers the whole board, rows bottom to top, columns left to right.
    void generateEdges();
    // full hexagons drawn completely, partial ones given 1 to 4 sides: their edge ids.
    std::vector<int> generatePrefilledEdges(GridSize size, int full, int partial);

    const std::unordered_map<int, std::vector<int>>& getHexEdges() const { return hexEdges; }
    int getEdgeCount() const { return edgeCount; }

private:
    int cols = 0;
    int rows = 0;
    std::unordered_map<int, std::vector<int>> hexEdges;
    int edgeCount = 0;
};
