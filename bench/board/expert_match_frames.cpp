// Frame times of the match screen during whole 10 x 5 matches against the expert bot, the person's
// moves played by the hard rule as soon as a tap would be taken. Frames run on the virtual clock,
// back to back, except while the bot's worker is busy: then they come every 1/60 s, as in a
// window, so a long thought spans as many frames as it would there. Each frame is timed from its
// start to its end (the screen's work: timers, actions and handing over the bot's choice; not
// drawing); the first frame of a match, which puts the screen in place, is left out.
//
//   frame_waits:0  as in a window: the bot thinks on its worker while frames go on
//   frame_waits:1  the frame waits for the bot's choice, as it did when the bot thought on the
//                  game thread (the headless runs still do this, to stay replayable)
// Goal: p99 under 8 ms with frame_waits:0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "BoardBenchSupport.h"
#include "app/services/GameManager.h"
#include "board/shared/ConnectingEdge.h"
#include "board/core/BotChoice.h"
#include "board/core/MatchState.h"
#include "platform/scene/BackgroundWork.h"

namespace {

void BM_ExpertMatchFrames(benchmark::State& state) {
    if (!board_bench::setUpGame()) {
        state.SkipWithError("the sprite sheet assets/pListFiles/game-assets-1.plist is missing");
        return;
    }
    const bool waits = state.range(0) != 0;
    GameManager::getInstance()->setQuickDrawEnabled(true);
    std::vector<double> frameMs;
    int matches = 0;
    std::mt19937 person(7);
    for (auto _ : state) {
        platform::Director* director = platform::Director::getInstance();
        director->setWaitsForBackgroundWork(waits);
        platform::Ref<GameScene> scene =
            GameScene::createScene(board_bench::largestBoard({PlayerType::Human, PlayerType::Bot}, 3));
        director->runWithScene(scene);
        while (!scene->getMatchState().isGameCompleted()) {
            if (scene->isTouchAllowed()) {
                MatchState copy = scene->getMatchState();
                const int id = BotChoice::findConnectingEdge(copy, BotChoice::kHard, person);
                scene->onTouchConnectingNode(scene->getEdgeById(id));
            }
            const bool thinking = platform::BackgroundWork::isBusy();
            const auto start = std::chrono::steady_clock::now();
            director->mainLoop(platform::Director::kFrameTime);
            const auto end = std::chrono::steady_clock::now();
            const double ms = std::chrono::duration<double, std::milli>(end - start).count();
            if (director->getTotalFrames() > 1) frameMs.push_back(ms);
            if (thinking) std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
        }
        ++matches;
        platform::BackgroundWork::waitUntilIdle();
        scene.reset();
        platform::Director::resetInstance();
        board_bench::setUpGame();
    }
    board_bench::reportFrameTimes(state, frameMs);
    std::sort(frameMs.begin(), frameMs.end());
    if (!frameMs.empty()) state.counters["p999_ms"] = frameMs[frameMs.size() * 999 / 1000];
    state.counters["over_8ms"] = static_cast<double>(
        frameMs.end() - std::upper_bound(frameMs.begin(), frameMs.end(), 8.0));
    state.counters["frames"] = static_cast<double>(frameMs.size());
    state.counters["matches"] = matches;
}

}  // namespace

BENCHMARK(BM_ExpertMatchFrames)->Arg(0)->Arg(1)->ArgName("frame_waits")->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
