// A bot's choice as the match screen makes it (GameScene::findConnectingEdge, which also shows
// the easy bot's memory on the edges), for each difficulty, on 10 x 5 with half the edges drawn.
// Goal: under 20 microseconds.
#include <benchmark/benchmark.h>

#include "BoardBenchSupport.h"
#include "board/shared/ConnectingEdge.h"
#include "board/core/MatchState.h"

namespace {

void BM_FindConnectingEdge(benchmark::State& state) {
    if (!board_bench::setUpGame()) {
        state.SkipWithError("the sprite sheet assets/pListFiles/game-assets-1.plist is missing");
        return;
    }
    const int difficulty = static_cast<int>(state.range(0));
    platform::Ref<GameScene> scene =
        GameScene::createScene(board_bench::largestBoard({PlayerType::Bot, PlayerType::Bot}, difficulty));
    // Mid-game: half the edges drawn through the screen's own move steps, by the bots themselves.
    const int half = scene->getEdgeCount() / 2;
    while (static_cast<int>(scene->getUndrawnEdges().size()) > half) {
        ConnectingEdge* edge = scene->findConnectingEdge();
        scene->drawSelectedEdge(edge);
        scene->onEdgeDrawn(edge);
    }
    for (auto _ : state) benchmark::DoNotOptimize(scene->findConnectingEdge());
    state.counters["undrawn"] = static_cast<double>(scene->getUndrawnEdges().size());
    scene.reset();
    platform::Director::resetInstance();
}

}  // namespace

BENCHMARK(BM_FindConnectingEdge)->Arg(0)->Arg(1)->Arg(2)->ArgName("difficulty")->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
