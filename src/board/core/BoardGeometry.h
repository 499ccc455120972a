#pragma once
// Where everything on a board of staggered pointy-topped hexagons stands, and how its dots and
// edges are numbered. One instance describes one board; the local match screen, the help sample,
// the online screen and the prefilled-edge generator all read the same numbering from it, which is
// what lets two devices exchange edge ids.
//
// Hexagons are numbered row * cols + col. Dots and edges exist once each: a shared corner or side
// is created by exactly one hexagon (the ownership rule), and the edge id is the edge's position
// in the creation order (rows bottom to top, columns left to right, sides 0 to 5).
#include <array>
#include <cstddef>
#include <vector>

#include "board/core/BoardTypes.h"

// Drawing parameters that differ between screens. The match screens use the defaults; the help
// screen's sample lifts its rows (see helpSampleBaseY).
struct BoardLayout {
    float screenWidth = 800;  // W: the hexagons are centred in it
    float baseY = 90;         // y of row 0's centres
};

// One dot (corner) the board creates, in creation order.
struct BoardDot {
    BoardPoint position;
    int hexIndex = 0;  // the hexagon that creates it
    int corner = 0;    // its corner number k on that hexagon
};

// One edge, in creation order; its position in BoardGeometry::edges() is its id.
struct BoardEdge {
    int id = 0;
    HexCoordinate hex;        // the creating hexagon
    int side = 0;             // e: the edge joins corner e and corner (e + 1) % 6 of hex
    BoardPoint from;          // corner e
    BoardPoint to;            // corner (e + 1) % 6
    BoardPoint midpoint;      // where the guide line and the touchable edge stand
    float rotation = 0;       // degrees, clockwise positive: 30 - 60 e
    // The hexagons it borders, the creating hexagon first; one entry on the rim, else two.
    std::vector<HexCoordinate> sharedHexes;
    std::array<int, 2> sharedHexIndices{{-1, -1}};  // the same as hex indices; -1 when absent
    int sharedCount = 0;
};

// How the board layer is fitted into the local match screen.
struct BoardFit {
    float availableHeight = 0;  // A
    float layerWidth = 0;       // the layer's content size (W, 180 + 135 (rows - 1))
    float layerHeight = 0;
    float x = 0;                // position of the layer's middle on the main layer
    float y = 0;
    float scale = 1;
};

class BoardGeometry {
public:
    static constexpr float kRadius = 90;           // centre to corner; also the dot distance
    static constexpr float kPitch = 155.88457268f; // 2 R cos 30
    static constexpr float kHalfPitch = kPitch / 2;
    static constexpr float kQuarterPitch = kPitch / 4;
    static constexpr float kRowPitch = 135;        // 1.5 R
    static constexpr float kMaxBoardWidth = 700;   // never wider than this on screen

    // Whether a board of this size can be built: at least one row and one column, and small
    // enough that the counts fit comfortably in an int.
    static bool isValidSize(GridSize size);

    // An invalid size gives an empty board (no hexagons, dots or edges).
    explicit BoardGeometry(GridSize size, BoardLayout layout = {});

    GridSize size() const { return gridSize; }
    int rows() const { return gridSize.rows; }
    int cols() const { return gridSize.cols; }
    const BoardLayout& layout() const { return boardLayout; }

    int hexCount() const { return static_cast<int>(centres.size()); }
    int dotCount() const { return static_cast<int>(boardDots.size()); }
    int edgeCount() const { return static_cast<int>(boardEdges.size()); }

    bool contains(HexCoordinate hex) const;
    int hexIndex(HexCoordinate hex) const { return hex.row * gridSize.cols + hex.col; }

    // Centre of a hexagon on the board layer.
    BoardPoint hexCentre(HexCoordinate hex) const;
    BoardPoint hexCentre(int index) const { return centres[static_cast<size_t>(index)]; }

    // centre + R (cos(30 + 60k), sin(30 + 60k)).
    static BoardPoint getHexCorner(BoardPoint centre, int k);

    // The dot flags of a hexagon: flag k says it creates corner k.
    std::vector<bool> getDotsDrawInfo(HexCoordinate hex) const { return dotFlags(hex, gridSize); }
    static std::vector<bool> dotFlags(HexCoordinate hex, GridSize size);
    // A hexagon creates side e when it creates corner e or corner (e + 1) % 6.
    static bool ownsSide(const std::vector<bool>& flags, int side);

    // The hexagon across side e (it may lie off the board).
    static HexCoordinate neighbour(HexCoordinate hex, int side);
    // [hex, neighbour across side], the neighbour only when it lies on a board of this size.
    static std::vector<HexCoordinate> sharedHexes(HexCoordinate hex, int side, GridSize size);

    // All dots and edges in creation order.
    const std::vector<BoardDot>& dots() const { return boardDots; }
    const std::vector<BoardEdge>& edges() const { return boardEdges; }
    const BoardEdge& edge(int id) const { return boardEdges[static_cast<size_t>(id)]; }

    // The ids of the edges a hexagon creates, in side order (consecutive ids).
    std::vector<int> ownedEdgeIds(int hexIndex) const;
    // The ids of a hexagon's six sides, ascending (the order in which they were numbered).
    const std::array<int, 6>& hexEdgeIds(int hexIndex) const;
    // The same for every hexagon, by hex index.
    const std::vector<std::array<int, 6>>& hexEdgeIds() const { return sortedIds; }
    // The id of side e of a hexagon, whichever hexagon created it.
    int sideEdgeId(int hexIndex, int side) const;

    // Layer height 180 + 135 (rows - 1), and the width the fitting rule measures.
    static float layerHeight(int rows);
    static float scalingWidth(int cols);

    // Scale for an available height A: fit the height, then cap the width at 700 units.
    static float fitScale(GridSize size, float availableHeight);
    // The whole fitting rule of the local match screen. screenHeightType is the base screen's
    // height class 1 to 5. The board shrinks about its middle where its top would rise above
    // topLimit (the lowest point of the player area less a gap), so it never crowds the seats.
    static BoardFit fitBoard(GridSize size, float screenWidth, float visibleHeight,
                             float topBarHeight, float bottomMargin, int screenHeightType,
                             float topLimit);

    // The help screen shows its sample in a 200-unit strip.
    static float helpSampleBaseY(int rows);
    static float helpSampleScale(int rows);

private:
    GridSize gridSize;
    BoardLayout boardLayout;
    std::vector<BoardPoint> centres;
    std::vector<BoardDot> boardDots;
    std::vector<BoardEdge> boardEdges;
    std::vector<std::array<int, 6>> sideIds;    // hex -> edge id per side
    std::vector<std::array<int, 6>> sortedIds;  // hex -> the same ids ascending
    std::vector<int> firstOwned;                // hex -> first edge id it creates
    std::vector<int> ownedCount;                // hex -> how many it creates
};
