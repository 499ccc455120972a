// Cost of one bot decision on the largest board the game offers (10 rows of 5), in the middle of
// a match and at the end, when the hard bot finds no safe edge and must pick what to give away.
#include <benchmark/benchmark.h>

#include <random>

#include "board/core/BotChoice.h"
#include "board/core/GameRandom.h"

namespace {

const BoardGeometry& largestBoard() {
    static const BoardGeometry board(GridSize{5, 10});
    return board;
}

// Half the edges drawn at random: hexagons at every side count, a few ready to complete.
MatchState midGame() {
    MatchState state(largestBoard(), 2);
    std::mt19937 gen(12345);
    const int target = largestBoard().edgeCount() / 2;
    while (state.edgeCount() - static_cast<int>(state.undrawnEdges().size()) < target) {
        const auto& undrawn = state.undrawnEdges();
        state.drawEdge(undrawn[static_cast<size_t>(GameRandom::intInRange(gen, 0, static_cast<int>(undrawn.size()) - 1))]);
    }
    return state;
}

// Two hard bots play until no safe edge is left.
MatchState endGame() {
    MatchState state(largestBoard(), 2);
    std::mt19937 gen(54321);
    while (!state.isGameCompleted()) {
        bool safe = false;
        for (int edge : state.undrawnEdges()) {
            const auto& hexes = state.edgeHexes(edge);
            if (state.sideCount(hexes[0]) < 4 && (hexes[1] < 0 || state.sideCount(hexes[1]) < 4)) {
                safe = true;
                break;
            }
        }
        if (!safe) break;
        state.drawEdge(BotChoice::findConnectingEdge(state, BotChoice::kHard, gen));
    }
    return state;
}

void choose(benchmark::State& run, const MatchState& position, int difficulty) {
    std::mt19937 gen(1);
    for (auto _ : run) {
        MatchState state = position;  // the easy bot writes its memory: start each choice afresh
        benchmark::DoNotOptimize(BotChoice::findConnectingEdge(state, difficulty, gen));
    }
    run.counters["undrawn"] = static_cast<double>(position.undrawnEdges().size());
}

void BM_CopyPositionOnly(benchmark::State& run) {
    const MatchState position = midGame();
    for (auto _ : run) {
        MatchState state = position;
        benchmark::DoNotOptimize(state.undrawnEdges().data());
    }
}

void BM_EasyMidGame(benchmark::State& run) { choose(run, midGame(), BotChoice::kEasy); }
void BM_MediumMidGame(benchmark::State& run) { choose(run, midGame(), BotChoice::kMedium); }
void BM_HardMidGame(benchmark::State& run) { choose(run, midGame(), BotChoice::kHard); }
void BM_HardEndGame(benchmark::State& run) { choose(run, endGame(), BotChoice::kHard); }

void BM_DemoHelpSample(benchmark::State& run) {
    const BoardGeometry sample(GridSize{4, 2});
    const MatchState position(sample, 2);
    std::mt19937 gen(1);
    for (auto _ : run) {
        MatchState state = position;
        benchmark::DoNotOptimize(BotChoice::findDemoEdge(state, gen));
    }
}

}  // namespace

BENCHMARK(BM_CopyPositionOnly);
BENCHMARK(BM_EasyMidGame);
BENCHMARK(BM_MediumMidGame);
BENCHMARK(BM_HardMidGame);
BENCHMARK(BM_HardEndGame);
BENCHMARK(BM_DemoHelpSample);
BENCHMARK_MAIN();
