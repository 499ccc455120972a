// Frames (update and draw on the software frame, 720 x 1280 or the size TESSALY_BENCH_FRAME gives)
// of the two scrolling pages: the challenges list dragged up and down over its rows, and the help
// page while its sample plays a whole match, pauses and starts again. Reports the median, 99th
// percentile and slowest of the CPU time the whole process spends on a frame (the game thread and
// the rasteriser's strip workers; steady on a machine shared with other work, where the workers
// may wake late) and of the wall time. Goal: under 8 ms.
#include <benchmark/benchmark.h>

#include <functional>

#include "BoardBenchSupport.h"
#include "board/HelpScene.h"
#include "challenges/ChallengeManager.h"
#include "challenges/ChallengesScene.h"
#include "platform/render/Renderer.h"
#include "platform/scene/EventDispatcher.h"

namespace {

using Step = std::function<void(int frame)>;

// Runs `frames` frames of the scene with `step` before each, and reports their times.
void timeFrames(benchmark::State& state, const std::function<platform::Ref<platform::Scene>()>& make, int frames,
                const Step& step) {
    std::unique_ptr<platform::Renderer> renderer = board_bench::softwareFrame(state);
    if (!renderer) return;
    platform::Director* director = platform::Director::getInstance();
    director->setFrameRenderer(renderer.get());
    board_bench::FrameTimes times;
    for (auto _ : state) {
        director->replaceScene(make().get());
        for (int f = 0; f < 30; ++f) director->mainLoop(platform::Director::kFrameTime);  // intros done
        for (int f = 0; f < frames; ++f)
            times.time([&] {
                step(f);
                director->mainLoop(platform::Director::kFrameTime);
            });
    }
    times.report(state, "wall_");
    state.counters["frames"] = static_cast<double>(times.wall.size());
    state.counters["draw_calls"] = renderer->getDrawCallCount();
    director->setFrameRenderer(nullptr);
    platform::Director::resetInstance();
}

void BM_ChallengesListScrollFrame(benchmark::State& state) {
    // The finger sweeps 900 units in 0.5 s, lets go, the list glides and settles; then back.
    constexpr int kSweep = 30, kCycle = 120;
    platform::Vec2 finger;
    timeFrames(
        state, [] { return platform::Ref<platform::Scene>(ChallengesScene::createScene()); }, 8 * kCycle,
        [&finger](int frame) {
            platform::EventDispatcher* events = platform::Director::getInstance()->getEventDispatcher();
            const int t = frame % kCycle;
            const bool up = (frame / kCycle) % 2 == 0;
            const float from = up ? 200 : 1100, to = up ? 1100 : 200;
            if (t == 0) {
                finger = platform::Vec2(400, from);
                events->dispatchTouch(platform::TouchPhase::Began, finger);
            } else if (t <= kSweep) {
                finger.y = from + (to - from) * static_cast<float>(t) / kSweep;
                events->dispatchTouch(platform::TouchPhase::Moved, finger);
                if (t == kSweep) events->dispatchTouch(platform::TouchPhase::Ended, finger);
            }
        });
    state.counters["rows"] = ChallengeManager::getInstance()->getTotalChallenges();
}

void BM_HelpSampleFrame(benchmark::State& state) {
    // 25 s: a whole sample match, its 2 s pause and the start of the next.
    timeFrames(
        state, [] { return platform::Ref<platform::Scene>(HelpScene::createScene()); }, 25 * 60, [](int) {});
}

}  // namespace

BENCHMARK(BM_ChallengesListScrollFrame)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HelpSampleFrame)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
