#include "app/AppDelegate.h"

#include <cstdio>
#include <string>

#include "app/services/GameManager.h"
#include "app/services/PlatformBridge.h"
#include "app/services/SoundManager.h"
#include "app/SplashScene.h"
#include "platform/scene/Director.h"
#include "platform/scene/Scene.h"
#include "platform/storage/FileSystem.h"

bool AppDelegate::applicationDidFinishLaunching() {
    // The runner has made the window (named "Tessaly") or the headless frame by now.
    platform::Director* director = platform::Director::getInstance();
    director->setDesignResolutionSize(kDesignWidth, kDesignHeight);
    director->setContentScaleFactor(kContentScaleFactor);
    director->setAnimationInterval(kFrameInterval);
    // Before any screen: background writes and the host's answers (a fresh install's user id,
    // stored as "player_id") must reach the game thread from the first frame on.
    PCSetUpPlatformBridge();

    platform::Ref<platform::Scene> splash = SplashScene::createScene();
    if (!splash) return false;
    GameManager::getInstance()->loadScene(splash, false);
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    SoundManager::getInstance()->stopMusic();
    GameManager::getInstance()->handleGameStopped();
}

void AppDelegate::applicationWillEnterForeground() {
    // Resumes the paused track, and only when the player has the music on.
    SoundManager::getInstance()->playMusic();
    GameManager::getInstance()->handleGameResumed();
}

// Without its asset tree the game can show nothing, not even an error screen; it says so and
// does not start, in a window as headless, instead of a message box nobody may be there to close.
bool AppDelegate::assetsArePresent() {
    const std::string assets = platform::FileSystem::getAssetsPath();
    const std::string sheet = SplashScene::sheetBaseName(1) + ".plist";
    if (!assets.empty() && platform::FileSystem::fileExists(platform::FileSystem::fullPathForAsset(sheet))) return true;
    std::fprintf(stderr, "tessaly: no game assets %s%s%s (%s is missing); give the asset folder with --assets DIR\n",
                 assets.empty() ? "folder found" : "in '", assets.c_str(), assets.empty() ? "" : "'", sheet.c_str());
    return false;
}
