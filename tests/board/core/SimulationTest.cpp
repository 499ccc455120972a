/*
 * Runs whole matches in bulk from seeded generators and checks the totals, the printed report and
 * the parsing of boards and seats from text. Wins are counted by position in the seat list, so
 * `wins[1]` belongs to the second seat. One generator runs through all matches of a run, so the
 * number and order of draws decide every later result.
 */
#include "board/core/Simulation.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace {

TEST(Simulation, FixedSeedReplaysTheSameMatches) {
    const std::vector<SeatKind> seats = {SeatKind::Human, SeatKind::Easy, SeatKind::Medium, SeatKind::Hard};
    std::mt19937 a(2024), b(2024);
    const SimulationResult first = Simulation::runSimulation(200, GridSize{5, 6}, seats, a);
    const SimulationResult second = Simulation::runSimulation(200, GridSize{5, 6}, seats, b);
    EXPECT_EQ(first.wins, second.wins);
    EXPECT_EQ(first.ties, second.ties);
    EXPECT_EQ(first.matches, 200);
    // A tied match is nobody's win, so wins and ties together make up all matches.
    EXPECT_EQ(std::accumulate(first.wins.begin(), first.wins.end(), 0) + first.ties, 200);
    EXPECT_EQ(Simulation::formatSimulation(first, seats), Simulation::formatSimulation(second, seats));
}

// A fixed seed gives these exact results. A change to the shared generator, the shuffle or a bot
// changes them, and then every recorded replay changes too: update them only on purpose.
TEST(Simulation, FixedSeedGivesTheseResults) {
    const std::vector<SeatKind> seats = {SeatKind::Human, SeatKind::Easy, SeatKind::Medium, SeatKind::Hard};
    std::mt19937 gen(2024);
    const SimulationResult result = Simulation::runSimulation(200, GridSize{5, 6}, seats, gen);
    // 0 + 23 + 129 + 38 wins and 10 ties make 200. With four seats medium wins far more often than
    // hard here, unlike in the two-seat run below.
    EXPECT_EQ(result.wins, (std::vector<int>{0, 23, 129, 38}));
    EXPECT_EQ(result.ties, 10);
    // One draw more or less anywhere in the run would shift this next value.
    EXPECT_EQ(gen(), 2108846263u) << "the generator is drawn from exactly as often";
}

TEST(Simulation, StrongerBotsWinMore) {
    std::mt19937 gen(1);
    const std::vector<SeatKind> seats = {SeatKind::Human, SeatKind::Hard};
    const SimulationResult result = Simulation::runSimulation(300, GridSize{5, 7}, seats, gen);
    EXPECT_GT(result.wins[1], 250);  // a random player almost never beats the hard bot
    const std::vector<SeatKind> even = {SeatKind::Medium, SeatKind::Hard};
    // Goes on with the same generator, so changing the run above changes these matches too.
    const SimulationResult close = Simulation::runSimulation(300, GridSize{5, 7}, even, gen);
    EXPECT_GT(close.wins[1], close.wins[0]);
}

TEST(Simulation, PrintsOneLinePerSeatThenTiesAndMatches) {
    SimulationResult result;
    result.wins = {3, 5};
    result.ties = 2;
    result.matches = 10;
    EXPECT_EQ(Simulation::formatSimulation(result, {SeatKind::Human, SeatKind::Hard}),
              "seat 0 human wins 3\nseat 1 hard wins 5\nties 2\nmatches 10\n");
}

// An empty board, an empty seat list or a negative count gives a result with no matches instead of
// an error.
TEST(Simulation, NothingToPlayPlaysNothing) {
    std::mt19937 gen(1);
    EXPECT_EQ(Simulation::runSimulation(10, GridSize{0, 3}, {SeatKind::Easy}, gen).matches, 0);
    EXPECT_EQ(Simulation::runSimulation(10, GridSize{3, 3}, {}, gen).matches, 0);
    EXPECT_EQ(Simulation::runSimulation(-4, GridSize{3, 3}, {SeatKind::Easy}, gen).matches, 0);
    // One seat always wins alone.
    EXPECT_EQ(Simulation::runSimulation(5, GridSize{3, 3}, {SeatKind::Hard}, gen).wins[0], 5);
}

TEST(Simulation, ParsesBoardsAndSeats) {
    struct Board { const char* text; bool ok; int rows, cols; };
    // The last two are well formed and are refused for their size.
    const Board boards[] = {
        {"7x5", true, 7, 5}, {"10x5", true, 10, 5}, {"1x2", true, 1, 2},
        {"0x5", false, 0, 0}, {"7x", false, 0, 0}, {"x5", false, 0, 0}, {"7*5", false, 0, 0},
        {"-1x5", false, 0, 0}, {"7x5x", false, 0, 0}, {"7 x5", false, 0, 0}, {"", false, 0, 0},
        {"99999999x9", false, 0, 0}, {"999x999", false, 0, 0},
    };
    for (const Board& b : boards) {
        const auto size = Simulation::parseBoardSize(b.text);
        EXPECT_EQ(size.has_value(), b.ok) << b.text;
        if (size && b.ok) {
            // The text gives rows first and GridSize takes columns first: "7x5" becomes
            // GridSize{5, 7}.
            EXPECT_EQ(*size, (GridSize{b.cols, b.rows})) << b.text;
        }
    }

    const auto seats = Simulation::parseSeats("human,easy,medium,hard,expert");
    ASSERT_TRUE(seats);
    EXPECT_EQ(*seats, (std::vector<SeatKind>{SeatKind::Human, SeatKind::Easy, SeatKind::Medium, SeatKind::Hard,
                                             SeatKind::Expert}));
    EXPECT_EQ(Simulation::botSeat(0), SeatKind::Easy);
    EXPECT_EQ(Simulation::botSeat(3), SeatKind::Expert);
    EXPECT_FALSE(Simulation::botSeat(4));
    EXPECT_FALSE(Simulation::botSeat(-1));
    // One empty, capitalised or unknown name refuses the whole list.
    for (const char* bad : {"", "human,,hard", "human,", "Hard", "bot"}) {
        EXPECT_FALSE(Simulation::parseSeats(bad)) << bad;
    }
}

}  // namespace
