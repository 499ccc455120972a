#pragma once
// The small value records every part of a match passes around: where a hexagon is, how big the
// board is, who sits in each seat and how a local match was set up. No scene code in here, so
// screens, popups, the server and the tests can all include it.
#include <cstdint>
#include <vector>

// Address of one hexagon. Row 0 is the lowest row, column 0 the leftmost.
struct HexCoordinate {
    int32_t row = 0;
    int32_t col = 0;

    constexpr bool operator==(HexCoordinate o) const { return row == o.row && col == o.col; }
    constexpr bool operator!=(HexCoordinate o) const { return !(*this == o); }
};

// Board size, columns first (the reverse of HexCoordinate). Players see it as rows x cols.
struct GridSize {
    int32_t cols = 0;
    int32_t rows = 0;

    constexpr bool operator==(GridSize o) const { return cols == o.cols && rows == o.rows; }
    constexpr bool operator!=(GridSize o) const { return !(*this == o); }
};

// Who makes a seat's moves: a person by touch, or the bot logic.
enum class PlayerType : int32_t {
    Human = 0,
    Bot = 1,
};

// Everything needed to start (and restart) one local match. Copied wherever it goes.
// What kind of local match a set-up is.
enum class GameMode : int32_t {
    Challenge = 0,    // one of the challenges, against its bots
    QuickPlay = 1,    // one person against bots of one difficulty
    PassAndPlay = 2,  // two to four people on one device
};

struct GameConfig {
    int32_t rows = 0;
    int32_t cols = 0;
    std::vector<PlayerType> players;  // one per seat; seat order is turn order, seat 0 first
    GameMode mode = GameMode::Challenge;
    int32_t challengeIndex = 0;       // 0-based; read only for a challenge
    int32_t difficulty = 0;           // Difficulty::kEasy ... kExpert for every bot; read only in quick play
};

// One seat of a local match, filled by the match screen and copied to the end-of-match popup.
struct Player {
    int32_t index = 0;                   // seat number, 0 ... n-1 (turn order)
    PlayerType type = PlayerType::Human;
    int32_t difficulty = 0;              // Difficulty::kEasy ... kExpert for a bot; 0 for a human
    uint32_t color = 0;                  // 0xRRGGBB: won hexagons, the tutorial hand
    uint32_t inkColor = 0;               // 0xRRGGBB on the background: drawn edges, score, arrow
    uint32_t ellipseColor = 0;           // 0xRRGGBB of the avatar disc
    int32_t score = 0;                   // hexagons won so far
    float positionX = 0;                 // x of the avatar in the player area, screen coordinates
};

// A point in board-layer coordinates (y up). The core has no scene library, so it keeps its own.
struct BoardPoint {
    float x = 0;
    float y = 0;

    constexpr bool operator==(BoardPoint o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(BoardPoint o) const { return !(*this == o); }
};
