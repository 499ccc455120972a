/*
 * Turns the text of the match and simulation options into checked values and runs the simulations.
 * Work comes in two steps: registerOptions gives each option a checking callback, which stores a
 * start match in Navigation or the raw text in options.gameOptions; later runSimulationIfAsked
 * sees which texts are there, refuses sets that do not fit together and calls one of two runners.
 * The runners parse the text again, so they do not depend on the callbacks having run. The small
 * parsers only signal failure, by -1 or an empty optional, and their callers word the message.
 */
#include "app/MatchCommandLine.h"

#include <cctype>
#include <cstdio>
#include <ostream>
#include <vector>

#include "app/services/Navigation.h"
#include "board/GameScene.h"
#include "board/core/Difficulty.h"
#include "board/core/MatchRules.h"
#include "board/core/Simulation.h"
#include "challenges/ChallengeManager.h"
#include "platform/run/Application.h"
#include "platform/run/CommandLine.h"
#include "platform/storage/FileSystem.h"

namespace MatchCommandLine {
namespace {

// Plain decimal digits only (no sign, no spaces), at most `maxDigits` of them; -1 otherwise.
long long parseNumber(const std::string& text, size_t maxDigits) {
    // The length limit is what keeps value from overflowing: with 8 digits, the most asked for
    // here, it ends at 99999999 or below. Leading zeros count as digits, so "007" gives 7 with a
    // limit of 3 but -1 with a limit of 2.
    if (text.empty() || text.size() > maxDigits) return -1;
    long long value = 0;
    for (char ch : text) {
        // A plain char holding a non-ASCII byte can be negative, and isdigit is undefined for such
        // values, hence the cast.
        if (!std::isdigit(static_cast<unsigned char>(ch))) return -1;
        value = value * 10 + (ch - '0');
    }
    return value;
}

// Keeps empty pieces and returns at least one piece: "6x5" gives "6" and "5", "6x" gives "6" and
// "", and empty text gives one empty piece. Callers can therefore read parts[0] without a check
// and tell a wrong shape from the count.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// Leaves config unset, which is how callers tell a failure from a match.
MatchOptionResult failure(const std::string& why) {
    MatchOptionResult result;
    result.error = why;
    return result;
}

std::string boardLimits() {
    using namespace MatchRules;
    return "the board is ROWSxCOLS with " + std::to_string(kMinRows) + " to " + std::to_string(kMaxRows) +
           " rows of " + std::to_string(kMinCols) + " to " + std::to_string(kMaxCols) + " columns, e.g. 6x5";
}

}  // namespace

std::optional<GridSize> parseMatchBoard(const std::string& text) {
    const std::vector<std::string> parts = split(text, 'x');
    if (parts.size() != 2) return std::nullopt;
    // At most three digits each, so the numbers fit; -1 for anything but digits.
    const long long rows = parseNumber(parts[0], 3);
    const long long cols = parseNumber(parts[1], 3);
    // The text has the rows first but GridSize takes the columns first, so the order turns round
    // here: "6x5" becomes {5, 6}. The -1 of a bad number is not tested on its own; isLocalBoard
    // decides on it along with the real sizes.
    const GridSize size{static_cast<int32_t>(cols), static_cast<int32_t>(rows)};
    if (!MatchRules::isLocalBoard(size)) return std::nullopt;
    return size;
}

MatchOptionResult parseMatchOption(const std::string& text) {
    const std::vector<std::string> parts = split(text, ':');
    const std::string& kind = parts[0];
    if (kind != "quick" && kind != "pass") {
        return failure("expected quick:ROWSxCOLS:BOTS:DIFFICULTY or pass:ROWSxCOLS:PLAYERS, got \"" + text + "\"");
    }
    const bool quick = kind == "quick";
    // The count is settled before parts[1] to parts[3] are read, which keeps the indexing below in
    // range. "quick:6x5:1" has three pieces and stops here, while "pass:6x5:2" has its three and
    // goes on.
    if (parts.size() != (quick ? 4u : 3u)) {
        return failure(quick ? "expected quick:ROWSxCOLS:BOTS:DIFFICULTY, e.g. quick:6x5:1:medium"
                             : "expected pass:ROWSxCOLS:PLAYERS, e.g. pass:6x5:2");
    }
    const std::optional<GridSize> size = parseMatchBoard(parts[1]);
    if (!size) return failure(boardLimits() + ", got \"" + parts[1] + "\"");

    GameConfig config;
    config.rows = size->rows;
    config.cols = size->cols;
    // Bad text comes back as -1, below both ranges, so the range checks that follow also catch
    // letters, signs and an empty piece.
    const long long seats = parseNumber(parts[2], 2);
    if (quick) {
        if (seats < 1 || seats > 3) {
            return failure("the number of bots is 1, 2 or 3, got \"" + parts[2] + "\"");
        }
        const std::optional<int> difficulty = Difficulty::parse(parts[3]);
        if (!difficulty) {
            return failure("the difficulty is " + Difficulty::nameList() + ", got \"" + parts[3] + "\"");
        }
        config.mode = GameMode::QuickPlay;
        config.difficulty = *difficulty;
        // The person takes the first seat and the bots follow: quick:6x5:2:medium gives Human,
        // Bot, Bot. The bots share the one difficulty of the config.
        config.players.push_back(PlayerType::Human);
        config.players.insert(config.players.end(), static_cast<size_t>(seats), PlayerType::Bot);
    } else {
        if (seats < 2 || seats > 4) {
            return failure("the number of players is 2, 3 or 4, got \"" + parts[2] + "\"");
        }
        config.mode = GameMode::PassAndPlay;
        // Each seat is a person, so pass:7x5:3 gives three Human entries, and the difficulty keeps
        // the value a new GameConfig has.
        config.players.assign(static_cast<size_t>(seats), PlayerType::Human);
    }
    MatchOptionResult result;
    result.config = config;
    return result;
}

int runSimulateCommand(const std::string& count, const std::string& board, const std::string& seats,
                       std::mt19937& gen, std::ostream& out, std::ostream& err) {
    // At most eight digits: enough for any balancing run, and the tally fits in an int.
    const long long matches = parseNumber(count, 8);
    // Zero matches are accepted here, unlike in runChallengeRamp, which has to divide by the
    // number played.
    if (matches < 0) {
        err << "--simulate takes a number of matches from 0 to 99999999, got \"" << count << "\"\n";
        return kUsageError;
    }
    const std::optional<GridSize> size = parseMatchBoard(board);
    if (!size) {
        err << "--board: " << boardLimits() << ", got \"" << board << "\"\n";
        return kUsageError;
    }
    const std::optional<std::vector<SeatKind>> kinds = Simulation::parseSeats(seats);
    // parseSeats reads the kinds, and the number of seats is checked here. The --seats callback in
    // registerOptions holds the same 2 to 4, so a change of the range has to be made in both
    // places.
    if (!kinds || kinds->size() < 2 || kinds->size() > 4) {
        err << "--seats takes 2 to 4 comma-separated seats, each human, " << Difficulty::nameList() << ", got \""
            << seats << "\"\n";
        return kUsageError;
    }
    const SimulationResult result =
        Simulation::runSimulation(static_cast<int>(matches), *size, *kinds, gen);
    out << Simulation::formatSimulation(result, *kinds);
    return 0;
}

int runChallengeRamp(const std::string& count, const std::string& cataloguePath, std::mt19937& gen,
                     std::ostream& out, std::ostream& err) {
    const long long matches = parseNumber(count, 8);
    // At least one match is needed, because the win share below is a division by the matches
    // played.
    if (matches < 1) {
        err << "--simulate takes a number of matches from 1 to 99999999, got \"" << count << "\"\n";
        return kUsageError;
    }
    std::string text, why;
    if (!platform::FileSystem::readFile(cataloguePath, text, &why)) {
        err << "--challenges: cannot read \"" << cataloguePath << "\": " << why << "\n";
        return kUsageError;
    }
    std::vector<ChallengeManager::Challenge> challenges;
    if (!ChallengeManager::parseCatalogue(text, challenges, why)) {
        err << "--challenges: " << why << "\n";
        return kUsageError;
    }
    // The heading is printed only after the catalogue has been read and parsed, so a bad file
    // leaves out empty and puts its message on err alone.
    out << "| Challenge | Board | Bots | Medium stand-in wins |\n|---:|---|---|---:|\n";
    int number = 0;
    for (const ChallengeManager::Challenge& c : challenges) {
        std::vector<SeatKind> seats{SeatKind::Medium};
        std::string bots;
        for (int difficulty : c.bots) {
            const SeatKind kind = Simulation::botSeat(difficulty).value_or(SeatKind::Human);  // the catalogue checked it
            seats.push_back(kind);
            bots += (bots.empty() ? "" : ", ") + std::string(Simulation::seatKindName(kind));
        }
        const SimulationResult result = Simulation::runSimulation(static_cast<int>(matches), c.gridSize, seats, gen);
        char share[16];
        // The factor 100.0 makes this a floating-point division: 1 win in 3 matches prints as
        // "33.3 %". The longest share, "100.0 %", fits well within the buffer.
        std::snprintf(share, sizeof share, "%.1f %%", 100.0 * result.wins[0] / result.matches);
        out << "| " << ++number << " | " << c.gridSize.rows << " x " << c.gridSize.cols << " | " << bots << " | "
            << share << " |\n";
    }
    return 0;
}

void registerOptions(platform::CommandLine& commandLine, platform::RunOptions& options) {
    // The start match is static state in Navigation, so one left by an earlier registration is
    // cleared before the options are read.
    Navigation::setStartMatch(std::nullopt);
    commandLine.add("--match", "quick:ROWSxCOLS:BOTS:DIFFICULTY|pass:ROWSxCOLS:PLAYERS",
                    "open this match after the splash instead of the home screen, e.g. quick:6x5:1:medium "
                    "(1-3 bots, " + Difficulty::nameList() + ") or pass:7x5:3 (2-4 people)",
                    [](const std::string& value, std::string& error) {
                        const MatchOptionResult parsed = parseMatchOption(value);
                        // The comma operator stores the message and then yields false, which
                        // refuses the value; the callbacks below use the same form.
                        if (!parsed.config) return error = parsed.error, false;
                        Navigation::setStartMatch(*parsed.config);
                        return true;
                    });
    commandLine.add("--simulate", "N",
                    "play N matches on the rules alone and print each seat's wins (needs --board and --seats)",
                    [&options](const std::string& value, std::string& error) {
                        // Only the form is checked, and the text is stored as typed. A count of 0
                        // passes even when --challenges is also given, because this callback sees
                        // nothing but its own value; runChallengeRamp refuses it later.
                        if (parseNumber(value, 8) < 0) return error = "expected a number of matches, 0 to 99999999", false;
                        options.gameOptions["simulate"] = value;
                        return true;
                    });
    commandLine.add("--board", "ROWSxCOLS", "the board of --simulate, e.g. 7x5",
                    [&options](const std::string& value, std::string& error) {
                        if (!parseMatchBoard(value)) return error = boardLimits(), false;
                        options.gameOptions["board"] = value;
                        return true;
                    });
    commandLine.add("--seats", "KIND,KIND,...",
                    "the seats of --simulate in turn order, each human (random moves), " + Difficulty::nameList(),
                    [&options](const std::string& value, std::string& error) {
                        const std::optional<std::vector<SeatKind>> kinds = Simulation::parseSeats(value);
                        if (!kinds || kinds->size() < 2 || kinds->size() > 4) {
                            return error = "expected 2 to 4 comma-separated seats, each human, " +
                                           Difficulty::nameList(),
                                   false;
                        }
                        options.gameOptions["seats"] = value;
                        return true;
                    });
    commandLine.add("--challenges", "FILE",
                    "with --simulate N: play every challenge of the catalogue FILE with the medium bot in the "
                    "player's seat and print its win rates",
                    [&options](const std::string& value, std::string& error) {
                        // Only an empty name is caught at this point. Whether the file can be read
                        // and parsed shows when runChallengeRamp opens it.
                        if (value.empty()) return error = "give a catalogue file", false;
                        options.gameOptions["challenges"] = value;
                        return true;
                    });
}

std::optional<int> runSimulationIfAsked(const std::map<std::string, std::string>& gameOptions,
                                        std::mt19937& gen, std::ostream& out, std::ostream& err) {
    // Gives null for an option that was not given, as distinct from one with an empty value. The
    // pointers lead into gameOptions itself, so nothing is copied and they hold for the whole
    // call.
    const auto value = [&gameOptions](const char* key) -> const std::string* {
        const auto it = gameOptions.find(key);
        return it == gameOptions.end() ? nullptr : &it->second;
    };
    const std::string* count = value("simulate");
    const std::string* board = value("board");
    const std::string* seats = value("seats");
    const std::string* challenges = value("challenges");
    if (!count) {
        // An empty result differs from status 0: the first means no simulation was asked for, the
        // second that one ran and finished.
        if (!board && !seats && !challenges) return std::nullopt;
        err << "tessaly: --board, --seats and --challenges belong to --simulate N\n";
        return kUsageError;
    }
    // This case comes before the test for a missing board or seats, which would otherwise refuse
    // --simulate with --challenges alone.
    if (challenges) {
        if (board || seats) {
            err << "tessaly: --challenges takes the boards and seats from the catalogue, without --board or --seats\n";
            return kUsageError;
        }
        return runChallengeRamp(*count, *challenges, gen, out, err);
    }
    if (!board || !seats) {
        err << "tessaly: --simulate needs --board ROWSxCOLS and --seats KIND,KIND,...\n";
        return kUsageError;
    }
    return runSimulateCommand(*count, *board, *seats, gen, out, err);
}

}  // namespace MatchCommandLine
