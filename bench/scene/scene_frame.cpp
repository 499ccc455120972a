// One frame of scheduler and action updates for 10,000 nodes, each running a three-step
// sequence (move, fade, scale) on repeat, plus a repeating timer on every tenth node.
#include <benchmark/benchmark.h>

#include "platform/actions/Actions.h"
#include "platform/scene/Director.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Scheduler.h"

using namespace platform;

static void BM_FrameOfTenThousandSequences(benchmark::State& state) {
    Director::resetInstance();
    Director* director = Director::getInstance();
    auto scene = Scene::create();
    director->runWithScene(scene);
    director->advanceFrames(1);
    const int count = int(state.range(0));
    int ticks = 0;
    for (int i = 0; i < count; ++i) {
        auto n = Node::create();
        n->setPosition(float(i % 800), float(i / 800));
        scene->addChild(n);
        n->runAction(RepeatForever::create(Sequence::create({
            MoveBy::create(0.3f, Vec2(10, 0)),
            FadeTo::create(0.2f, 100),
            ScaleTo::create(0.25f, 1.5f),
        })));
        if (i % 10 == 0) n->schedule([&ticks](float) { ++ticks; }, 0.1f, "tick");
    }
    for (auto _ : state) {
        director->getScheduler()->update(Director::kFrameTime);
        director->getActionManager()->update(Director::kFrameTime);
    }
    benchmark::DoNotOptimize(ticks);
    state.counters["nodes"] = count;
    scene = nullptr;
    Director::resetInstance();
}
BENCHMARK(BM_FrameOfTenThousandSequences)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same through Director::mainLoop (posted tasks and screen change included, no renderer).
static void BM_MainLoopFrame(benchmark::State& state) {
    Director::resetInstance();
    Director* director = Director::getInstance();
    auto scene = Scene::create();
    director->runWithScene(scene);
    for (int i = 0; i < 10000; ++i) {
        auto n = Node::create();
        scene->addChild(n);
        n->runAction(RepeatForever::create(Sequence::create({
            MoveBy::create(0.3f, Vec2(10, 0)), DelayTime::create(0.1f), MoveBy::create(0.3f, Vec2(-10, 0))})));
    }
    for (auto _ : state) director->mainLoop(Director::kFrameTime);
    scene = nullptr;
    Director::resetInstance();
}
BENCHMARK(BM_MainLoopFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
