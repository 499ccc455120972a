// One frame (update and draw on the software frame, 720 x 1280 or the size TESSALY_BENCH_FRAME
// gives) of the 10 x 5 match screen while its dots and guide lines fade in, from 0.2 s to 1.2 s
// after it appeared. Reports the median, 99th percentile and slowest over many screens, of the
// wall time and (cpu_) of the CPU time of the whole process. Goal: under 8 ms.
#include <benchmark/benchmark.h>

#include "BoardBenchSupport.h"
#include "platform/render/Renderer.h"

namespace {

constexpr int kScreens = 10;

// With draw false, only the frame's update (actions, timers and the walk that builds the draw
// list): the screen's own share of the frame.
void fadeInFrames(benchmark::State& state, bool draw) {
    std::unique_ptr<platform::Renderer> renderer = board_bench::softwareFrame(state);
    if (!renderer) return;
    platform::Director* director = platform::Director::getInstance();
    platform::RenderQueue queue;
    if (draw) director->setFrameRenderer(renderer.get());
    const GameConfig config = board_bench::largestBoard({PlayerType::Human, PlayerType::Bot});

    board_bench::FrameTimes times;
    for (auto _ : state) {
        times.clear();
        for (int screen = 0; screen < kScreens; ++screen) {
            platform::Ref<GameScene> scene = GameScene::createScene(config);
            director->replaceScene(scene.get());
            scene.reset();
            // The screen appears on the next frame; its first dots start fading 0.2 s later.
            for (int f = 0; f < 13; ++f) director->mainLoop(platform::Director::kFrameTime);
            for (int f = 0; f < 60; ++f)
                times.time([&] {
                    director->mainLoop(platform::Director::kFrameTime);
                    if (!draw) director->buildRenderQueue(queue);
                });
        }
    }
    times.report(state);
    state.counters["draw_calls"] = renderer->getDrawCallCount();
    director->setFrameRenderer(nullptr);
    platform::Director::resetInstance();
}

void BM_FadeInFrame(benchmark::State& state) { fadeInFrames(state, true); }
void BM_FadeInFrameUpdateOnly(benchmark::State& state) { fadeInFrames(state, false); }

}  // namespace

BENCHMARK(BM_FadeInFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FadeInFrameUpdateOnly)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
