/*
 * Vets the toss of an online match: checkToss tests board, colour and prefilled edges in that
 * order and returns the first fault, which describe turns into log text.
 */
#include "board/core/MatchRules.h"

#include <algorithm>

#include "board/core/BoardGeometry.h"
#include "board/core/PrefilledEdges.h"

namespace MatchRules {

bool isOnlineBoard(GridSize size) {
    return std::find(kOnlineBoards.begin(), kOnlineBoards.end(), size) != kOnlineBoards.end();
}

TossFault checkToss(GridSize size, int colour, const std::vector<int>& prefilledEdges) {
    // Comes first so that a geometry is built below only for a listed board.
    if (!isOnlineBoard(size)) return TossFault::BoardSize;
    if (colour < kMinColour || colour > kMaxColour) return TossFault::Colour;
    if (PrefilledEdges::boardHasPrefilledEdges(size)) {
        // Ascending without repeats, as the generator makes them, so both boards draw the same.
        const int edges = BoardGeometry(size).edgeCount();
        // Starting at -1 lets id 0 through, and one comparison then catches negative, repeated and
        // descending ids: 3, 7, 7 fails at the second 7.
        int previous = -1;
        for (int id : prefilledEdges) {
            if (id <= previous || id >= edges) return TossFault::PrefilledEdges;
            previous = id;
        }
    }
    return TossFault::Playable;
}

const char* describe(TossFault fault) {
    switch (fault) {
    case TossFault::Playable:
        return "";
    case TossFault::BoardSize:
        return "a board size of no online match";
    case TossFault::Colour:
        return "a colour outside 1 to 3";
    case TossFault::PrefilledEdges:
        return "prefilled edges that are not ascending, unique edges of the board";
    }
    return "";
}

}  // namespace MatchRules
