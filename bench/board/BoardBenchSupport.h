#pragma once
// What the match-screen benchmarks share: the game's assets and sheet, a throw-away data folder
// (a benchmark never writes into the player's settings), no audio device, and the match screen
// of the largest board the game offers (10 rows of 5). The frame benchmarks draw a software frame
// of 720 x 1280, or of the size TESSALY_BENCH_FRAME gives ("1080x2400").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <time.h>
#include <unistd.h>

#include "app/services/SharedRandom.h"
#include "board/GameScene.h"
#include "platform/host/Device.h"
#include "platform/render/AssetPath.h"
#include "platform/render/Renderer.h"
#include "platform/render/SpriteFrameCache.h"
#include "platform/scene/Director.h"
#include "platform/storage/FileSystem.h"

namespace board_bench {

// The median, the 99th percentile and the slowest of frame times in milliseconds, as the
// benchmark's counters (named "<prefix>median_ms", "<prefix>p99_ms" and "<prefix>max_ms").
inline void reportFrameTimes(benchmark::State& state, std::vector<double> ms, const std::string& prefix = "") {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters[prefix + "median_ms"] = ms[ms.size() / 2];
    state.counters[prefix + "p99_ms"] =
        ms[std::min(ms.size() - 1, static_cast<size_t>(static_cast<double>(ms.size()) * 0.99))];
    state.counters[prefix + "max_ms"] = ms.back();
}

// The CPU time the whole process has used, in milliseconds: the game thread and the rasteriser's
// strip workers. Steadier than the wall clock on a machine shared with other work, where the
// workers may wake late.
inline double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The wall time and the whole process's CPU time of each frame timed, in milliseconds.
struct FrameTimes {
    std::vector<double> wall, cpu;

    void clear() {
        wall.clear();
        cpu.clear();
    }
    // Times one frame: what `frame` does.
    template <class Frame>
    void time(Frame&& frame) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = processCpuMs();
        frame();
        cpu.push_back(processCpuMs() - c0);
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    // Both as counters, the wall time's named from `wallPrefix` and the CPU time's from "cpu_".
    void report(benchmark::State& state, const std::string& wallPrefix = "") const {
        reportFrameTimes(state, wall, wallPrefix);
        reportFrameTimes(state, cpu, "cpu_");
    }
};

// A frame's size in pixels, the frame benchmarks' usual one unless told.
struct FrameSize {
    int width = 720, height = 1280;
};

// The frame size the frame benchmarks draw at: TESSALY_BENCH_FRAME as WIDTHxHEIGHT, or 720 x 1280
// when it is not set; false (and `size` untouched) when it is set to something else.
inline bool chosenFrameSize(FrameSize& size) {
    const char* text = std::getenv("TESSALY_BENCH_FRAME");
    if (!text || !*text) return true;
    int w = 0, h = 0;
    char end = 0;
    if (std::sscanf(text, "%dx%d%c", &w, &h, &end) != 2 || w < 16 || h < 16 || w > 8192 || h > 8192) return false;
    size = FrameSize{w, h};
    return true;
}

// False when the sheet is missing.
inline bool setUpGame(FrameSize frame = {}) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    static std::string dataDir;
    if (dataDir.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tessaly-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data())) dataDir = tmpl;
        platform::FileSystem::setWritablePath(dataDir);
        platform::Device::setHeadless(true);
    }
    platform::setAssetSearchPaths({TESSALY_ASSETS_DIR});
    platform::FileSystem::setAssetsPath(TESSALY_ASSETS_DIR);
    platform::Director* director = platform::Director::getInstance();
    director->setContentScaleFactor(2.0f);
    director->setFrameSize(static_cast<float>(frame.width), static_cast<float>(frame.height));
    GameRandom::seedShared(2026);
    auto& frames = platform::SpriteFrameCache::getInstance();
    return frames.hasSpriteFrame("hexa.png") || frames.addSpriteFramesWithFile("pListFiles/game-assets-1.plist");
}

// A software frame of the chosen size with the game set up to draw into it (the size goes into
// the counters "width" and "height"); null (and the benchmark marked as failed) when either cannot
// be had.
inline std::unique_ptr<platform::Renderer> softwareFrame(benchmark::State& state) {
    FrameSize size;
    if (!chosenFrameSize(size)) {
        state.SkipWithError("TESSALY_BENCH_FRAME is not a frame size such as 1080x2400");
        return nullptr;
    }
    state.counters["width"] = size.width;
    state.counters["height"] = size.height;
    std::unique_ptr<platform::Renderer> renderer = platform::Renderer::createSoftware(size.width, size.height);
    if (!renderer) {
        state.SkipWithError("no software renderer");
        return nullptr;
    }
    if (!setUpGame(size)) {
        state.SkipWithError("the sprite sheet assets/pListFiles/game-assets-1.plist is missing");
        return nullptr;
    }
    return renderer;
}

// Quick play on 10 x 5; `seats` of which seat 0 is `first`.
inline GameConfig largestBoard(std::vector<PlayerType> seats, int difficulty = 1) {
    GameConfig config;
    config.rows = 10;
    config.cols = 5;
    config.players = std::move(seats);
    config.mode = GameMode::QuickPlay;
    config.difficulty = difficulty;
    return config;
}

}  // namespace board_bench
