// One frame of scheduler and action updates for 10,000 nodes, each running a three-step
// sequence. Variants:
//   Repeating: the sequence (move, fade, scale) under RepeatForever, so every frame is a
//              steady-state frame, plus a repeating timer on every tenth node;
//   Plain:     a bare three-step sequence with long steps (the frames measured are all mid-step);
//   MainLoop:  the same through Director::mainLoop (posted tasks, screen change; no renderer).
// The 1,000-node runs show the cost when everything fits in the cache.
#include <benchmark/benchmark.h>

#include "platform/actions/Actions.h"
#include "platform/scene/Director.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Scheduler.h"

using namespace platform;

namespace {

Ref<FiniteTimeAction> threeSteps(float stepSeconds) {
    return Sequence::create({
        MoveBy::create(stepSeconds, Vec2(10, 0)),
        FadeTo::create(stepSeconds, 100),
        ScaleTo::create(stepSeconds, 1.5f),
    });
}

template <class Setup>
Ref<Scene> buildScene(int count, Setup setup) {
    Director::resetInstance();
    Director* director = Director::getInstance();
    auto scene = Scene::create();
    director->runWithScene(scene);
    director->advanceFrames(1);
    for (int i = 0; i < count; ++i) {
        auto n = Node::create();
        n->setPosition(float(i % 800), float(i / 800));
        scene->addChild(n);
        setup(n.get(), i);
    }
    return scene;
}

void schedulerAndActions(benchmark::State& state) {
    Director* director = Director::getInstance();
    for (auto _ : state) {
        director->getScheduler()->update(Director::kFrameTime);
        director->getActionManager()->update(Director::kFrameTime);
    }
}

} // namespace

static void BM_RepeatingSequenceFrame(benchmark::State& state) {
    int ticks = 0;
    auto scene = buildScene(int(state.range(0)), [&ticks](Node* n, int i) {
        n->runAction(RepeatForever::create(Sequence::create({
            MoveBy::create(0.3f, Vec2(10, 0)), FadeTo::create(0.2f, 100), ScaleTo::create(0.25f, 1.5f)})));
        if (i % 10 == 0) n->schedule([&ticks](float) { ++ticks; }, 0.1f, "tick");
    });
    schedulerAndActions(state);
    benchmark::DoNotOptimize(ticks);
    scene = nullptr;
    Director::resetInstance();
}
BENCHMARK(BM_RepeatingSequenceFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

static void BM_PlainSequenceFrame(benchmark::State& state) {
    auto scene = buildScene(int(state.range(0)), [](Node* n, int) { n->runAction(threeSteps(1000.0f)); });
    schedulerAndActions(state);
    scene = nullptr;
    Director::resetInstance();
}
BENCHMARK(BM_PlainSequenceFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

static void BM_MainLoopFrame(benchmark::State& state) {
    auto scene = buildScene(10000, [](Node* n, int) {
        n->runAction(RepeatForever::create(Sequence::create({
            MoveBy::create(0.3f, Vec2(10, 0)), DelayTime::create(0.1f), MoveBy::create(0.3f, Vec2(-10, 0))})));
    });
    Director* director = Director::getInstance();
    for (auto _ : state) director->mainLoop(Director::kFrameTime);
    scene = nullptr;
    Director::resetInstance();
}
BENCHMARK(BM_MainLoopFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
