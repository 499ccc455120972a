// Fallbacks for a program linked without the game: weak, so the game library's own
// createAppDelegate and registerGameOptions take their place when it provides them.
#include <cstdio>

#include "platform/run/Application.h"
#include "platform/run/CommandLine.h"
#include "platform/scene/Director.h"
#include "platform/scene/Scene.h"

namespace platform {

namespace {
class EmptyAppDelegate : public AppDelegate {
public:
    bool applicationDidFinishLaunching() override {
        std::fprintf(stderr, "tessaly: no game start-up is linked into this program; showing an empty scene\n");
        Director::getInstance()->runWithScene(Scene::create().get());
        return true;
    }
};
} // namespace

__attribute__((weak)) std::unique_ptr<AppDelegate> createAppDelegate(const RunOptions&) {
    return std::make_unique<EmptyAppDelegate>();
}

__attribute__((weak)) void registerGameOptions(CommandLine&, RunOptions&) {}

} // namespace platform
