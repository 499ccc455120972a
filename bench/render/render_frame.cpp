// One frame of update + draw: 600 sprites from one sheet (each moving back and forth), and 20
// static labels, at 720 x 1280. The software frame is the headless path; the window frame is
// the same scene in a real window (run under a display, e.g. xvfb-run -a). Reports the median
// and 99th percentile frame time and how many texts were rasterised after the first frame
// (the goal: p99 under 8 ms on the software frame, and no text rasterised after frame one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/actions/Actions.h"
#include "platform/render/AssetPath.h"
#include "platform/render/Label.h"
#include "platform/render/RendererImpl.h"
#include "platform/render/Sprite.h"
#include "platform/render/SpriteFrameCache.h"
#include "platform/render/TextCache.h"
#include "platform/scene/Director.h"
#include "platform/scene/Layer.h"
#include "platform/scene/Scene.h"

using namespace platform;

namespace {

constexpr int kWidth = 720, kHeight = 1280;
constexpr int kFrames = 600;

std::string findFont() {
    const char* candidates[] = {"fonts/Dosis-Bold.ttf", "/usr/share/fonts/opentype/dosis/Dosis-Bold.otf",
                                "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf"};
    for (const char* c : candidates)
        if (!resolveAssetPath(c).empty()) return c;
    return candidates[0];
}

Ref<Scene> buildScene() {
    auto& frames = SpriteFrameCache::getInstance();
    std::vector<std::string> names = frames.getSpriteFrameNames();
    auto scene = Scene::create();
    scene->addChild(ColorLayer::create(Color4B(252, 255, 245, 255)).get());
    const Size visible = Director::getInstance()->getVisibleSize();
    for (int i = 0; i < 600; ++i) {
        auto s = Sprite::createWithSpriteFrameName(names[size_t(i) % names.size()]);
        s->setPosition(float((i * 37) % 760 + 20), float((i * 53) % int(visible.height - 40) + 20));
        s->setScale(0.4f);
        s->setRotation(float(i % 360));
        s->setColor(Color3B(uint8_t(100 + i % 155), 96, 111));
        s->setOpacity(uint8_t(128 + i % 128));
        float dx = float(i % 2 ? 30 : -30);
        s->runAction(RepeatForever::create(
            Sequence::create({MoveBy::create(0.5f, Vec2(dx, 0)), MoveBy::create(0.5f, Vec2(-dx, 0))})).get());
        scene->addChild(s.get());
    }
    const std::string font = findFont();
    for (int i = 0; i < 20; ++i) {
        auto l = Label::createWithTTF("Score " + std::to_string(i * 7) + " of the hexagons", font, 36);
        l->setTextColor(Color4B(62, 96, 111, 255));
        l->setPosition(400, 60 + 60.0f * float(i));
        scene->addChild(l.get());
    }
    return scene;
}

void runFrames(benchmark::State& state, Renderer& renderer) {
    Director* d = Director::getInstance();
    d->setContentScaleFactor(2);
    Size out = renderer.getOutputSizeInPixels();
    d->setFrameSize(out.width, out.height);
    d->setFrameRenderer(&renderer);
    std::vector<std::string> paths{TESSALY_ASSETS_DIR};
    setAssetSearchPaths(paths);
    if (!SpriteFrameCache::getInstance().addSpriteFramesWithFile("pListFiles/game-assets-1.plist")) {
        state.SkipWithError("the sprite sheet assets/pListFiles/game-assets-1.plist is missing");
        return;
    }
    auto scene = buildScene();
    d->runWithScene(scene.get());
    d->mainLoop(Director::kFrameTime);  // the first frame rasterises the labels
    const int rastersAfterFirst = TextCache::getInstance().getRasterCount();

    std::vector<double> ms;
    for (auto _ : state) {
        ms.clear();
        for (int i = 0; i < kFrames; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            d->mainLoop(Director::kFrameTime);
            auto t1 = std::chrono::steady_clock::now();
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
    }
    std::sort(ms.begin(), ms.end());

    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    state.counters["draw_calls"] = renderer.getDrawCallCount();
    state.counters["texts_rasterised_after_first_frame"] =
        TextCache::getInstance().getRasterCount() - rastersAfterFirst;
    d->setFrameRenderer(nullptr);
    Director::resetInstance();
}

void BM_FrameSoftware(benchmark::State& state) {
    auto renderer = Renderer::createSoftware(kWidth, kHeight);
    if (!renderer) {
        state.SkipWithError("no software renderer");
        return;
    }
    runFrames(state, *renderer);
}

void BM_FrameWindow(benchmark::State& state) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no display (run under xvfb-run -a)");
        return;
    }
    SDL_Window* window = SDL_CreateWindow("Tessaly bench", 0, 0, kWidth, kHeight, SDL_WINDOW_ALLOW_HIGHDPI);
    // Without vsync, so the figure is the frame's cost rather than the display's rate.
    auto renderer = window ? Renderer::Impl::createForWindow(window, false) : nullptr;
    if (!renderer) {
        state.SkipWithError("no window renderer");
    } else {
        runFrames(state, *renderer);
        renderer.reset();
    }
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace

BENCHMARK(BM_FrameSoftware)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWindow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
