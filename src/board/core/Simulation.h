#pragma once
// Plays whole matches on the pure rules without a window, for balancing the bots and for the
// command line's --simulate.
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "board/core/BoardTypes.h"

// The bots in the order of their difficulties, so that Easy + d is the bot of difficulty d.
enum class SeatKind {
    Human,   // plays a uniformly random undrawn edge
    Easy,
    Medium,
    Hard,
    Expert,
};

struct SimulationResult {
    std::vector<int> wins;  // per seat: matches with this seat alone on the best score
    int ties = 0;           // matches whose best score was shared
    int matches = 0;
};

namespace Simulation {

// "human", "easy", "medium", "hard", "expert" (exactly these); nothing for anything else.
std::optional<SeatKind> parseSeatKind(const std::string& text);
const char* seatKindName(SeatKind kind);
// The bot seat of a difficulty (0 easy ... 3 expert); nothing for any other value.
std::optional<SeatKind> botSeat(int difficulty);
// "human,easy,hard": at least one seat, no empty entries.
std::optional<std::vector<SeatKind>> parseSeats(const std::string& text);
// "ROWSxCOLS" as players write it, e.g. "7x5" is 7 rows of 5; only valid board sizes.
std::optional<GridSize> parseBoardSize(const std::string& text);

// Plays the matches one after another with the shared generator; seat 0 moves first in each.
// An invalid board, no seats or a negative count plays nothing (matches = 0).
SimulationResult runSimulation(int matches, GridSize size, const std::vector<SeatKind>& seats,
                               std::mt19937& gen);

// "seat I KIND wins W" per seat, then "ties T" and "matches N", one per line.
std::string formatSimulation(const SimulationResult& result, const std::vector<SeatKind>& seats);

}  // namespace Simulation
