#pragma once
// The boards a local match can be played on: the command line, the challenge catalogue and the
// match screen hold a board to these. Every board the game offers fits.
namespace MatchCommandLine {

constexpr int kMinRows = 1;
constexpr int kMaxRows = 10;
constexpr int kMinCols = 2;  // a single column leaves sides that no hexagon creates
constexpr int kMaxCols = 10;

}  // namespace MatchCommandLine
