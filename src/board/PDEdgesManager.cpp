/*
 * Numbers a board's edges and draws its prefilled ones, walking rows, columns and sides in the
 * same order as the BoardGeometry constructor, so that both give an edge the same id.
 */
#include "board/PDEdgesManager.h"

#include "app/SharedRandom.h"
#include "board/core/BoardGeometry.h"
#include "board/core/PrefilledEdges.h"

PDEdgesManager* PDEdgesManager::getInstance() {
    static PDEdgesManager instance;
    return &instance;
}

void PDEdgesManager::clearVariables() {
    hexEdges.clear();
    edgeCount = 0;
}

std::vector<bool> PDEdgesManager::getDotsDrawInfo(HexCoordinate hex) const {
    return BoardGeometry::dotFlags(hex, GridSize{cols, rows});
}

void PDEdgesManager::generateHexEdges(HexCoordinate hex, const std::vector<bool>& dotFlags) {
    const GridSize size{cols, rows};
    for (int side = 0; side < 6; ++side) {
        if (!BoardGeometry::ownsSide(dotFlags, side)) continue;
        // An inner edge is listed under both hexagons it borders, but uses up one id.
        for (HexCoordinate h : BoardGeometry::sharedHexes(hex, side, size)) hexEdges[h.row * cols + h.col].push_back(edgeCount);
        ++edgeCount;
    }
}

void PDEdgesManager::generateEdges() {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) generateHexEdges({r, c}, getDotsDrawInfo({r, c}));
}

std::vector<int> PDEdgesManager::generatePrefilledEdges(GridSize size, int full, int partial) {
    // Clearing comes first because numbering appends: without it the ids of the last board would
    // stay in the lists.
    clearVariables();
    cols = size.cols;
    rows = size.rows;
    if (BoardGeometry::isValidSize(size)) generateEdges();
    return PrefilledEdges::generatePrefilledEdges(size, full, partial, GameRandom::shared());
}
