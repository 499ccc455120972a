/*
 * Plays whole matches without a view and tallies wins and ties, with parsers for the seat list and
 * board size and a formatter for the result. Each match starts from a copy of one fresh state;
 * chooseEdge then picks for whichever seat the state says is to move, until every hexagon is
 * owned. One generator runs through all the matches, so each continues from where the previous one
 * left it. Parsers answer nullopt for text they cannot use.
 */
#include "board/core/Simulation.h"

#include <algorithm>
#include <cctype>

#include "board/core/BoardGeometry.h"
#include "board/core/BotChoice.h"
#include "board/core/Difficulty.h"
#include "board/core/GameRandom.h"
#include "board/core/MatchState.h"

namespace Simulation {
namespace {

int parseCount(const std::string& text) {
    // Digits only, at most six of them: a board of a million rows is not a board.
    if (text.empty() || text.size() > 6) return -1;
    for (char ch : text) {
        // The cast matters: isdigit is undefined for a negative char.
        if (!std::isdigit(static_cast<unsigned char>(ch))) return -1;
    }
    // Six digits reach 999999 at most, so stoi cannot overflow or throw here.
    return std::stoi(text);
}

// A bot seat's difficulty; -1 for the random human.
int difficultyOf(SeatKind kind) { return static_cast<int>(kind) - static_cast<int>(SeatKind::Easy); }

// A human seat is played as one uniform pick from the undrawn edges; bot seats go to the bots' own
// rule, which may also update the state's missed-edge memory.
int chooseEdge(MatchState& state, SeatKind kind, std::mt19937& gen) {
    if (kind != SeatKind::Human) return BotChoice::findConnectingEdge(state, difficultyOf(kind), gen);
    const std::vector<int>& undrawn = state.undrawnEdges();
    if (undrawn.empty()) return -1;
    return undrawn[static_cast<size_t>(GameRandom::intInRange(gen, 0, static_cast<int>(undrawn.size()) - 1))];
}

}  // namespace

std::optional<SeatKind> botSeat(int difficulty) {
    if (!Difficulty::isValid(difficulty)) return std::nullopt;
    // Relies on the bot kinds following Easy consecutively in difficulty order; difficultyOf
    // subtracts the same offset to get back.
    return static_cast<SeatKind>(static_cast<int>(SeatKind::Easy) + difficulty);
}

std::optional<SeatKind> parseSeatKind(const std::string& text) {
    if (text == "human") return SeatKind::Human;
    for (int d = 0; d < Difficulty::kCount; ++d) {
        // Compares with the same names seatKindName prints, exactly and with case.
        if (text == Difficulty::name(d)) return botSeat(d);
    }
    return std::nullopt;
}

const char* seatKindName(SeatKind kind) { return kind == SeatKind::Human ? "human" : Difficulty::name(difficultyOf(kind)); }

std::optional<std::vector<SeatKind>> parseSeats(const std::string& text) {
    std::vector<SeatKind> seats;
    size_t start = 0;
    // Runs once more after the last comma, so a trailing comma leaves an empty item that is parsed
    // too instead of being dropped. One unknown item rejects the whole list.
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::optional<SeatKind> kind = parseSeatKind(item);
        if (!kind) return std::nullopt;
        seats.push_back(*kind);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return seats;
}

std::optional<GridSize> parseBoardSize(const std::string& text) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    const int rows = parseCount(text.substr(0, x));
    const int cols = parseCount(text.substr(x + 1));
    if (rows < 0 || cols < 0) return std::nullopt;
    // The text gives rows first, GridSize takes columns first: "5x4" becomes {4, 5}. In "5x4x3"
    // the part after the first x is not all digits, so it fails.
    const GridSize size{cols, rows};
    if (!BoardGeometry::isValidSize(size)) return std::nullopt;
    return size;
}

SimulationResult runSimulation(int matches, GridSize size, const std::vector<SeatKind>& seats,
                               std::mt19937& gen) {
    SimulationResult result;
    result.wins.assign(seats.size(), 0);
    // Wins are already sized by now, so even a refused run returns one zero per seat.
    if (matches <= 0 || seats.empty() || !BoardGeometry::isValidSize(size)) return result;

    const BoardGeometry board(size);
    const MatchState fresh(board, static_cast<int>(seats.size()));
    for (int m = 0; m < matches; ++m) {
        MatchState state = fresh;
        while (!state.isGameCompleted()) {
            const int edge = chooseEdge(state, seats[static_cast<size_t>(state.currentPlayer())], gen);
            if (!state.drawEdge(edge).accepted) break;  // cannot happen while a hexagon is unowned
        }
        const std::vector<int>& scores = state.playerScores();
        const int best = *std::max_element(scores.begin(), scores.end());
        // A shared top score is a tie even if another seat trails: 7, 7, 6 gives nobody a win.
        // Wins and ties therefore add up to matches.
        if (std::count(scores.begin(), scores.end(), best) > 1) {
            ++result.ties;
        } else {
            ++result.wins[static_cast<size_t>(std::find(scores.begin(), scores.end(), best) - scores.begin())];
        }
        ++result.matches;
    }
    return result;
}

std::string formatSimulation(const SimulationResult& result, const std::vector<SeatKind>& seats) {
    std::string out;
    for (size_t i = 0; i < seats.size(); ++i) {
        // A result with fewer win entries than seats, such as a default one, prints zeros for the
        // rest.
        const int wins = i < result.wins.size() ? result.wins[i] : 0;
        out += "seat " + std::to_string(i) + " " + seatKindName(seats[i]) + " wins " +
               std::to_string(wins) + "\n";
    }
    out += "ties " + std::to_string(result.ties) + "\n";
    out += "matches " + std::to_string(result.matches) + "\n";
    return out;
}

}  // namespace Simulation
