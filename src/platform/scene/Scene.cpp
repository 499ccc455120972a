/*
 * Sizes a new scene to the Director's visible size once, when init() runs.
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

} // namespace platform
