#pragma once
// The match-related command-line options of the game program:
//
//   --match quick:ROWSxCOLS:BOTS:DIFFICULTY   one person against 1 to 3 bots (easy, medium, hard,
//                                             expert or 0 to 3), e.g. quick:6x5:1:medium
//   --match pass:ROWSxCOLS:PLAYERS            pass-and-play for 2 to 4 people, e.g. pass:7x5:3
//   --simulate N --board ROWSxCOLS --seats human|easy|medium|hard|expert,...
//                                             plays N matches on the rules alone and prints the
//                                             tally (a "human" seat plays uniformly at random)
//   --simulate N --challenges FILE             plays N matches of every challenge in the catalogue
//                                             FILE with the medium bot in the player's seat and
//                                             prints a table of its win rates (the difficulty ramp)
//
// Boards are written as players see them, rows first. Parsing never throws; a bad value comes
// back as a message the program prints before it exits with status 2.
#include <iosfwd>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "board/core/BoardTypes.h"

namespace platform {
class CommandLine;
struct RunOptions;
}

namespace MatchCommandLine {

// Status the program exits with after a bad match or simulation option.
constexpr int kUsageError = 2;

struct MatchOptionResult {
    std::optional<GameConfig> config;  // set when the text was understood
    std::string error;                 // why not, otherwise
};

// "quick:6x5:1:medium" or "pass:6x5:2".
MatchOptionResult parseMatchOption(const std::string& text);

// "ROWSxCOLS" within the local match limits (MatchRules::isLocalBoard).
std::optional<GridSize> parseMatchBoard(const std::string& text);

// Runs --simulate with the option values as typed. Prints the tally to out and returns 0, or
// prints a clear message to err and returns kUsageError. The matches draw from gen, so the
// program's --seed replays them.
int runSimulateCommand(const std::string& count, const std::string& board, const std::string& seats,
                       std::mt19937& gen, std::ostream& out, std::ostream& err);

// Runs --simulate N --challenges FILE: a Markdown table with one row per challenge (number,
// board, bots, the medium stand-in's share of sole wins in percent). A bad count or catalogue is
// a usage error.
int runChallengeRamp(const std::string& count, const std::string& cataloguePath, std::mt19937& gen,
                     std::ostream& out, std::ostream& err);

// Adds --match, --simulate, --board, --seats and --challenges to the program's options. Each value is checked
// as it is read; --match becomes the first match, and the simulation's values are kept in
// options.gameOptions ("simulate", "board", "seats", "challenges") for runSimulationIfAsked. Without --match the
// game opens on the home screen.
void registerOptions(platform::CommandLine& commandLine, platform::RunOptions& options);

// Nothing when the command line asked for no simulation. Otherwise runs it (see
// runSimulateCommand) and gives the program's exit status; --board or --seats without --simulate
// is a usage error.
std::optional<int> runSimulationIfAsked(const std::map<std::string, std::string>& gameOptions,
                                        std::mt19937& gen, std::ostream& out, std::ostream& err);

}  // namespace MatchCommandLine
