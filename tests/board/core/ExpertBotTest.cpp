#include "board/core/ExpertBot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "board/core/BotChoice.h"
#include "board/core/CaptureGraph.h"
#include "board/core/ExhaustiveSearch.h"
#include "board/core/ExpertSeats.h"
#include "board/core/GameRandom.h"
#include "board/core/MatchTestHelpers.h"

namespace {

// Hexagon 2 is ready to take at the end of the chain 0-1-2 on the rim; a second chain lies
// elsewhere. After taking hexagon 2 the expert either takes 1 and 0 too or declines them by
// drawing hexagon 0's rim side, leaving the pair to the opponent, who must then open the other
// chain.
class DoubleDealing : public ::testing::TestWithParam<bool> {
protected:
    BoardGeometry row{GridSize{8, 1}};

    MatchState position(int otherFirst, int otherLast, int seats = 2) {
        std::vector<int> open{row.sideEdgeId(0, 1), row.sideEdgeId(0, 5), row.sideEdgeId(1, 5)};
        openChain(open, row, otherFirst, otherLast);
        return positionWithOnlyOpen(row, open, seats);
    }

    // The expert's next moves; with the parameter set, by a solver whose budget is spent at
    // once, so that the long-chain rule decides every endgame move.
    std::vector<int> expertMoves(MatchState state, int count) {
        const int64_t budget = GetParam() ? 1 : 6400000;
        EndgameSolver solver(EndgameSolver::Limits{budget, 16, 1000, budget});
        std::vector<int> moves;
        std::mt19937 gen(3);
        for (int i = 0; i < count; ++i) {
            const int edge = ExpertBot::chooseEdge(state, gen, solver);
            moves.push_back(edge);
            state.drawEdge(edge);
        }
        // With more seats the two-seat solver is not asked; its budget bounds the search alone.
        if (state.playerCount() == 2) {
            EXPECT_EQ(solver.fallbacks(), GetParam() ? count : 0);
        }
        return moves;
    }
};

TEST_P(DoubleDealing, DeclinesTheLastTwoWhenALongChainFollows) {
    // With a chain of four left, taking everything hands it over: 3 - 4. Declining: 1 - 2 + 4.
    const std::vector<int> moves = expertMoves(position(4, 7), 2);
    EXPECT_EQ(moves[0], row.sideEdgeId(1, 5));  // takes hexagon 2
    EXPECT_EQ(moves[1], row.sideEdgeId(0, 1));  // declines 0 and 1
}

TEST_P(DoubleDealing, TakesEverythingWhenOnlyAShortChainFollows) {
    // With a single hexagon left, taking all three and giving it away is worth 3 - 1.
    const std::vector<int> moves = expertMoves(position(5, 5), 3);
    EXPECT_EQ(moves[0], row.sideEdgeId(1, 5));
    EXPECT_EQ(moves[1], row.sideEdgeId(0, 5));
    EXPECT_EQ(moves[2], row.sideEdgeId(0, 1));  // the last side of hexagon 0
}

// With three seats declining hands the two hexagons to the next seat and the chain of four to
// the one after it: the expert takes all three.
TEST_P(DoubleDealing, ThreeSeatsTakeEverythingEvenWhenALongChainFollows) {
    const std::vector<int> moves = expertMoves(position(4, 7, 3), 3);
    EXPECT_EQ(moves[0], row.sideEdgeId(1, 5));
    EXPECT_EQ(moves[1], row.sideEdgeId(0, 5));
    EXPECT_EQ(moves[2], row.sideEdgeId(0, 1));
}

INSTANTIATE_TEST_SUITE_P(ExactAndLongChainRule, DoubleDealing, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "LongChainRule" : "Exact"; });

// Three seats, too many edges left to search the whole match: after taking hexagon 2 the expert
// holds the pair 0-1 and a single hexagon and a chain of fourteen are left. Taking the pair and
// opening either hands the long chain to a seat after it; leaving the pair makes the next seat
// open, and only if that seat opens the single does the long chain come round to the expert.
TEST(ExpertBot, ThreeSeatsDeclineWhenOnlyThatCanBringTheLongChainRound) {
    const BoardGeometry row(GridSize{20, 1});
    std::vector<int> open{row.sideEdgeId(0, 1), row.sideEdgeId(0, 5), row.sideEdgeId(1, 5)};
    openChain(open, row, 4, 4);
    openChain(open, row, 6, 19);
    MatchState state = positionWithOnlyOpen(row, open, 3);
    ASSERT_GT(state.undrawnEdges().size(), static_cast<size_t>(ExpertBot::kWholeGameEdgesMoreSeats));
    EndgameSolver solver;
    std::mt19937 gen(3);
    std::vector<int> moves;
    for (int i = 0; i < 2; ++i) {
        moves.push_back(ExpertBot::chooseEdge(state, gen, solver));
        state.drawEdge(moves.back());
    }
    EXPECT_EQ(moves[0], row.sideEdgeId(1, 5));  // takes hexagon 2
    EXPECT_EQ(moves[1], row.sideEdgeId(0, 1));  // leaves 0 and 1
}

// Hard play from a fresh board for `moves` edges, with a generator of its own.
MatchState playedRandomly(const BoardGeometry& board, unsigned seed, int moves, int seats = 2) {
    MatchState state(board, seats);
    std::mt19937 gen(seed);
    for (int i = 0; i < moves && !state.isGameCompleted(); ++i) {
        const int edge = BotChoice::findConnectingEdge(state, BotChoice::kHard, gen);
        state.drawEdge(edge);
    }
    return state;
}

// The same seed gives the same choices: a position with safe edges left and one without.
TEST(ExpertBot, ChoicesAreFixedByTheSeed) {
    const BoardGeometry board(GridSize{5, 7});
    struct Case {
        int moves;
        bool safeLeft;
        std::vector<int> golden;  // five choices, each from a generator seeded 1 to 5
    };
    const Case cases[] = {
        {40, true, {55, 56, 66, 115, 33}},
        {92, false, {29, 29, 29, 29, 11}},  // two edges are equally good here
    };
    for (const Case& c : cases) {
        const MatchState position = playedRandomly(board, 99, c.moves);
        ASSERT_EQ(CaptureGraph(position).hasSafeLink(), c.safeLeft) << c.moves;
        std::vector<int> choices;
        for (unsigned seed = 1; seed <= 5; ++seed) {
            MatchState state = position;
            std::mt19937 gen(seed);
            choices.push_back(BotChoice::findConnectingEdge(state, BotChoice::kExpert, gen));
        }
        EXPECT_EQ(choices, c.golden) << "after " << c.moves << " moves";
    }
}

TEST(ExpertBot, ThreeSeatsPlayTheSafeEdgesLikeHard) {
    const BoardGeometry board(GridSize{5, 7});
    const MatchState position = playedRandomly(board, 99, 40, 3);
    const CaptureGraph graph(position);
    ASSERT_TRUE(graph.hasSafeLink());
    ASSERT_FALSE(std::all_of(graph.links().begin(), graph.links().end(),
                             [&](const CaptureGraph::Link& link) { return graph.isSafe(link); }));
    for (unsigned seed = 0; seed < 20; ++seed) {
        MatchState state = position;
        std::mt19937 gen(seed);
        const int edge = ExpertBot::chooseEdge(state, gen);
        EXPECT_TRUE(std::any_of(graph.links().begin(), graph.links().end(), [&](const CaptureGraph::Link& link) {
            return link.edgeId == edge && graph.isSafe(link);
        })) << seed;
    }
}

// Random safe edges from a fresh board while any is left and more than `undrawn` edges are,
// then random edges down to `undrawn`.
MatchState playedDownTo(const BoardGeometry& board, int seats, unsigned seed, size_t undrawn) {
    MatchState state(board, seats);
    std::mt19937 gen(seed);
    while (state.undrawnEdges().size() > undrawn && !state.isGameCompleted()) {
        std::vector<int> pick = ExpertBot::safeEdges(state);
        if (pick.empty()) pick = state.undrawnEdges();
        state.drawEdge(pick[static_cast<size_t>(GameRandom::intInRange(gen, 0, static_cast<int>(pick.size()) - 1))]);
    }
    return state;
}

// What the searches below say each seat wins from here on: two seats by the plain negamax (the
// mover's hexagons minus the other's, split into counts), more by the plain max-n.
std::vector<int> exhaustiveGains(const MatchState& state) {
    if (state.playerCount() != 2) return MaxNSearch(state).gains();
    int left = 0;
    for (int hex = 0; hex < state.hexCount(); ++hex) left += state.owner(hex) == MatchState::kNoOwner ? 1 : 0;
    const int value = ExhaustiveSearch(state).value();
    std::vector<int> gains(2);
    gains[static_cast<size_t>(state.currentPlayer())] = (left + value) / 2;
    gains[static_cast<size_t>(1 - state.currentPlayer())] = (left - value) / 2;
    return gains;
}

// Small boards from the first edge and late positions with safe edges still left, two to four
// seats: the expert searches the rest of the match, finds what the exhaustive search finds, and
// the edge it draws keeps that value (for the mover: its own count from here on).
TEST(ExpertBot, PlaysExactlyWhenTheRestOfTheMatchIsSmall) {
    struct Case {
        GridSize size;  // columns, rows
        int seats;
        size_t undrawn;  // played down to this many undrawn edges
        int count;       // positions, from the first seeds that give one
        bool safeLeft;   // only positions with a safe edge still left
    };
    const size_t kFreshBoard = 1000;
    const Case cases[] = {
        {GridSize{2, 2}, 2, kFreshBoard, 2, true},
        {GridSize{1, 3}, 2, kFreshBoard, 2, true},
        {GridSize{3, 1}, 2, kFreshBoard, 2, true},
        {GridSize{4, 4}, 2, 20, 6, true},
        {GridSize{4, 5}, 2, 18, 4, false},
        {GridSize{3, 3}, 3, 14, 4, true},
        {GridSize{4, 4}, 3, 15, 4, false},
        {GridSize{3, 3}, 4, 14, 3, true},
        {GridSize{2, 2}, 3, 15, 2, true},
    };
    EndgameSolver solver;
    for (const Case& c : cases) {
        const BoardGeometry board(c.size);
        int found = 0;
        for (unsigned seed = 1; found < c.count && seed <= 100; ++seed) {
            const MatchState position = playedDownTo(board, c.seats, seed, c.undrawn);
            if (position.isGameCompleted() || (c.safeLeft && !CaptureGraph(position).hasSafeLink())) continue;
            ++found;
            const std::string where = std::to_string(c.size.rows) + "x" + std::to_string(c.size.cols) + ", " +
                                      std::to_string(c.seats) + " seats, seed " + std::to_string(seed) + ", " +
                                      std::to_string(position.undrawnEdges().size()) + " edges";
            MatchState state = position;
            std::mt19937 gen(seed);
            const ExpertBot::Choice choice = ExpertBot::choose(state, gen, solver);
            ASSERT_TRUE(choice.exact) << where;
            const std::vector<int> expected = exhaustiveGains(position);
            EXPECT_EQ(choice.gains, expected) << where;

            MatchState next = position;
            const MoveResult move = next.drawEdge(choice.edgeId);
            ASSERT_TRUE(move.accepted) << where;
            const int mover = position.currentPlayer();
            const int after = move.matchOver ? 0 : exhaustiveGains(next)[static_cast<size_t>(mover)];
            EXPECT_EQ(move.completedCount + after, expected[static_cast<size_t>(mover)]) << where;
        }
        EXPECT_EQ(found, c.count) << c.size.rows << "x" << c.size.cols << ", " << c.seats << " seats";
    }
}

// The chance against the hard bot as the expert weighs it (a win 2, a tie 1, a loss 0): seat
// `me` draws its best safe edge, the other seat one of its safe edges at random, and once no safe
// edge is left both play best (the plain negamax on up to 22 edges, beyond that the endgame
// solver, whose values its own tests pin). Remembered by the edges still undrawn.
double plainChance(const MatchState& state, int me, std::map<std::vector<int>, double>& memo) {
    const auto known = memo.find(state.undrawnEdges());
    if (known != memo.end()) return known->second;
    const auto outcome = [](int margin) { return margin > 0 ? 2.0 : margin == 0 ? 1.0 : 0.0; };
    const int lead = state.score(me) - state.score(1 - me);
    const std::vector<int> safe = ExpertBot::safeEdges(state);
    double chance = 0;
    if (safe.empty()) {
        int value = 0;
        if (state.undrawnEdges().size() <= 22) {
            value = state.isGameCompleted() ? 0 : ExhaustiveSearch(state).value();
        } else {
            EndgameSolver solver;
            EXPECT_TRUE(solver.solve(state, value));
        }
        chance = outcome(lead + (state.currentPlayer() == me ? value : -value));
    } else {
        double sum = 0;
        for (int edge : safe) {
            MatchState next = state;
            next.drawEdge(edge);
            const double c = plainChance(next, me, memo);
            chance = std::max(chance, c);
            sum += c;
        }
        if (state.currentPlayer() != me) chance = sum / static_cast<double>(safe.size());
    }
    memo[state.undrawnEdges()] = chance;
    return chance;
}

// Late positions on small boards whose value is no win for the mover: of the edges that keep the
// value, the expert draws the safe one with the best chance against the hard bot's random safe
// edges, and keeps the value. A position whose value is a win is won whatever the hard bot does.
TEST(ExpertBot, PlaysForTheHardBotsMistakesWhenNoWinIsLeft) {
    struct Case {
        GridSize size;  // columns, rows
        size_t undrawn;
        int count;  // positions with no win for the mover, from the first seeds that give one
    };
    const Case cases[] = {{GridSize{4, 3}, 20, 4}, {GridSize{3, 4}, 20, 3}, {GridSize{4, 4}, 20, 3}};
    EndgameSolver solver;
    for (const Case& c : cases) {
        const BoardGeometry board(c.size);
        int found = 0;
        for (unsigned seed = 1; found < c.count && seed <= 200; ++seed) {
            const MatchState position = playedDownTo(board, 2, seed, c.undrawn);
            if (position.isGameCompleted() || !CaptureGraph(position).hasSafeLink()) continue;
            const int me = position.currentPlayer();
            const int lead = position.score(me) - position.score(1 - me);
            const int value = ExhaustiveSearch(position).value();
            if (lead + value > 0) continue;
            std::map<std::vector<int>, double> memo;
            double best = -1;  // stays when no safe edge keeps the value
            for (int edge : position.undrawnEdges()) {
                if (!BotChoice::isSafeEdge(position, edge)) continue;
                MatchState next = position;
                next.drawEdge(edge);
                if (-ExhaustiveSearch(next).value() == value) best = std::max(best, plainChance(next, me, memo));
            }
            if (best < 0) continue;
            ++found;
            const std::string where = std::to_string(c.size.rows) + "x" + std::to_string(c.size.cols) + ", seed " +
                                      std::to_string(seed);

            MatchState state = position;
            std::mt19937 gen(seed);
            const ExpertBot::Choice choice = ExpertBot::choose(state, gen, solver);
            ASSERT_TRUE(choice.exact) << where;
            MatchState next = position;
            ASSERT_TRUE(next.drawEdge(choice.edgeId).accepted) << where;
            EXPECT_EQ(next.isGameCompleted() ? 0 : (next.currentPlayer() == me ? 1 : -1) * ExhaustiveSearch(next).value() +
                                                       next.score(me) - next.score(1 - me) - lead,
                      value)
                << where;
            if (BotChoice::isSafeEdge(position, choice.edgeId)) {
                EXPECT_NEAR(plainChance(next, me, memo), best, 1e-9) << where;
            } else {
                // A sacrifice or a take that keeps the value stays when no safe edge does better.
                EXPECT_LE(best, lead + value == 0 ? 1.0 : 0.0) << where;
            }
        }
        EXPECT_EQ(found, c.count) << c.size.rows << "x" << c.size.cols;
    }
}

// Ahead of the rest of the match being small, on boards with few hexagons and at most ten safe
// edges left: the expert's safe edge has the best chance against the hard bot's random ones (a
// sure win when the other seat's best safe edges cannot stop it).
TEST(ExpertBot, SearchesTheLastSafeEdgesForTheBestChanceAgainstHard) {
    struct Case {
        GridSize size;  // columns, rows
        int count;
    };
    const Case cases[] = {{GridSize{6, 3}, 8}, {GridSize{5, 4}, 8}};
    EndgameSolver solver;
    for (const Case& c : cases) {
        const BoardGeometry board(c.size);
        int found = 0;
        int noSureWin = 0;
        for (unsigned seed = 1; found < c.count && seed <= 200; ++seed) {
            // Random safe edges until at most ten are left.
            MatchState position(board, 2);
            std::mt19937 play(seed);
            std::vector<int> safe = position.undrawnEdges();
            while (safe.size() > 10) {
                position.drawEdge(safe[static_cast<size_t>(GameRandom::intInRange(play, 0, static_cast<int>(safe.size()) - 1))]);
                safe = ExpertBot::safeEdges(position);
            }
            if (safe.empty() || position.undrawnEdges().size() <= ExpertBot::kWholeGameEdgesTwoSeats) continue;
            ++found;
            const int me = position.currentPlayer();
            std::map<std::vector<int>, double> memo;
            double best = 0;
            for (int edge : safe) {
                MatchState next = position;
                next.drawEdge(edge);
                best = std::max(best, plainChance(next, me, memo));
            }
            noSureWin += best < 2 ? 1 : 0;
            MatchState state = position;
            std::mt19937 gen(seed);
            const int edge = ExpertBot::chooseEdge(state, gen, solver);
            ASSERT_NE(std::find(safe.begin(), safe.end(), edge), safe.end()) << seed;
            MatchState next = position;
            next.drawEdge(edge);
            EXPECT_NEAR(plainChance(next, me, memo), best, 1e-9) << c.size.rows << "x" << c.size.cols << ", seed " << seed;
        }
        EXPECT_EQ(found, c.count) << c.size.rows << "x" << c.size.cols;
        EXPECT_GT(noSureWin, 0) << c.size.rows << "x" << c.size.cols;  // the chances are weighed somewhere
    }
}

// The expert's choices from this position with generators seeded 1 to 5, each a safe edge.
std::vector<int> safeChoicesBySeed(const MatchState& position) {
    std::vector<int> choices;
    for (unsigned seed = 1; seed <= 5; ++seed) {
        MatchState state = position;
        std::mt19937 gen(seed);
        const int edge = ExpertBot::chooseEdge(state, gen);
        EXPECT_TRUE(BotChoice::isSafeEdge(position, edge)) << edge;
        choices.push_back(edge);
    }
    return choices;
}

}  // namespace

// Three and four seats with ten safe edges left: the expert searches the orders in which they can
// be drawn and draws a safe one; a fixed seed gives these exact choices.
TEST(ExpertBot, SearchesTheLastSafeEdgesWithMoreSeats) {
    const BoardGeometry board(GridSize{5, 7});
    struct Case {
        int seats;
        std::vector<int> golden;  // five choices, each from a generator seeded 1 to 5
    };
    const Case cases[] = {
        {3, {49, 49, 49, 49, 49}},
        {4, {49, 49, 49, 49, 49}},
    };
    for (const Case& c : cases) {
        const MatchState position = playedDownTo(board, c.seats, 1, 49);
        const size_t safe = ExpertBot::safeEdges(position).size();
        ASSERT_EQ(safe, 10u) << c.seats;
        const std::vector<int> choices = safeChoicesBySeed(position);
        EXPECT_EQ(choices, c.golden) << c.seats << " seats";
    }
}

// Two seats on small boards with many safe edges left, too many to search: each safe edge is
// judged by playouts against the hard bot. The choice is a safe edge, and a fixed seed gives these
// exact choices (the hard bot would draw any of the safe edges).
TEST(ExpertBot, JudgesTheSafeEdgesOfSmallBoardsByPlayouts) {
    struct Case {
        GridSize size;  // columns, rows
        int moves;
        std::vector<int> golden;  // five choices, each from a generator seeded 1 to 5
    };
    const Case cases[] = {
        {GridSize{3, 3}, 4, {18, 18, 9, 13, 23}},
        {GridSize{5, 4}, 6, {53, 48, 68, 6, 30}},
    };
    for (const Case& c : cases) {
        const BoardGeometry board(c.size);
        const MatchState position = playedRandomly(board, 7, c.moves);
        const size_t safe = ExpertBot::safeEdges(position).size();
        ASSERT_LE(board.hexCount(), ExpertBot::kPlayoutOpeningHexes);
        ASSERT_GT(safe, static_cast<size_t>(ExpertBot::kSearchSafeEdgesFewHexes));
        ASSERT_GT(position.undrawnEdges().size(), static_cast<size_t>(ExpertBot::kWholeGameEdgesTwoSeats));
        const std::vector<int> choices = safeChoicesBySeed(position);
        EXPECT_EQ(choices, c.golden) << c.size.rows << "x" << c.size.cols;
    }
}

// Hard play from a fresh board up to the first position with nothing to take that `stop` accepts.
template <typename Stop>
MatchState playedByHardUntil(const BoardGeometry& board, int seats, unsigned seed, Stop stop) {
    MatchState state(board, seats);
    std::mt19937 gen(seed);
    while (!state.isGameCompleted()) {
        const CaptureGraph graph(state);
        if (graph.takeableHexes().empty() && stop(state, graph)) break;
        state.drawEdge(BotChoice::findConnectingEdge(state, BotChoice::kHard, gen));
    }
    return state;
}

// Three and four seats once no safe edge is left and the match is still too big to search whole:
// what to open is judged by playouts, which need no generator; these are the choices.
TEST(ExpertBot, EndgameChoicesWithMoreSeatsAreFixed) {
    struct Case {
        GridSize size;
        int seats;
        unsigned seed;  // of the hard play that led to the position
        int golden;
    };
    const Case cases[] = {
        {GridSize{5, 7}, 3, 1, 36}, {GridSize{5, 7}, 3, 2, 5},  {GridSize{5, 7}, 3, 3, 83},
        {GridSize{5, 7}, 4, 1, 46}, {GridSize{5, 7}, 4, 2, 2},  {GridSize{5, 7}, 4, 3, 52},
        {GridSize{6, 6}, 4, 1, 116}, {GridSize{6, 6}, 4, 2, 2}, {GridSize{6, 6}, 4, 3, 122},
    };
    for (const Case& c : cases) {
        const BoardGeometry board(c.size);
        // The first time a seat must open something.
        MatchState state = playedByHardUntil(board, c.seats, c.seed, [](const MatchState&, const CaptureGraph& graph) {
            return !graph.hasSafeLink();
        });
        ASSERT_GT(state.undrawnEdges().size(), static_cast<size_t>(ExpertBot::kWholeGameEdgesMoreSeats));
        std::mt19937 gen(1);
        EXPECT_EQ(ExpertBot::chooseEdge(state, gen), c.golden) << c.seats << " seats, seed " << c.seed;
    }
}

// Fifteen edges or fewer left with three or four seats: the whole rest is searched by max-n, and between
// edges that win the mover as much the search against hard-like seats chooses; these are the
// choices, and each keeps the mover's max-n count.
TEST(ExpertBot, ModelSearchChoosesBetweenEqualMaxNEdges) {
    struct Case {
        int seats;
        unsigned seed;  // of the hard play down to fifteen edges or fewer
        int golden;
    };
    const Case cases[] = {{3, 3, 22}, {3, 5, 35}, {3, 12, 94}, {4, 3, 22}, {4, 5, 126}, {4, 11, 31}};
    const BoardGeometry board(GridSize{5, 7});
    EndgameSolver solver;
    for (const Case& c : cases) {
        const MatchState position = playedByHardUntil(board, c.seats, c.seed, [](const MatchState& s, const CaptureGraph&) {
            return s.undrawnEdges().size() <= 15;
        });
        ASSERT_FALSE(position.isGameCompleted());
        MatchState state = position;
        std::mt19937 gen(1);
        const ExpertBot::Choice choice = ExpertBot::choose(state, gen, solver);
        ASSERT_TRUE(choice.exact) << c.seats << " seats, seed " << c.seed;
        EXPECT_EQ(choice.edgeId, c.golden) << c.seats << " seats, seed " << c.seed;
        MatchState next = position;
        const MoveResult move = next.drawEdge(choice.edgeId);
        const int mover = position.currentPlayer();
        const int after = move.matchOver ? 0 : MaxNSearch(next).gains()[static_cast<size_t>(mover)];
        EXPECT_EQ(move.completedCount + after, choice.gains[static_cast<size_t>(mover)]) << c.seats << " seats, seed " << c.seed;
    }
}

// Boards of up to 25 hexagons, three and four seats: the search against hard-like seats begins at
// 32 edges left, beyond where it begins on bigger boards, and often finishes there within the
// decision's budget; these are the expert's choices in such positions.
TEST(ExpertBot, ModelSearchBeginsEarlierOnSmallBoards) {
    struct Case {
        GridSize size;  // columns, rows
        int seats;
        unsigned seed;  // of the hard play down to 32 edges or fewer
        int golden;
    };
    const Case cases[] = {
        {GridSize{5, 5}, 3, 16, 35}, {GridSize{5, 5}, 4, 2, 65}, {GridSize{5, 5}, 4, 3, 92}, {GridSize{7, 3}, 4, 3, 74},
    };
    EndgameSolver solver;
    for (const Case& c : cases) {
        const BoardGeometry board(c.size);
        ASSERT_LE(board.hexCount(), ExpertBot::kSmallBoardHexes);
        const MatchState position = playedByHardUntil(board, c.seats, c.seed, [](const MatchState& s, const CaptureGraph&) {
            return s.undrawnEdges().size() <= static_cast<size_t>(ExpertBot::kModelSearchEdgesSmallBoard);
        });
        const std::string where = std::to_string(c.size.rows) + "x" + std::to_string(c.size.cols) + ", " +
                                  std::to_string(c.seats) + " seats, seed " + std::to_string(c.seed);
        ASSERT_GT(position.undrawnEdges().size(), static_cast<size_t>(ExpertBot::kModelSearchEdges)) << where;
        // The search over the edges in the order the expert shuffles them with the same seed.
        std::vector<int> edges = position.undrawnEdges();
        std::mt19937 order(1);
        GameRandom::shuffle(order, edges);
        solver.startDecision();
        const int searched = ExpertBot::bestByModelSearch(position, edges, solver).edgeId;
        EXPECT_GE(searched, 0) << where;
        MatchState state = position;
        std::mt19937 gen(1);
        const int chosen = ExpertBot::chooseEdge(state, gen, solver);
        EXPECT_EQ(chosen, searched) << where;
        EXPECT_EQ(chosen, c.golden) << where;
    }
}

// Three and four seats with the rest of the match searched against seats that take everything and
// then draw at random as the hard bot does: the chance the search gives its choice is what the
// expert, choosing by the same search at each turn, wins against real hard bots from there.
TEST(ExpertBot, ModelSearchChanceIsWhatItWinsAgainstHard) {
    struct Case {
        int seats;
        unsigned seed;  // of the hard play down to 20 edges or fewer
    };
    const Case cases[] = {{3, 1}, {3, 2}, {3, 3}, {4, 1}, {4, 2}, {4, 3}};
    const BoardGeometry board(GridSize{4, 4});
    constexpr int kMatches = 300;
    EndgameSolver solver;
    const auto modelChoice = [&](const MatchState& state) {
        solver.startDecision();
        return ExpertBot::bestByModelSearch(state, state.undrawnEdges(), solver);
    };
    for (const Case& c : cases) {
        const MatchState position = playedByHardUntil(board, c.seats, c.seed, [](const MatchState& s, const CaptureGraph&) {
            return s.undrawnEdges().size() <= 20;
        });
        ASSERT_FALSE(position.isGameCompleted());
        const int expert = position.currentPlayer();
        const ExpertBot::ModelChoice first = modelChoice(position);
        ASSERT_GE(first.edgeId, 0) << c.seats << " seats, seed " << c.seed;
        std::mt19937 gen(c.seed);
        int wins = 0;
        for (int m = 0; m < kMatches; ++m) {
            MatchState state = position;
            state.drawEdge(first.edgeId);
            while (!state.isGameCompleted()) {
                const int edge = state.currentPlayer() == expert ? modelChoice(state).edgeId
                                                                 : BotChoice::findConnectingEdge(state, BotChoice::kHard, gen);
                ASSERT_GE(edge, 0);
                state.drawEdge(edge);
            }
            const std::vector<int>& scores = state.playerScores();
            int other = 0;
            for (int s = 0; s < c.seats; ++s) other = s == expert ? other : std::max(other, scores[static_cast<size_t>(s)]);
            wins += scores[static_cast<size_t>(expert)] > other ? 1 : 0;
        }
        const std::string where = std::to_string(c.seats) + " seats, seed " + std::to_string(c.seed) + ", chance " +
                                  std::to_string(first.chance);
        EXPECT_NEAR(static_cast<double>(wins) / kMatches, first.chance, 0.08) << where;
        if (first.chance >= 1) {
            EXPECT_EQ(wins, kMatches) << where;
        }
        if (first.chance < 1e-2) {
            EXPECT_EQ(wins, 0) << where;
        }
    }
}
