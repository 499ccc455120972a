#pragma once
// The first screen: the theme's background colour while the sprite sheet loads off the game
// thread; then the sheet's frames and the sounds are set up, the music starts and the splash
// hands over to the first real screen (Navigation::leaveSplash). Not a BaseScene: no top bar, overlay or notifications. The
// back key on it ends the app; Alt takes a developer screenshot.
#include <string>

#include "platform/base/Ref.h"
#include "platform/scene/Layer.h"
#include "platform/scene/Scene.h"

namespace platform {
class Texture;
}

class SplashScene : public platform::ColorLayer {
public:
    // A plain scene holding the splash layer; null if it could not be built.
    static platform::Ref<platform::Scene> createScene();
    static platform::Ref<SplashScene> create();
    bool init() override;

    // The sheet texture has arrived (null when it could not be loaded). Only the first call
    // does anything: it registers the sheet's frames, preloads the sounds and, 0.1 s later,
    // starts the music and hands over to the first real screen.
    void textureLoadedCallBack(platform::Texture* texture);
    int getTextureLoadedCount() const { return textureLoadedCount; }

    // "pListFiles/game-assets-<number>" with ".png" or ".plist" added by the caller.
    static std::string sheetBaseName(int number);

private:
    void registerKeys();
    void handOver();

    int textureLoadedCount = 0;
};
