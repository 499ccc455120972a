// The expert bot's thinking time per move on the largest board (10 rows of 5), two seats, over
// whole matches against hard and against itself, with either seat starting: the median, the 99th
// percentile and the slowest move, and how often a search ran out of budget and fell back to the
// long-chain rule (in the endgame) or to a plain safe edge (ahead of it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "board/core/BotChoice.h"
#include "board/core/EndgameSolver.h"
#include "board/core/ExpertBot.h"

namespace {

constexpr int kMatchesPerPairing = 50;

struct Seat {
    bool expert = false;
    EndgameSolver* solver = nullptr;
};

void BM_ExpertMoveTimes10x5(benchmark::State& run) {
    const BoardGeometry board(GridSize{5, 10});
    std::vector<double> millis;
    EndgameSolver first, second;
    int64_t matches = 0;
    for (auto _ : run) {
        millis.clear();
        std::mt19937 gen(2026);
        const std::vector<std::vector<Seat>> pairings = {
            {{true, &first}, {false, nullptr}},
            {{false, nullptr}, {true, &first}},
            {{true, &first}, {true, &second}},
        };
        for (const std::vector<Seat>& seats : pairings) {
            for (int m = 0; m < kMatchesPerPairing; ++m) {
                MatchState state(board, 2);
                while (!state.isGameCompleted()) {
                    const Seat& seat = seats[static_cast<size_t>(state.currentPlayer())];
                    int edge;
                    if (seat.expert) {
                        const auto start = std::chrono::steady_clock::now();
                        edge = ExpertBot::chooseEdge(state, gen, *seat.solver);
                        const auto stop = std::chrono::steady_clock::now();
                        millis.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
                    } else {
                        edge = BotChoice::findConnectingEdge(state, BotChoice::kHard, gen);
                    }
                    state.drawEdge(edge);
                }
                ++matches;
            }
        }
    }
    std::sort(millis.begin(), millis.end());
    auto at = [&](double q) { return millis[static_cast<size_t>(q * static_cast<double>(millis.size() - 1))]; };
    run.counters["moves"] = static_cast<double>(millis.size());
    run.counters["median_ms"] = at(0.5);
    run.counters["p99_ms"] = at(0.99);
    run.counters["max_ms"] = millis.back();
    run.counters["endgame_decisions"] = static_cast<double>(first.decisions() + second.decisions());
    run.counters["endgame_fallbacks"] = static_cast<double>(first.fallbacks() + second.fallbacks());
    run.counters["safe_search_fallbacks"] = static_cast<double>(first.abandonedSearches() + second.abandonedSearches());
    run.counters["table_bytes"] = static_cast<double>(first.tableBytes());
    run.counters["matches"] = static_cast<double>(matches);
}

}  // namespace

BENCHMARK(BM_ExpertMoveTimes10x5)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
