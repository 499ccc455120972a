/*
 * Turns a grid size and a layout into numbered dots and edges with their positions, and works out
 * how a board is scaled to the screen. The constructor visits hexagons row by row; dotFlags says
 * which corners a hexagon creates, ownsSide derives its sides from that, and sharedHexes finds the
 * neighbour that gets the same edge. An edge's id is its place in that walk, so changing the order
 * or the corner rule renumbers the board. After construction the lookups read stored tables, and
 * the static functions need no instance.
 */
#include "board/core/BoardGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxHexes = 1 << 16;
// A window too short for any board would otherwise give a zero or mirrored (negative) scale.
constexpr float kMinScale = 0.05f;

}  // namespace

// Each dimension is limited before the product is taken, and the product is computed as long long:
// 65536 by 65536 would overflow a 32-bit int.
bool BoardGeometry::isValidSize(GridSize size) {
    return size.rows >= 1 && size.cols >= 1 && size.rows <= kMaxHexes && size.cols <= kMaxHexes &&
           static_cast<long long>(size.rows) * size.cols <= kMaxHexes;
}

// An invalid size becomes a board of 0 by 0, whose tables are all empty.
BoardGeometry::BoardGeometry(GridSize size, BoardLayout layout)
    : gridSize(isValidSize(size) ? size : GridSize{0, 0}), boardLayout(layout) {
    const int count = gridSize.rows * gridSize.cols;
    centres.reserve(static_cast<size_t>(count));
    sideIds.assign(static_cast<size_t>(count), {{-1, -1, -1, -1, -1, -1}});
    firstOwned.assign(static_cast<size_t>(count), 0);
    ownedCount.assign(static_cast<size_t>(count), 0);
    boardDots.reserve(static_cast<size_t>(2 * count + 2 * (gridSize.rows + gridSize.cols)));
    boardEdges.reserve(static_cast<size_t>(3 * count + 2 * (gridSize.rows + gridSize.cols)));

    for (int r = 0; r < gridSize.rows; ++r) {
        for (int c = 0; c < gridSize.cols; ++c) {
            const HexCoordinate hex{r, c};
            const int index = hexIndex(hex);
            const BoardPoint centre = hexCentre(hex);
            centres.push_back(centre);

            const std::vector<bool> flags = dotFlags(hex, gridSize);
            for (int k = 0; k < 6; ++k) {
                if (flags[static_cast<size_t>(k)]) {
                    boardDots.push_back(BoardDot{getHexCorner(centre, k), index, k});
                }
            }

            // A hexagon's own edges get consecutive ids, so the first id and a count describe
            // them. On a board of 2 rows by 4 columns, hexagon 0 owns 0 to 3 and hexagon 1 owns 4
            // to 6.
            firstOwned[static_cast<size_t>(index)] = static_cast<int>(boardEdges.size());
            for (int e = 0; e < 6; ++e) {
                if (!ownsSide(flags, e)) continue;
                BoardEdge edge;
                edge.id = static_cast<int>(boardEdges.size());
                edge.hex = hex;
                edge.side = e;
                edge.from = getHexCorner(centre, e);
                edge.to = getHexCorner(centre, (e + 1) % 6);
                edge.midpoint = {(edge.from.x + edge.to.x) / 2, (edge.from.y + edge.to.y) / 2};
                // Side e runs at 150 + 60e degrees counter-clockwise. Measured clockwise and
                // turned by half a circle, which leaves a line unchanged, that is 30 - 60e.
                edge.rotation = 30.0f - 60.0f * static_cast<float>(e);
                edge.sharedHexes = sharedHexes(hex, e, gridSize);
                edge.sharedCount = static_cast<int>(edge.sharedHexes.size());
                for (int i = 0; i < edge.sharedCount; ++i) {
                    edge.sharedHexIndices[static_cast<size_t>(i)] =
                        hexIndex(edge.sharedHexes[static_cast<size_t>(i)]);
                }
                sideIds[static_cast<size_t>(index)][static_cast<size_t>(e)] = edge.id;
                // The neighbour sees the same edge as its opposite side: side 5 (right) of one
                // hexagon is side 2 (left) of the next. The owner is first in sharedHexes, so
                // entry 1 is the neighbour.
                if (edge.sharedCount == 2) {
                    sideIds[static_cast<size_t>(edge.sharedHexIndices[1])]
                           [static_cast<size_t>((e + 3) % 6)] = edge.id;
                }
                boardEdges.push_back(std::move(edge));
            }
            ownedCount[static_cast<size_t>(index)] =
                static_cast<int>(boardEdges.size()) - firstOwned[static_cast<size_t>(index)];
        }
    }

    // Sorting loses which side an id belongs to, so it is done on a copy and sideIds stays in side
    // order.
    sortedIds = sideIds;
    for (auto& ids : sortedIds) std::sort(ids.begin(), ids.end());
}

bool BoardGeometry::contains(HexCoordinate hex) const {
    return hex.row >= 0 && hex.row < gridSize.rows && hex.col >= 0 && hex.col < gridSize.cols;
}

BoardPoint BoardGeometry::hexCentre(HexCoordinate hex) const {
    // The rows are centred in the screen width; even rows stand half a hexagon to the right, and
    // a board of several rows shifts a further quarter pitch so the staggered block is centred.
    double x0 = (boardLayout.screenWidth - kPitch * gridSize.cols) / 2.0;
    if (gridSize.rows != 1) x0 += kQuarterPitch;
    if (hex.row % 2 == 0) x0 += kHalfPitch;
    return {static_cast<float>(x0 + kPitch * hex.col),
            static_cast<float>(boardLayout.baseY + kRowPitch * hex.row)};
}

// Corner 0 is at the upper right (30 degrees), and the numbers go counter-clockwise: 1 top, 2
// upper left, 3 lower left, 4 bottom, 5 lower right. Side k runs from corner k to the one after
// it.
BoardPoint BoardGeometry::getHexCorner(BoardPoint centre, int k) {
    const double angle = (30.0 + 60.0 * k) * kPi / 180.0;
    return {static_cast<float>(centre.x + kRadius * std::cos(angle)),
            static_cast<float>(centre.y + kRadius * std::sin(angle))};
}

// Gives each dot to exactly one hexagon: upper corners are left to the row above and left ones to
// the neighbour on the left, unless no such hexagon exists. An inner hexagon so keeps corners 4
// and 5, and the first one of the top row keeps all six.
std::vector<bool> BoardGeometry::dotFlags(HexCoordinate hex, GridSize size) {
    std::vector<bool> flags(6, true);
    const int r = hex.row, c = hex.col;
    const bool even = r % 2 == 0;
    if (r == size.rows - 1) {
        if (c != 0) flags[2] = flags[3] = false;
    } else if (c == 0) {
        // On a one-column board the first column is also the last: an even row's upper-right
        // corner touches no other hexagon, so it must create that corner itself or the side from
        // it to the top corner would never exist and the hexagon could never be won.
        if (!(size.cols == 1 && even)) flags[0] = false;
        flags[1] = false;
        if (even) flags[2] = false;
    } else if (c == size.cols - 1) {
        flags[1] = flags[2] = flags[3] = false;
        if (!even) flags[0] = false;
    } else {
        flags[0] = flags[1] = flags[2] = flags[3] = false;
    }
    return flags;
}

// One created end is enough to own the side. An inner hexagon with corners 4 and 5 therefore owns
// sides 3, 4 and 5, and its other three come from its neighbours.
bool BoardGeometry::ownsSide(const std::vector<bool>& flags, int side) {
    if (flags.size() < 6 || side < 0 || side > 5) return false;
    return flags[static_cast<size_t>(side)] || flags[static_cast<size_t>((side + 1) % 6)];
}

// Even rows stand half a hexagon to the right, so the column of a diagonal neighbour depends on
// the row: side 0 leads from (0, 1) to (1, 2), but from (1, 1) to (2, 1). The result may lie off
// the board; sharedHexes drops it then.
HexCoordinate BoardGeometry::neighbour(HexCoordinate hex, int side) {
    const int r = hex.row, c = hex.col;
    const bool even = r % 2 == 0;
    switch (side) {
        case 0: return even ? HexCoordinate{r + 1, c + 1} : HexCoordinate{r + 1, c};
        case 1: return even ? HexCoordinate{r + 1, c} : HexCoordinate{r + 1, c - 1};
        case 2: return {r, c - 1};
        case 3: return even ? HexCoordinate{r - 1, c} : HexCoordinate{r - 1, c - 1};
        case 4: return even ? HexCoordinate{r - 1, c + 1} : HexCoordinate{r - 1, c};
        default: return {r, c + 1};
    }
}

std::vector<HexCoordinate> BoardGeometry::sharedHexes(HexCoordinate hex, int side, GridSize size) {
    std::vector<HexCoordinate> list{hex};
    const HexCoordinate n = neighbour(hex, side);
    if (n.row >= 0 && n.row < size.rows && n.col >= 0 && n.col < size.cols) list.push_back(n);
    return list;
}

std::vector<int> BoardGeometry::ownedEdgeIds(int index) const {
    std::vector<int> ids;
    if (index < 0 || index >= hexCount()) return ids;
    const int first = firstOwned[static_cast<size_t>(index)];
    for (int i = 0; i < ownedCount[static_cast<size_t>(index)]; ++i) ids.push_back(first + i);
    return ids;
}

// The index must lie within the board. The reference points into this object and lives no longer
// than it does.
const std::array<int, 6>& BoardGeometry::hexEdgeIds(int index) const {
    return sortedIds[static_cast<size_t>(index)];
}

int BoardGeometry::sideEdgeId(int index, int side) const {
    if (index < 0 || index >= hexCount() || side < 0 || side > 5) return -1;
    return sideIds[static_cast<size_t>(index)][static_cast<size_t>(side)];
}

float BoardGeometry::layerHeight(int rows) {
    return 180.0f + kRowPitch * static_cast<float>(rows - 1);
}

// Includes the half pitch of the staggered rows even for a board of one row.
float BoardGeometry::scalingWidth(int cols) {
    return kHalfPitch + kPitch * static_cast<float>(cols);
}

// Shrinks to the height, then further if the width is still too large, and never enlarges. One row
// is 180 high, so 90 available gives 0.5, while -90 would give -0.5 and is raised to the minimum.
float BoardGeometry::fitScale(GridSize size, float availableHeight) {
    const float height = layerHeight(size.rows);
    float scale = height > availableHeight ? availableHeight / height : 1.0f;
    const float width = scalingWidth(size.cols);
    if (scale * width > kMaxBoardWidth) scale = kMaxBoardWidth / width;
    return std::max(scale, kMinScale);
}

BoardFit BoardGeometry::fitBoard(GridSize size, float screenWidth, float visibleHeight,
                                 float topBarHeight, float bottomMargin, int screenHeightType,
                                 float topLimit) {
    // Room kept free for the player area above the board, by screen height class.
    float playerArea = 240.0f;
    if (screenHeightType == 1 || screenHeightType == 2) playerArea = 90.0f;
    if (screenHeightType == 3 || screenHeightType == 4) playerArea = 210.0f;
    BoardFit fit;
    fit.availableHeight = visibleHeight - topBarHeight - bottomMargin - playerArea;
    fit.layerWidth = screenWidth;
    fit.layerHeight = layerHeight(size.rows);
    fit.x = screenWidth / 2;
    fit.y = bottomMargin + fit.availableHeight / 2;
    fit.scale = fitScale(size, fit.availableHeight);
    // The board is centred on fit.y, so half of its height must fit below the limit. With a layer
    // height of 400 at scale 1 and 130 of room, 200 is too much and the scale becomes 260 / 400 =
    // 0.65. This step can only shrink the board.
    const float roomAbove = topLimit - fit.y;  // from the middle up to the limit
    if (fit.scale * fit.layerHeight / 2 > roomAbove) {
        fit.scale = std::max(kMinScale, 2 * roomAbove / fit.layerHeight);
    }
    return fit;
}

// Lowers the first row as rows are added: 190 for one row, 100 for two.
float BoardGeometry::helpSampleBaseY(int rows) {
    return 180.0f + (200.0f - static_cast<float>(rows) * 180.0f) / 2.0f;
}

float BoardGeometry::helpSampleScale(int rows) {
    // Keeps the division below away from zero.
    if (rows <= 0) return 1.0f;
    return std::min(1.0f, 200.0f / (static_cast<float>(rows) * 90.0f * 2.0f));
}
