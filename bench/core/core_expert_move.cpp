// The expert bot's thinking time per move on the largest board (10 rows of 5) over whole
// matches: two seats against hard and against itself, with either seat starting, and three and
// four seats against hard bots in every seat: the median, the 99th
// percentile and the slowest move, and how often a search ran out of budget and fell back to the
// long-chain rule (in the endgame) or to a plain safe edge (ahead of it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <vector>

#include "board/core/BotChoice.h"
#include "board/core/EndgameSolver.h"
#include "board/core/ExpertBot.h"

namespace {

// This thread's CPU time: on a machine shared with other builds, the wall clock also counts the
// time the thread waited for a core.
double threadCpuMillis() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

constexpr int kMatchesPerPairing = 50;

struct Seat {
    bool expert = false;
    EndgameSolver* solver = nullptr;
};

// Plays kMatchesPerPairing matches per line-up; a seat with a solver is the expert.
void timeMatches(benchmark::State& run, const std::vector<std::vector<Seat>>& lineUps,
                 const std::vector<EndgameSolver*>& solvers) {
    const BoardGeometry board(GridSize{5, 10});
    std::vector<double> millis, cpuMillis;
    int64_t matches = 0;
    for (auto _ : run) {
        millis.clear();
        cpuMillis.clear();
        std::mt19937 gen(2026);
        for (const std::vector<Seat>& seats : lineUps) {
            for (int m = 0; m < kMatchesPerPairing; ++m) {
                MatchState state(board, static_cast<int>(seats.size()));
                while (!state.isGameCompleted()) {
                    const Seat& seat = seats[static_cast<size_t>(state.currentPlayer())];
                    int edge;
                    if (seat.expert) {
                        const double cpuStart = threadCpuMillis();
                        const auto start = std::chrono::steady_clock::now();
                        edge = ExpertBot::chooseEdge(state, gen, *seat.solver);
                        const auto stop = std::chrono::steady_clock::now();
                        cpuMillis.push_back(threadCpuMillis() - cpuStart);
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
    std::sort(cpuMillis.begin(), cpuMillis.end());
    auto at = [](const std::vector<double>& sorted, double q) {
        return sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))];
    };
    auto total = [&](int64_t (EndgameSolver::*counter)() const) {
        int64_t sum = 0;
        for (const EndgameSolver* solver : solvers) sum += (solver->*counter)();
        return static_cast<double>(sum);
    };
    run.counters["moves"] = static_cast<double>(millis.size());
    run.counters["median_ms"] = at(millis, 0.5);
    run.counters["p99_ms"] = at(millis, 0.99);
    run.counters["max_ms"] = millis.back();
    run.counters["cpu_median_ms"] = at(cpuMillis, 0.5);
    run.counters["cpu_p99_ms"] = at(cpuMillis, 0.99);
    run.counters["cpu_max_ms"] = cpuMillis.back();
    run.counters["endgame_decisions"] = total(&EndgameSolver::decisions);
    run.counters["endgame_fallbacks"] = total(&EndgameSolver::fallbacks);
    run.counters["safe_search_fallbacks"] = total(&EndgameSolver::abandonedSearches);
    run.counters["table_bytes"] = static_cast<double>(solvers.front()->tableBytes());
    run.counters["matches"] = static_cast<double>(matches);
}

void BM_ExpertMoveTimes10x5(benchmark::State& run) {
    EndgameSolver first, second;
    const Seat expert{true, &first}, hard{false, nullptr};
    timeMatches(run, {{expert, hard}, {hard, expert}, {expert, {true, &second}}}, {&first, &second});
}

// Three and four seats, the expert against hard bots in every seat.
void BM_ExpertMoveTimes10x5MoreSeats(benchmark::State& run) {
    EndgameSolver solver;
    const Seat expert{true, &solver}, hard{false, nullptr};
    timeMatches(run,
                {{expert, hard, hard}, {hard, expert, hard}, {hard, hard, expert},
                 {expert, hard, hard, hard}, {hard, expert, hard, hard}, {hard, hard, expert, hard},
                 {hard, hard, hard, expert}},
                {&solver});
}

}  // namespace

BENCHMARK(BM_ExpertMoveTimes10x5)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExpertMoveTimes10x5MoreSeats)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
