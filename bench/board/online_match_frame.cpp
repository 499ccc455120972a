// One frame (update and draw on the software frame, 720 x 1280 or the size TESSALY_BENCH_FRAME
// gives) of the online match screen on the largest online board (4 x 5) with prefilled edges,
// while the board fades in and the turn timer counts down, and while both players draw edges.
// Reports the median, 99th percentile and slowest over many screens, of the wall time and (cpu_)
// of the CPU time of the whole process. Goal: under 8 ms at the 99th percentile.
#include <benchmark/benchmark.h>

#include "BoardBenchSupport.h"
#include "board/shared/ConnectingEdge.h"
#include "online/client/MPEngine.h"
#include "online/MPGameScene.h"
#include "platform/render/Renderer.h"
#include "platform/storage/PlistValue.h"

namespace {

constexpr int kScreens = 10;

void setUpMatch() {
    platform::PlistValue data = platform::PlistValue::makeDict();
    data.set("game_opponent_avatar", platform::PlistValue(3LL));
    data.set("game_opponent_color", platform::PlistValue(2LL));
    data.set("game_first_turn", platform::PlistValue(true));
    data.set("game_grid_size_col", platform::PlistValue(4LL));
    data.set("game_grid_size_row", platform::PlistValue(5LL));
    platform::PlistValue edges = platform::PlistValue::makeArray();
    for (long long id : {0LL, 1LL, 2LL, 3LL, 4LL, 5LL, 20LL, 21LL, 22LL, 23LL, 24LL, 25LL})
        edges.push_back(platform::PlistValue(id));
    data.set("game_prefilled_edges", edges);
    MPEngine::getInstance()->gameData = data;
}

void BM_OnlineMatchFrame(benchmark::State& state) {
    std::unique_ptr<platform::Renderer> renderer = board_bench::softwareFrame(state);
    if (!renderer) return;
    platform::Director* director = platform::Director::getInstance();
    director->setFrameRenderer(renderer.get());
    board_bench::FrameTimes times;
    auto timedFrame = [&] { times.time([director] { director->mainLoop(platform::Director::kFrameTime); }); };
    for (auto _ : state) {
        times.clear();
        for (int screen = 0; screen < kScreens; ++screen) {
            setUpMatch();
            platform::Ref<MPGameScene> scene = MPGameScene::createScene();
            director->replaceScene(scene.get());
            MPGameScene* match = scene.get();
            scene.reset();
            for (int f = 0; f < 90; ++f) timedFrame();  // fade-in, prefilled edges, the timer starts
            // Local moves, each followed by the opponent's as it would arrive.
            for (int move = 0; move < 8; ++move) {
                const auto& undrawn = match->getUndrawnEdges();
                if (undrawn.empty()) break;
                if (match->getCurrentPlayer()->index == 0) match->onTouchConnectingNode(undrawn.front());
                else match->onSelectConnectingEdge(undrawn.back());
                for (int f = 0; f < 40; ++f) timedFrame();
            }
        }
    }
    times.report(state);
    director->setFrameRenderer(nullptr);
    platform::Director::resetInstance();
}

}  // namespace

BENCHMARK(BM_OnlineMatchFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
