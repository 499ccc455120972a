// The command line's --simulate workload: 10,000 whole matches on a 7 x 5 board.
#include <benchmark/benchmark.h>

#include <random>

#include "board/core/Simulation.h"

namespace {

// Both benchmarks run through here and differ only in the seats they pass. The generator gets a
// fixed seed outside the timed loop, so each benchmark starts from the same random state and
// seeding is not timed.
void simulate(benchmark::State& run, std::vector<SeatKind> seats) {
    std::mt19937 gen(7);
    for (auto _ : run) {
        const SimulationResult result = Simulation::runSimulation(10000, GridSize{5, 7}, seats, gen);
        benchmark::DoNotOptimize(result.matches);
    }
}

void BM_TenThousandHardVsHard(benchmark::State& run) { simulate(run, {SeatKind::Hard, SeatKind::Hard}); }
void BM_TenThousandFourSeats(benchmark::State& run) {
    simulate(run, {SeatKind::Human, SeatKind::Easy, SeatKind::Medium, SeatKind::Hard});
}

}  // namespace

// Three iterations play 30,000 matches; the time shown is the average per 10,000.
BENCHMARK(BM_TenThousandHardVsHard)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TenThousandFourSeats)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
