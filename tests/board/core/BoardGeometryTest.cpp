#include "board/core/BoardGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>

namespace {

std::string name(GridSize size) {
    return std::to_string(size.rows) + "x" + std::to_string(size.cols);
}

bool near(BoardPoint a, BoardPoint b, float tolerance = 0.01f) {
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance;
}

// Positions rounded to a tenth of a unit, so two points count as the same when they coincide.
std::pair<long, long> key(BoardPoint p) {
    return {std::lround(p.x * 10), std::lround(p.y * 10)};
}

TEST(BoardGeometry, CountsOfTheBoardsTheGameUses) {
    struct Case { GridSize size; int hexes, dots, edges; };
    const Case cases[] = {
        {{2, 1}, 2, 10, 11},    // one row
        {{4, 2}, 8, 28, 35},    // the help sample
        {{5, 5}, 25, 70, 94},
        {{5, 6}, 30, 82, 111},
        {{4, 5}, 20, 58, 77},   // the online board with prefilled edges
        {{5, 10}, 50, 130, 179},
    };
    for (const Case& c : cases) {
        const BoardGeometry board(c.size);
        EXPECT_EQ(board.hexCount(), c.hexes) << name(c.size);
        EXPECT_EQ(board.dotCount(), c.dots) << name(c.size);
        EXPECT_EQ(board.edgeCount(), c.edges) << name(c.size);
    }
}

// Every board up to 10 rows by 7 columns: each corner and each side of every hexagon exists
// exactly once, and each edge knows exactly the hexagons that have it as a side.
TEST(BoardGeometry, EveryCornerAndSideExistsExactlyOnce) {
    for (int rows = 1; rows <= 10; ++rows) {
        for (int cols = 1; cols <= 7; ++cols) {
            const GridSize size{cols, rows};
            const BoardGeometry board(size);
            const std::string label = name(size);
            const int n = rows * cols;
            ASSERT_EQ(board.hexCount(), n) << label;
            EXPECT_EQ(board.dotCount(), 2 * n + 2 * rows + 2 * cols) << label;
            EXPECT_EQ(board.edgeCount(), 3 * n + 2 * rows + 2 * cols - 1) << label;

            std::set<std::pair<long, long>> dots;
            for (const BoardDot& dot : board.dots()) {
                EXPECT_TRUE(dots.insert(key(dot.position)).second)
                    << label << ": two dots at " << dot.position.x << "," << dot.position.y;
            }
            std::set<std::pair<long, long>> middles;
            for (const BoardEdge& edge : board.edges()) {
                EXPECT_TRUE(middles.insert(key(edge.midpoint)).second) << label << ": edge " << edge.id;
            }

            for (int h = 0; h < n; ++h) {
                const BoardPoint centre = board.hexCentre(h);
                for (int k = 0; k < 6; ++k) {
                    EXPECT_TRUE(dots.count(key(BoardGeometry::getHexCorner(centre, k))))
                        << label << ": hex " << h << " lacks corner " << k;
                    const int id = board.sideEdgeId(h, k);
                    ASSERT_GE(id, 0) << label << ": hex " << h << " lacks side " << k;
                    // The edge filed under this side really joins this hexagon's corners k, k+1.
                    const BoardEdge& edge = board.edge(id);
                    const BoardPoint a = BoardGeometry::getHexCorner(centre, k);
                    const BoardPoint b = BoardGeometry::getHexCorner(centre, (k + 1) % 6);
                    EXPECT_TRUE((near(edge.from, a) && near(edge.to, b)) ||
                                (near(edge.from, b) && near(edge.to, a)))
                        << label << ": hex " << h << " side " << k;
                    const auto& shared = edge.sharedHexIndices;
                    EXPECT_TRUE(shared[0] == h || shared[1] == h) << label << ": edge " << id;
                }
            }
            for (const BoardEdge& edge : board.edges()) {
                // An edge borders two hexagons exactly when its midpoint is shared by two centres
                // at the hexagons' inner distance.
                int touching = 0;
                for (int h = 0; h < n; ++h) {
                    const BoardPoint c = board.hexCentre(h);
                    const float d = std::hypot(c.x - edge.midpoint.x, c.y - edge.midpoint.y);
                    if (std::fabs(d - BoardGeometry::kPitch / 2) < 0.05f) ++touching;
                }
                EXPECT_EQ(edge.sharedCount, touching) << label << ": edge " << edge.id;
                EXPECT_EQ(edge.sharedHexIndices[0], board.hexIndex(edge.hex)) << label;
            }
        }
    }
}

TEST(BoardGeometry, DotFlagsByPosition) {
    // rows 4: the top row (3) is odd; rows 5: the top row (4) is even.
    struct Case { GridSize size; HexCoordinate hex; const char* corners; };
    const Case cases[] = {
        {{5, 5}, {4, 0}, "012345"}, {{5, 4}, {3, 0}, "012345"},  // top row, first column
        {{5, 5}, {4, 2}, "0145"},   {{5, 4}, {3, 2}, "0145"},    // top row, further right
        {{5, 5}, {2, 0}, "345"},    {{5, 5}, {1, 0}, "2345"},    // lower row, first column
        {{5, 5}, {2, 4}, "045"},    {{5, 5}, {1, 4}, "45"},      // lower row, last column
        {{5, 5}, {2, 2}, "45"},     {{5, 5}, {1, 2}, "45"},      // lower row, inner
    };
    for (const Case& c : cases) {
        const std::vector<bool> flags = BoardGeometry::dotFlags(c.hex, c.size);
        std::string corners;
        for (int k = 0; k < 6; ++k) {
            if (flags[static_cast<size_t>(k)]) corners += static_cast<char>('0' + k);
        }
        EXPECT_EQ(corners, c.corners) << "hex " << c.hex.row << "," << c.hex.col;
    }
}

TEST(BoardGeometry, NeighboursAndRimEdges) {
    // Across each side, for an even and an odd row.
    const HexCoordinate even{2, 2}, odd{3, 2};
    const HexCoordinate evenExpected[6] = {{3, 3}, {3, 2}, {2, 1}, {1, 2}, {1, 3}, {2, 3}};
    const HexCoordinate oddExpected[6] = {{4, 2}, {4, 1}, {3, 1}, {2, 1}, {2, 2}, {3, 3}};
    for (int e = 0; e < 6; ++e) {
        EXPECT_EQ(BoardGeometry::neighbour(even, e), evenExpected[e]) << "side " << e;
        EXPECT_EQ(BoardGeometry::neighbour(odd, e), oddExpected[e]) << "side " << e;
    }

    const GridSize big{5, 6};
    using List = std::vector<HexCoordinate>;
    EXPECT_EQ(BoardGeometry::sharedHexes({2, 0}, 3, big), (List{{2, 0}, {1, 0}}));
    EXPECT_EQ(BoardGeometry::sharedHexes({3, 0}, 3, big), (List{{3, 0}}));
    EXPECT_TRUE(BoardGeometry::ownsSide(BoardGeometry::dotFlags({3, 0}, big), 3));

    // The help sample: the top-left hexagon's left side borders only it.
    const BoardGeometry sample(GridSize{4, 2});
    const BoardEdge& left = sample.edge(sample.sideEdgeId(sample.hexIndex({1, 0}), 2));
    EXPECT_EQ(left.sharedHexes, (List{{1, 0}}));
    EXPECT_EQ(left.hex, (HexCoordinate{1, 0}));
}

TEST(BoardGeometry, CanonicalOrderStartsAtTheBottomLeft) {
    // 2 x 4: (0,0) creates sides 2-5, (0,1) and (0,2) sides 3-5, (0,3) sides 0 and 3-5.
    const BoardGeometry board(GridSize{4, 2});
    struct Case { int id; HexCoordinate hex; int side; int sharedCount; };
    const Case cases[] = {
        {0, {0, 0}, 2, 1}, {1, {0, 0}, 3, 1}, {2, {0, 0}, 4, 1}, {3, {0, 0}, 5, 2},
        {4, {0, 1}, 3, 1}, {6, {0, 1}, 5, 2}, {10, {0, 3}, 0, 1}, {13, {0, 3}, 5, 1},
        {14, {1, 0}, 0, 1}, {16, {1, 0}, 2, 1}, {18, {1, 0}, 4, 2}, {34, {1, 3}, 5, 1},
    };
    for (const Case& c : cases) {
        const BoardEdge& edge = board.edge(c.id);
        EXPECT_EQ(edge.hex, c.hex) << "edge " << c.id;
        EXPECT_EQ(edge.side, c.side) << "edge " << c.id;
        EXPECT_EQ(edge.sharedCount, c.sharedCount) << "edge " << c.id;
    }
    EXPECT_EQ(board.ownedEdgeIds(0), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(board.ownedEdgeIds(3), (std::vector<int>{10, 11, 12, 13}));
    const auto& ids = board.hexEdgeIds(1);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(ids.front(), 3);  // shared with hexagon 0, numbered while it was created
}

TEST(BoardGeometry, PlacesHexagonsCornersAndEdges) {
    const BoardGeometry board(GridSize{5, 6});
    // Lower-left of the layout at W/2 - half pitch * cols - quarter pitch, row 0 at y 90.
    const BoardPoint c00 = board.hexCentre(HexCoordinate{0, 0});
    const BoardPoint c10 = board.hexCentre(HexCoordinate{1, 0});
    EXPECT_NEAR(c10.x, 400 - 77.94228f * 5 - 38.97114f + 77.94228f, 0.01f);
    EXPECT_NEAR(c00.x - c10.x, 77.94228f, 0.01f);
    EXPECT_NEAR(c00.y, 90, 0.001f);
    EXPECT_NEAR(c10.y, 225, 0.001f);
    // One row: no quarter-pitch shift.
    const BoardGeometry row(GridSize{2, 1});
    EXPECT_NEAR(row.hexCentre(HexCoordinate{0, 0}).x, (800 - 155.88457f * 2) / 2 + 77.94228f, 0.01f);

    EXPECT_TRUE(near(BoardGeometry::getHexCorner({0, 0}, 1), {0, 90}));
    EXPECT_TRUE(near(BoardGeometry::getHexCorner({10, 10}, 0), {10 + 77.94228f, 55}));

    struct Rotation { int side; float degrees; };
    for (Rotation r : {Rotation{0, 30}, Rotation{3, -150}, Rotation{5, -270}}) {
        const BoardGeometry sample(GridSize{4, 2});
        for (const BoardEdge& edge : sample.edges()) {
            if (edge.side == r.side) {
                EXPECT_FLOAT_EQ(edge.rotation, r.degrees) << "side " << r.side;
            }
        }
    }

    // The help sample lifts row 0 to y 100.
    const BoardGeometry help(GridSize{4, 2}, BoardLayout{800, BoardGeometry::helpSampleBaseY(2)});
    EXPECT_NEAR(help.hexCentre(HexCoordinate{1, 3}).y, 235, 0.001f);
    EXPECT_FLOAT_EQ(BoardGeometry::helpSampleScale(2), 200.0f / 360.0f);
}

TEST(BoardGeometry, FittingIntoTheMatchScreen) {
    // A tall board is fitted to the available height, a wide one to 700 units.
    EXPECT_FLOAT_EQ(BoardGeometry::fitScale(GridSize{5, 7}, 800), 800.0f / 990.0f);
    EXPECT_NEAR(BoardGeometry::fitScale(GridSize{7, 5}, 800), 700.0f / 1169.13f, 1e-5f);
    EXPECT_FLOAT_EQ(BoardGeometry::fitScale(GridSize{3, 3}, 800), 1.0f);
    // A window too short for the board still gives a small, upright board.
    EXPECT_GT(BoardGeometry::fitScale(GridSize{5, 7}, -50), 0.0f);

    struct Case { int heightType; float reserved; };
    for (Case c : {Case{1, 90}, Case{2, 90}, Case{3, 210}, Case{4, 210}, Case{5, 240}}) {
        const BoardFit fit = BoardGeometry::fitBoard(GridSize{5, 6}, 800, 1600, 150, 40, c.heightType, 1600);
        EXPECT_FLOAT_EQ(fit.availableHeight, 1600 - 150 - 40 - c.reserved) << "type " << c.heightType;
        EXPECT_FLOAT_EQ(fit.layerHeight, 855) << "type " << c.heightType;
        EXPECT_FLOAT_EQ(fit.x, 400);
        EXPECT_FLOAT_EQ(fit.y, 40 + fit.availableHeight / 2);
        EXPECT_FLOAT_EQ(fit.scale, BoardGeometry::fitScale(GridSize{5, 6}, fit.availableHeight));
    }
    // A board whose top would pass the limit shrinks about its middle until it touches it.
    const BoardFit free = BoardGeometry::fitBoard(GridSize{5, 6}, 800, 1600, 150, 40, 3, 1600);
    const float top = free.y + free.scale * free.layerHeight / 2;
    const BoardFit held = BoardGeometry::fitBoard(GridSize{5, 6}, 800, 1600, 150, 40, 3, top - 60);
    EXPECT_FLOAT_EQ(held.y, free.y);
    EXPECT_NEAR(held.y + held.scale * held.layerHeight / 2, top - 60, 1e-3);
    EXPECT_FLOAT_EQ(BoardGeometry::fitBoard(GridSize{5, 6}, 800, 1600, 150, 40, 3, top + 1).scale, free.scale);
    EXPECT_GT(BoardGeometry::fitBoard(GridSize{5, 6}, 800, 1600, 150, 40, 3, 0).scale, 0)
        << "a limit below the middle still gives an upright board";
}

TEST(BoardGeometry, RejectsSizesItCannotBuild) {
    for (GridSize size : {GridSize{0, 5}, GridSize{5, 0}, GridSize{-2, 3}, GridSize{100000, 100000}}) {
        EXPECT_FALSE(BoardGeometry::isValidSize(size)) << name(size);
        const BoardGeometry board(size);
        EXPECT_EQ(board.hexCount(), 0);
        EXPECT_EQ(board.edgeCount(), 0);
    }
}

}  // namespace
