#include "app/AppDelegate.h"

#include "app/services/GameManager.h"
#include "app/services/PlatformBridge.h"
#include "app/services/SoundManager.h"
#include "app/SplashScene.h"
#include "platform/scene/Director.h"
#include "platform/scene/Scene.h"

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
