#pragma once
// A headless screen fixture: a fresh Director on a portrait frame with the game's assets (the
// sheet is registered when the art is present), the interaction gate open, and helpers that act
// like a player: tap, press and release, keys, and the virtual clock.
#include <gtest/gtest.h>

#include <string>

#include "app/services/GameManager.h"
#include "platform/render/AssetPath.h"
#include "platform/render/SpriteFrameCache.h"
#include "platform/scene/Director.h"
#include "platform/scene/EventDispatcher.h"
#include "platform/storage/FileSystem.h"

namespace testing_support {

inline bool gameSheetLoaded() {
    auto& frames = platform::SpriteFrameCache::getInstance();
    if (frames.hasSpriteFrame("square.png")) return true;
    platform::setAssetSearchPaths({TESSALY_ASSETS_DIR});
    platform::FileSystem::setAssetsPath(TESSALY_ASSETS_DIR);
    if (platform::resolveAssetPath("pListFiles/game-assets-1.plist").empty()) return false;
    return frames.addSpriteFramesWithFile("pListFiles/game-assets-1.plist");
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Director::resetInstance();
        director = platform::Director::getInstance();
        director->setFrameSize(800, 1280);
        platform::setAssetSearchPaths({TESSALY_ASSETS_DIR});
        platform::FileSystem::setAssetsPath(TESSALY_ASSETS_DIR);
        hasSheet = gameSheetLoaded();
        GameManager::getInstance()->setUserIntractionEnabled(true);
        GameManager::getInstance()->setShowRateApp(false);
    }
    void TearDown() override {
        GameManager::getInstance()->setUserIntractionEnabled(true);
        GameManager::getInstance()->setShowRateApp(false);
        platform::Director::resetInstance();
    }

    // Runs the screen as the first one; it has entered when this returns.
    void show(platform::Scene* scene) {
        director->runWithScene(scene);
        director->advanceFrames(1);
    }
    void advance(float seconds) { director->advance(seconds); }
    void frames(int n) { director->advanceFrames(n); }

    platform::EventDispatcher* events() { return director->getEventDispatcher(); }
    void tap(platform::Vec2 p) {
        events()->dispatchTouch(platform::TouchPhase::Began, p);
        events()->dispatchTouch(platform::TouchPhase::Ended, p);
    }
    void releaseKey(platform::KeyCode key) {
        events()->dispatchKey(key, true);
        events()->dispatchKey(key, false);
    }

    platform::Director* director = nullptr;
    bool hasSheet = false;
};

} // namespace testing_support
