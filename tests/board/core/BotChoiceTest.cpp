#include "board/core/BotChoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "board/core/GameRandom.h"
#include "board/core/MatchTestHelpers.h"

namespace {

constexpr int kTrials = 3000;

// One row of three hexagons, 0 | 1 | 2; side 5 of one is side 2 of the next.
class BotPosition : public ::testing::Test {
protected:
    BoardGeometry board{GridSize{3, 1}};
    MatchState state{board, 2};
};

// Each player, seeded alike, plays a whole match against itself on a 5 x 4 board: these are its
// first choices and the final scores. A change to the generator or to a bot shows up here.
TEST(BotGolden, FixedSeedGivesTheseChoices) {
    struct Case {
        const char* name;
        int difficulty;  // -1: the help sample's player
        std::vector<int> firstChoices;
        std::vector<int> scores;
    };
    const Case cases[] = {
        {"easy", BotChoice::kEasy, {43, 20, 50, 44, 49, 4, 14, 0, 21, 41, 58, 52}, {8, 12}},
        {"medium", BotChoice::kMedium, {45, 7, 55, 51, 75, 32, 63, 19, 40, 24, 2, 66}, {10, 10}},
        {"hard", BotChoice::kHard, {45, 7, 55, 51, 75, 32, 63, 19, 40, 24, 2, 66}, {5, 15}},
        {"demo", -1, {43, 20, 50, 44, 49, 4, 14, 0, 21, 41, 58, 52}, {15, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardGeometry board{GridSize{5, 4}};
        MatchState state{board, 2};
        std::mt19937 gen(11);
        std::vector<int> choices;
        while (!state.isGameCompleted()) {
            const int edge = c.difficulty < 0 ? BotChoice::findDemoEdge(state, gen)
                                              : BotChoice::findConnectingEdge(state, c.difficulty, gen);
            ASSERT_TRUE(state.drawEdge(edge).accepted);
            choices.push_back(edge);
        }
        choices.resize(12);
        EXPECT_EQ(choices, c.firstChoices);
        EXPECT_EQ(state.playerScores(), c.scores);
    }
}

TEST_F(BotPosition, LastEdgeIsChosenByEveryPlayer) {
    for (const BoardEdge& edge : board.edges()) {
        if (edge.id != 5) state.applyPredrawnEdge(edge.id);
    }
    ASSERT_EQ(state.undrawnEdges().size(), 1u);
    for (int seed = 0; seed < 20; ++seed) {
        std::mt19937 gen(static_cast<unsigned>(seed));
        for (int difficulty : {BotChoice::kEasy, BotChoice::kMedium, BotChoice::kHard, 7}) {
            MatchState copy = state;
            EXPECT_EQ(BotChoice::findConnectingEdge(copy, difficulty, gen), 5) << "difficulty " << difficulty;
        }
        MatchState copy = state;
        EXPECT_EQ(BotChoice::findDemoEdge(copy, gen), 5);
    }
}

TEST_F(BotPosition, NoEdgeLeftGivesNoChoice) {
    for (const BoardEdge& edge : board.edges()) state.applyPredrawnEdge(edge.id);
    std::mt19937 gen(1);
    EXPECT_EQ(BotChoice::findConnectingEdge(state, BotChoice::kHard, gen), -1);
    EXPECT_EQ(BotChoice::findDemoEdge(state, gen), -1);
}

// Hexagon 0 has four sides (so its two open sides are dangerous) and hexagon 1 five; the edge
// between them is dangerous for its creating hexagon yet completes the other.
TEST_F(BotPosition, MediumAndHardAlwaysComplete) {
    predraw(state, board, 0, {0, 1, 2, 3});                   // open: 4 and 5 (shared with 1)
    predraw(state, board, 1, {0, 1, 3, 4, 5});                // open: 2, the shared side
    const int completing = sideId(board, 0, 5);
    ASSERT_EQ(state.sideCount(0), 4);
    ASSERT_EQ(state.sideCount(1), 5);
    for (int seed = 0; seed < 300; ++seed) {
        std::mt19937 gen(static_cast<unsigned>(seed));
        for (int difficulty : {BotChoice::kMedium, BotChoice::kHard}) {
            MatchState copy = state;
            EXPECT_EQ(BotChoice::findConnectingEdge(copy, difficulty, gen), completing)
                << "difficulty " << difficulty << " seed " << seed;
        }
    }
}

// Hexagon 1 has four sides; its two open sides give it away. Hard never plays them while a
// safe edge exists; medium plays them as often as any other edge.
TEST_F(BotPosition, HardAvoidsDangerMediumDoesNot) {
    predraw(state, board, 1, {0, 1, 3, 4});  // open: 2 and 5, shared with 0 and 2
    const std::set<int> dangerous = {sideId(board, 1, 2), sideId(board, 1, 5)};
    const double share = 2.0 / static_cast<double>(state.undrawnEdges().size());
    int hardDanger = 0, mediumDanger = 0;
    std::mt19937 gen(11);
    for (int i = 0; i < kTrials; ++i) {
        MatchState a = state, b = state;
        hardDanger += dangerous.count(BotChoice::findConnectingEdge(a, BotChoice::kHard, gen)) ? 1 : 0;
        mediumDanger += dangerous.count(BotChoice::findConnectingEdge(b, BotChoice::kMedium, gen)) ? 1 : 0;
    }
    EXPECT_EQ(hardDanger, 0);
    EXPECT_NEAR(mediumDanger / double(kTrials), share, 0.04);
}

// Everything gives a hexagon away. Hexagon 0's two open sides are both on the rim; hexagon 1 and
// 2 each have one rim side open plus the side they share. Hard sacrifices hexagon 0.
TEST_F(BotPosition, HardSacrificesAHexagonWithTwoOpenRimSides) {
    predraw(state, board, 0, {0, 3, 4, 5});  // open: rim sides 1 and 2
    predraw(state, board, 1, {1, 2, 3, 4});  // open: rim 0, shared 5
    predraw(state, board, 2, {1, 3, 4, 5});  // open: rim 0, shared 2
    for (int h = 0; h < 3; ++h) ASSERT_EQ(state.sideCount(h), 4) << "hex " << h;
    ASSERT_EQ(state.undrawnEdges().size(), 5u);
    const std::set<int> sacrifice = {sideId(board, 0, 1), sideId(board, 0, 2)};
    std::set<int> seen;
    for (int seed = 0; seed < 300; ++seed) {
        std::mt19937 gen(static_cast<unsigned>(seed));
        MatchState copy = state;
        const int edge = BotChoice::findConnectingEdge(copy, BotChoice::kHard, gen);
        EXPECT_TRUE(sacrifice.count(edge)) << "seed " << seed << " chose " << edge;
        seen.insert(edge);
    }
    EXPECT_EQ(seen, sacrifice);  // the shuffle decides which of the two
}

// Every hexagon at four sides, none with two open rim sides: hard gives something away at random,
// an inner edge counting once for each of its two hexagons.
TEST_F(BotPosition, HardGivesAwayInnerEdgesTwiceAsOftenAsRimEdges) {
    predraw(state, board, 0, {0, 1, 3, 4});  // open: rim 2, shared 5
    predraw(state, board, 1, {0, 1, 3, 4});  // open: both shared
    predraw(state, board, 2, {1, 3, 4, 5});  // open: shared 2, rim 0
    for (int h = 0; h < 3; ++h) ASSERT_EQ(state.sideCount(h), 4) << "hex " << h;
    ASSERT_EQ(state.undrawnEdges().size(), 4u);
    const std::set<int> inner = {sideId(board, 0, 5), sideId(board, 1, 5)};
    int innerPicks = 0;
    std::mt19937 gen(21);
    for (int i = 0; i < kTrials; ++i) {
        MatchState copy = state;
        innerPicks += inner.count(BotChoice::findConnectingEdge(copy, BotChoice::kHard, gen)) ? 1 : 0;
    }
    EXPECT_NEAR(innerPicks / double(kTrials), 4.0 / 6.0, 0.04);
}

// A single completing edge on the rim: the easy bot takes it on the first look two times in
// three. When it passes it up it remembers, and may still pick it at random.
TEST_F(BotPosition, EasyTakesAChanceTwoTimesInThreeAndRemembersAMiss) {
    predraw(state, board, 0, {0, 1, 3, 4, 5});  // open: rim side 2
    const int completing = sideId(board, 0, 2);
    const double fallbackShare = 1.0 / static_cast<double>(state.undrawnEdges().size());
    int takenAtOnce = 0, missedThenPicked = 0;
    std::mt19937 gen(5);
    for (int i = 0; i < kTrials; ++i) {
        MatchState copy = state;
        const int edge = BotChoice::findConnectingEdge(copy, BotChoice::kEasy, gen);
        if (!copy.isBotMissedToFillHex(completing)) {
            EXPECT_EQ(edge, completing);
            ++takenAtOnce;
            continue;
        }
        if (edge == completing) ++missedThenPicked;
        // The next turn takes the remembered edge whatever the coins say.
        for (int next = 0; next < 5; ++next) {
            EXPECT_EQ(BotChoice::findConnectingEdge(copy, BotChoice::kEasy, gen), completing);
        }
    }
    EXPECT_NEAR(takenAtOnce / double(kTrials), 2.0 / 3.0, 0.04);
    EXPECT_NEAR(missedThenPicked / double(kTrials), fallbackShare / 3.0, 0.03);
    EXPECT_GT(missedThenPicked, 0);
}

TEST_F(BotPosition, EasyAlwaysTakesAnEdgeThatCompletesTwo) {
    predraw(state, board, 0, {0, 1, 2, 3, 4});
    predraw(state, board, 1, {0, 1, 3, 4, 5});
    const int shared = sideId(board, 0, 5);
    for (int seed = 0; seed < 300; ++seed) {
        std::mt19937 gen(static_cast<unsigned>(seed));
        MatchState copy = state;
        EXPECT_EQ(BotChoice::findConnectingEdge(copy, BotChoice::kEasy, gen), shared) << "seed " << seed;
    }
}

TEST_F(BotPosition, DemoTakesAChanceOneTimeInThree) {
    predraw(state, board, 0, {0, 1, 3, 4, 5});
    const int completing = sideId(board, 0, 2);
    int takenAtOnce = 0;
    std::mt19937 gen(9);
    for (int i = 0; i < kTrials; ++i) {
        MatchState copy = state;
        const int edge = BotChoice::findDemoEdge(copy, gen);
        if (!copy.isBotMissedToFillHex(completing)) {
            EXPECT_EQ(edge, completing);
            ++takenAtOnce;
        }
    }
    EXPECT_NEAR(takenAtOnce / double(kTrials), 1.0 / 3.0, 0.04);
}

// Two remembered completing edges: the demonstration keeps scanning and plays the one that comes
// later in its shuffled list.
TEST_F(BotPosition, DemoPlaysTheLastQualifyingEdgeOfItsScan) {
    predraw(state, board, 0, {0, 1, 3, 4, 5});  // open: rim 2
    predraw(state, board, 2, {1, 2, 3, 4, 5});  // open: rim 0
    const int a = sideId(board, 0, 2), b = sideId(board, 2, 0);
    state.setBotMissedToFillHex(a, true);
    state.setBotMissedToFillHex(b, true);
    std::set<int> seen;
    for (int seed = 0; seed < 100; ++seed) {
        std::mt19937 gen(static_cast<unsigned>(seed));
        std::mt19937 replay = gen;
        std::vector<int> order = state.undrawnEdges();
        GameRandom::shuffle(replay, order);
        const auto posA = std::find(order.begin(), order.end(), a);
        const auto posB = std::find(order.begin(), order.end(), b);
        MatchState copy = state;
        const int edge = BotChoice::findDemoEdge(copy, gen);
        EXPECT_EQ(edge, posA > posB ? a : b) << "seed " << seed;
        seen.insert(edge);
    }
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
