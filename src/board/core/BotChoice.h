#pragma once
// How a bot picks its edge, and the help screen's demonstration player. Each looks one move
// ahead at most. They read the match state, may set the easy bot's per-edge memory, and draw all
// randomness from the game's shared generator, in a fixed order, so a seed replays a match.
#include <random>

#include "board/core/Difficulty.h"
#include "board/core/MatchState.h"

namespace BotChoice {

constexpr int kEasy = Difficulty::kEasy;
constexpr int kMedium = Difficulty::kMedium;
constexpr int kHard = Difficulty::kHard;
constexpr int kExpert = Difficulty::kExpert;

// The edge a bot of this difficulty draws, or -1 when no edge is left. Any other difficulty
// value plays a random edge.
//
// Every difficulty starts from a shuffled copy of the undrawn edges; the shuffle is the only
// tie-break. Hard takes any completing edge, otherwise a random edge that leaves no hexagon at five
// sides, otherwise a rim side of a hexagon whose last two sides are both on the rim, otherwise a
// random edge that gives something away. Medium takes any completing edge, otherwise anything.
// Easy takes a completing edge two times in three (one coin per hexagon examined), remembers one
// it passed up and always takes that next time. Expert is ExpertBot's: it draws from the
// generator in its own way and never starts from the shuffle.
int findConnectingEdge(MatchState& state, int difficulty, std::mt19937& gen);

// Whether drawing the edge leaves every hexagon it borders below five sides (it has none at four).
bool isSafeEdge(const MatchState& state, int edgeId);

// The help sample's player: takes each completing chance one time in three, and the last edge of
// the scan that qualifies wins; otherwise a random edge.
int findDemoEdge(MatchState& state, std::mt19937& gen);

}  // namespace BotChoice
