/*
 * Numbers a board and picks prefilled edges on it, leaving both jobs to the board core.
 * generatePrefilledEdges replaces size and board together, so the ids read back afterwards belong
 * to that draw until the board is next rebuilt or cleared. All callers share the one instance and
 * therefore its board.
 */
#include "board/shared/PDEdgesManager.h"

#include "app/services/SharedRandom.h"
#include "board/core/PrefilledEdges.h"

PDEdgesManager* PDEdgesManager::getInstance() {
    static PDEdgesManager instance;
    return &instance;
}

void PDEdgesManager::clearVariables() { board = BoardGeometry(GridSize{}); }

std::vector<bool> PDEdgesManager::getDotsDrawInfo(HexCoordinate hex) const {
    return BoardGeometry::dotFlags(hex, size);
}

std::vector<int> PDEdgesManager::generateHexEdges(HexCoordinate hex, const std::vector<bool>& dotFlags) const {
    std::vector<int> ids;
    if (!board.contains(hex)) return ids;
    for (int side = 0; side < 6; ++side) {
        if (BoardGeometry::ownsSide(dotFlags, side)) ids.push_back(board.sideEdgeId(board.hexIndex(hex), side));
    }
    return ids;
}

void PDEdgesManager::generateEdges() { board = BoardGeometry(size); }

std::vector<int> PDEdgesManager::generatePrefilledEdges(GridSize boardSize, int full, int partial) {
    // Must precede generateEdges, which builds from the stored size.
    size = boardSize;
    generateEdges();
    return PrefilledEdges::generatePrefilledEdges(board, full, partial, GameRandom::shared());
}
