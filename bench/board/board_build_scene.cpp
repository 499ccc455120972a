// Building the match screen of the largest board (10 x 5: 50 hexagons, 179 edges): the top bar, the seats and
// every hexagon, dot, guide line and touchable edge. Goal: under 30 ms.
#include <benchmark/benchmark.h>

#include "BoardBenchSupport.h"

namespace {

void BM_BuildGameScene(benchmark::State& state) {
    if (!board_bench::setUpGame()) {
        state.SkipWithError("the sprite sheet assets/pListFiles/game-assets-1.plist is missing");
        return;
    }
    const GameConfig config = board_bench::largestBoard({PlayerType::Human, PlayerType::Bot});
    for (auto _ : state) {
        platform::Ref<GameScene> scene = GameScene::createScene(config);
        benchmark::DoNotOptimize(scene.get());
        state.PauseTiming();
        scene.reset();  // tearing it down is not part of building it
        state.ResumeTiming();
    }
    platform::Director::resetInstance();
}

}  // namespace

BENCHMARK(BM_BuildGameScene)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
