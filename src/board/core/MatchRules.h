#pragma once
// The rules of a match that the game's screens, its command line, its challenge catalogue, the
// online engine and the server's referee must all agree on: which boards a local match may use,
// which boards and colours an online match is tossed with, which board starts with prefilled
// edges, and whether a toss sets up a match a game can play. The difficulties are the
// Difficulty table's (board/core/Difficulty.h).
#include <array>
#include <vector>

#include "board/core/BoardTypes.h"

namespace MatchRules {

// Local matches, rows x columns, for the command line, the challenge catalogue and the local
// match screen; every board the set-up popups and the shipped challenges offer fits. A single
// column would build and complete too (every side of every hexagon is created), but nothing
// offers one.
constexpr int kMinRows = 1;
constexpr int kMaxRows = 10;
constexpr int kMinCols = 2;
constexpr int kMaxCols = 10;
constexpr bool isLocalBoard(GridSize size) {
    return size.rows >= kMinRows && size.rows <= kMaxRows && size.cols >= kMinCols && size.cols <= kMaxCols;
}

// The online boards as (columns, rows), in the order the toss draws from. The last one is the
// only board that starts with prefilled edges, and it is withheld from opponents whose client
// reports protocol version 1 (they draw from the first kOnlineBoardsForVersionOne).
constexpr std::array<GridSize, 4> kOnlineBoards{{{3, 3}, {3, 4}, {4, 4}, {4, 5}}};
constexpr GridSize kPrefilledBoard = kOnlineBoards.back();
constexpr int kOnlineBoardsForVersionOne = 3;
bool isOnlineBoard(GridSize size);

// The colour index the toss gives each device's opponent.
constexpr int kMinColour = 1;
constexpr int kMaxColour = 3;

// What is wrong with a toss; a game refuses every toss but a Playable one, and so does the
// server.
enum class TossFault {
    Playable,
    BoardSize,       // not one of the online boards
    Colour,          // outside kMinColour to kMaxColour
    PrefilledEdges,  // on the prefilled board: not ascending unique edge ids of that board
};

// The toss's board size, opponent colour and prefilled edges (empty when it sent none). Edges
// on any board but the prefilled one are not looked at: the games ignore them there.
TossFault checkToss(GridSize size, int colour, const std::vector<int>& prefilledEdges);

// A short line for the logs: "a board size of no online match", ...; "" for Playable.
const char* describe(TossFault fault);

}  // namespace MatchRules
