#include "app/SplashScene.h"

#include <cstdio>

#include "app/services/GameManager.h"
#include "app/services/Navigation.h"
#include "app/services/SoundManager.h"
#include "online/client/OnlineManager.h"
#include "platform/host/Device.h"
#include "platform/render/SpriteFrameCache.h"
#include "platform/render/TextureCache.h"
#include "platform/scene/Director.h"
#include "platform/scene/EventDispatcher.h"

using namespace platform;

namespace {

constexpr int kSheetNumber = 1;
constexpr float kHandOverDelay = 0.1f;

} // namespace

std::string SplashScene::sheetBaseName(int number) {
    char name[64];
    std::snprintf(name, sizeof name, "pListFiles/game-assets-%d", number);
    return name;
}

Ref<Scene> SplashScene::createScene() {
    Ref<Scene> scene = Scene::create();
    if (!scene) return nullptr;
    Ref<SplashScene> splash = create();
    if (!splash) return nullptr;
    scene->addChild(splash);
    return scene;
}

Ref<SplashScene> SplashScene::create() { return makeRef<SplashScene>(); }

bool SplashScene::init() {
    GameManager* manager = GameManager::getInstance();
    if (!ColorLayer::init(Color4B(GameManager::getThemeBackgroundColor(manager->getColorTheme()), 255)))
        return false;

    manager->incrUserSession();
    // The online profile: a fresh install gets its avatar and generated name here.
    OnlineManager::getInstance();

    registerKeys();

    // The loader thread answers on the game thread; holding the splash keeps it alive until then
    // even if the app is ending.
    Ref<SplashScene> self(this);
    TextureCache::getInstance().addImageAsync(sheetBaseName(kSheetNumber) + ".png",
                                              [self](Texture* texture) { self->textureLoadedCallBack(texture); });
    return true;
}

void SplashScene::registerKeys() {
    Ref<EventListenerKeyboard> keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [](KeyCode key, Event&) {
        if (key == KeyCode::Alt)
            GameManager::getInstance()->takeScreenShot();
        else if (key == KeyCode::Back || key == KeyCode::Delete)
            Navigation::endApp();
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
}

void SplashScene::textureLoadedCallBack(Texture* texture) {
    ++textureLoadedCount;
    if (textureLoadedCount > 1) return;

    const std::string plist = sheetBaseName(kSheetNumber) + ".plist";
    if (!texture || !SpriteFrameCache::getInstance().addSpriteFramesWithFile(plist, texture)) {
        // Without the sheet every picture of the game is missing; say so rather than show
        // screens of bare text. The game still goes on, so the player can leave it normally.
        Device::showMessageBox("The game's pictures (" + plist + ") could not be loaded.", "Error!");
    }
    SoundManager::getInstance()->preloadSounds();
    scheduleOnce([this](float) { handOver(); }, kHandOverDelay, "splash_hand_over");
}

void SplashScene::handOver() {
    SoundManager::getInstance()->playMusic();
    Navigation::leaveSplash();
}
