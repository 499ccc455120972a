/*
 * Sizes a new scene to the Director's visible size and works out the side bar colour from the
 * veil's state at the moment of the call.
 */
#include "platform/scene/Scene.h"

#include "platform/scene/Director.h"

namespace platform {

Ref<Scene> Scene::create() { return makeRef<Scene>(); }

bool Scene::init() {
    if (!Node::init()) return false;
    setContentSize(Director::getInstance()->getVisibleSize());
    return true;
}

Color3B Scene::getShownSideBarColor() const {
    if (!sideBarVeil || !sideBarVeil->isVisible()) return sideBarColor;
    const int a = sideBarVeil->getDisplayedOpacity();
    const Color3B veil = sideBarVeil->getDisplayedColor();
    // Rounds to nearest: 200 under 0 at opacity 128 gives 25527 / 255 = 100.
    auto mix = [a](uint8_t under, uint8_t over) { return uint8_t((over * a + under * (255 - a) + 127) / 255); };
    return Color3B(mix(sideBarColor.r, veil.r), mix(sideBarColor.g, veil.g), mix(sideBarColor.b, veil.b));
}

} // namespace platform
