// Frame pacing of the game in a real window while something moves: a first launch opens the help
// page, whose sample board plays itself without end. After a second to settle, every frame the
// window draws is timed on the wall clock for a while; the report is the frames drawn a second
// and the gaps between them (median, 99th percentile, longest). A window that draws only changed
// frames must still draw every frame while the sample moves.
//
//   bench_frame_pacing [--seconds 5] [--size 450x800]     (needs a display, e.g. xvfb-run)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/MatchCommandLine.h"
#include "app/services/Navigation.h"
#include "platform/run/Application.h"
#include "platform/run/CommandLine.h"
#include "platform/run/Runner.h"
#include "platform/scene/Director.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Scheduler.h"

namespace {

constexpr int kHelpSceneTag = Navigation::sceneTag(Navigation::Screen::Help);
constexpr double kSettleSeconds = 1.0;

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Times the frames the window draws once the help page has settled, then ends the Director.
struct Probe : platform::Application {
    platform::Application& game;
    const double seconds;
    double helpSince = -1, measuringSince = -1, lastDrawn = -1;
    std::vector<double> gaps;
    int drawn = 0;

    Probe(platform::Application& g, double s) : game(g), seconds(s) {}

    bool applicationDidFinishLaunching() override {
        if (!game.applicationDidFinishLaunching()) return false;
        platform::Director* director = platform::Director::getInstance();
        director->getScheduler()->scheduleUpdate([this, director](float) { onFrame(director); }, this);
        return true;
    }

    // Runs at the start of every frame; lastFrameDrawn() says whether the one before was drawn.
    void onFrame(platform::Director* director) {
        const double now = nowSeconds();
        platform::Scene* scene = director->getRunningScene();
        if (helpSince < 0) {
            if (scene && scene->getTag() == kHelpSceneTag) helpSince = now;
            return;
        }
        if (measuringSince < 0) {
            if (now - helpSince >= kSettleSeconds) measuringSince = lastDrawn = now;
            return;
        }
        if (director->lastFrameDrawn()) {
            ++drawn;
            gaps.push_back((now - lastDrawn) * 1000);
            lastDrawn = now;
        }
        if (now - measuringSince >= seconds) {
            director->getScheduler()->unscheduleUpdate(this);
            director->end();
        }
    }
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    std::string size = "450x800";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1.0, std::atof(argv[i + 1]));
        else if (std::strcmp(argv[i], "--size") == 0) size = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: bench_frame_pacing [--seconds 5] [--size WxH]\n");
            return 2;
        }
    }
    std::string dir = (std::filesystem::temp_directory_path() / "tessaly-pacing-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;

    platform::RunOptions options;
    options.dataDir = dir;  // empty: a first launch, which opens the help page
    options.assetsDir = TESSALY_ASSETS_DIR;
    if (!platform::parseFrameSize(size, options.width, options.height)) {
        std::fprintf(stderr, "bench_frame_pacing: bad --size %s\n", size.c_str());
        return 2;
    }
    platform::CommandLine commandLine;
    MatchCommandLine::registerOptions(commandLine, options);
    std::string error;
    if (!platform::applyRunOptions(options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    AppDelegate game;
    Probe probe(game, seconds);
    const int status = platform::runInWindow(options, probe);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    if (status != 0 || probe.drawn == 0) {
        std::fprintf(stderr, "bench_frame_pacing: the window ran no measured frames (status %d)\n", status);
        return 1;
    }
    std::printf("help page at %s, %.1f s: %.1f frames drawn a second; gap median %.2f ms, p99 %.2f ms, "
                "longest %.2f ms\n",
                size.c_str(), seconds, double(probe.drawn) / seconds, percentile(probe.gaps, 0.5),
                percentile(probe.gaps, 0.99), percentile(probe.gaps, 1.0));
    return 0;
}
