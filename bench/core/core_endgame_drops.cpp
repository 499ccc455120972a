// Whether the expert keeps what a two-seat endgame is worth. From each seed two hard bots play
// until no safe edge is left; that position is solved exactly by the endgame solver with a budget
// that never runs out (its value checked against the plain exhaustive search once few enough edges
// are left); then the expert plays the rest once in each seat, with its normal budget, against a
// perfect opponent (the same unlimited solver). Counted per board: the endgames in which the
// expert ended with less than the position's value, and the matches it had won at the start of the
// endgame and did not win. The seeds of the endgames that lost value go to stderr.
//
//   bench_core_endgame_drops [--benchmark_filter=6x6]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "board/core/BotChoice.h"
#include "board/core/CaptureGraph.h"
#include "board/core/EndgameSolver.h"
#include "board/core/ExhaustiveSearch.h"
#include "board/core/ExpertBot.h"

namespace {

// Undrawn edges at which the reference value is checked by the exhaustive search.
constexpr size_t kExhaustiveEdges = 20;
constexpr int kThreads = 5;

EndgameSolver::Limits unlimited() {
    const int64_t never = int64_t{1} << 50;
    return EndgameSolver::Limits{never, 22, 2000000, never, 1000};
}

struct Counts {
    int positions = 0;        // seeds whose match reached an endgame
    int endgames = 0;         // positions times the expert's two seats
    int drops = 0;            // the expert ended below the position's value
    int pointsDropped = 0;
    int won = 0;              // the expert's match was won at the start of the endgame
    int wonNotWon = 0;        // ... and it ended a tie or a loss
    int wonLost = 0;          // ... and it ended a loss
    int exhaustiveChecks = 0;
    int exhaustiveMismatches = 0;
    int64_t decisions = 0;
    int64_t fallbacks = 0;

    void add(const Counts& o) {
        positions += o.positions;
        endgames += o.endgames;
        drops += o.drops;
        pointsDropped += o.pointsDropped;
        won += o.won;
        wonNotWon += o.wonNotWon;
        wonLost += o.wonLost;
        exhaustiveChecks += o.exhaustiveChecks;
        exhaustiveMismatches += o.exhaustiveMismatches;
        decisions += o.decisions;
        fallbacks += o.fallbacks;
    }
};

// One seed: the endgame the hard bots reach, played by the expert from either seat.
void playSeed(const BoardGeometry& board, unsigned seed, EndgameSolver& perfect, Counts& counts) {
    MatchState start(board, 2);
    std::mt19937 gen(seed);
    while (!start.isGameCompleted() && CaptureGraph(start).hasSafeLink()) {
        start.drawEdge(BotChoice::findConnectingEdge(start, BotChoice::kHard, gen));
    }
    if (start.isGameCompleted()) return;
    int value = 0;
    perfect.solve(start, value);
    ++counts.positions;
    for (int expertSeat = 0; expertSeat < 2; ++expertSeat) {
        const int mover = start.currentPlayer();
        const int worth = expertSeat == mover ? value : -value;
        const int before = start.score(expertSeat) - start.score(1 - expertSeat);
        MatchState state = start;
        EndgameSolver expert;
        bool checked = false;
        while (!state.isGameCompleted()) {
            if (!checked && state.undrawnEdges().size() <= kExhaustiveEdges) {
                checked = true;
                int exact = 0;
                perfect.solve(state, exact);
                ++counts.exhaustiveChecks;
                if (exact != ExhaustiveSearch(state).value()) {
                    ++counts.exhaustiveMismatches;
                    std::fprintf(stderr, "%dx%d seed %u: the solver disagrees with the exhaustive search\n",
                                 board.size().rows, board.size().cols, seed);
                }
            }
            const int edge = state.currentPlayer() == expertSeat ? ExpertBot::chooseEdge(state, gen, expert)
                                                                 : perfect.decide(state, gen).edgeId;
            state.drawEdge(edge);
        }
        const int after = state.score(expertSeat) - state.score(1 - expertSeat);
        ++counts.endgames;
        counts.decisions += expert.decisions();
        counts.fallbacks += expert.fallbacks();
        if (after - before < worth) {
            ++counts.drops;
            counts.pointsDropped += worth - (after - before);
            std::fprintf(stderr, "%dx%d seed %u, expert in seat %d (%s): worth %d, got %d%s\n", board.size().rows,
                         board.size().cols, seed, expertSeat, expertSeat == mover ? "to move" : "second", worth,
                         after - before, before + worth > 0 && after <= 0 ? ", a won match not won" : "");
        }
        if (before + worth > 0) {
            ++counts.won;
            if (after <= 0) ++counts.wonNotWon;
            if (after < 0) ++counts.wonLost;
        }
    }
}

void BM_EndgameDrops(benchmark::State& run, GridSize size) {
    const BoardGeometry board(size);
    const unsigned seeds = static_cast<unsigned>(run.range(0));
    Counts total;
    for (auto _ : run) {
        total = Counts{};
        std::mutex lock;
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                EndgameSolver perfect(unlimited());
                Counts mine;
                for (unsigned seed = t; seed < seeds; seed += kThreads) playSeed(board, seed, perfect, mine);
                const std::lock_guard<std::mutex> hold(lock);
                total.add(mine);
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    run.counters["positions"] = total.positions;
    run.counters["endgames"] = total.endgames;
    run.counters["drops"] = total.drops;
    run.counters["points_dropped"] = total.pointsDropped;
    run.counters["won"] = total.won;
    run.counters["won_not_won"] = total.wonNotWon;
    run.counters["won_lost"] = total.wonLost;
    run.counters["exhaustive_checks"] = total.exhaustiveChecks;
    run.counters["exhaustive_mismatches"] = total.exhaustiveMismatches;
    run.counters["decisions"] = static_cast<double>(total.decisions);
    run.counters["fallbacks"] = static_cast<double>(total.fallbacks);
}

}  // namespace

BENCHMARK_CAPTURE(BM_EndgameDrops, 6x6, GridSize{6, 6})->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_EndgameDrops, 7x5, GridSize{5, 7})->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_MAIN();
