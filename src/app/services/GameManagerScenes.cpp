// GameManager's frame services: switching screens and the developer screenshot.
#include <chrono>
#include <cstdio>
#include <string>

#include "app/services/GameManager.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Director.h"
#include "platform/scene/Scene.h"
#include "platform/storage/FileSystem.h"

void GameManager::loadScene(platform::Scene* scene, bool push) {
    if (!scene) {
        // Callers hand createScene()'s result straight over; a screen that failed to build must
        // not leave the player on a black, dead screen.
        std::fprintf(stderr, "tessaly: the next screen could not be built; staying on the current one\n");
        return;
    }
    platform::Director* director = platform::Director::getInstance();
    if (push && director->getRunningScene())
        director->pushScene(scene);
    else if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
}

void GameManager::takeScreenShot() {
    platform::Renderer* renderer = platform::Renderer::getCurrent();
    if (!renderer) {
        std::fprintf(stderr, "tessaly: no screen to capture\n");
        return;
    }
    const long long millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    char name[32];
    std::snprintf(name, sizeof name, "%lld.png", millis);
    const std::string path = platform::FileSystem::fullPathForWritable(name);
    renderer->requestScreenshot(path, [name = std::string(name)](bool ok, const std::string& written) {
        if (ok)
            std::fprintf(stderr, "tessaly: screenshot saved to %s\n", written.c_str());
        else
            std::fprintf(stderr, "tessaly: screenshot %s could not be saved\n", written.c_str());
        // The player sees it too, once the frame being drawn is done.
        const std::string text = ok ? "Screenshot saved: " + name : "The screenshot could not be saved";
        platform::Director::getInstance()->post([text] { GameManager::getInstance()->showNotice(text); });
    });
}
