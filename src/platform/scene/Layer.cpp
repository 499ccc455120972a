/*
 * Sizes layers from the Director's visible size and draws colour layers through one process-wide
 * draw function.
 */
#include "platform/scene/Layer.h"

#include "platform/scene/Director.h"

namespace platform {

namespace {
ColorLayer::DrawFunction colorLayerDraw = nullptr;
}

Ref<Layer> Layer::create() { return makeRef<Layer>(); }

bool Layer::init() {
    if (!Node::init()) return false;
    // Read once, at init; nothing in this class follows later changes of the visible size.
    setContentSize(Director::getInstance()->getVisibleSize());
    return true;
}

Ref<ColorLayer> ColorLayer::create(Color4B color) { return makeRef<ColorLayer>(color); }
Ref<ColorLayer> ColorLayer::create(Color4B color, float width, float height) {
    return makeRef<ColorLayer>(color, width, height);
}

bool ColorLayer::init() { return init(Color4B(0, 0, 0, 0)); }

bool ColorLayer::init(Color4B color) {
    Size s = Director::getInstance()->getVisibleSize();
    return init(color, s.width, s.height);
}

bool ColorLayer::init(Color4B color, float width, float height) {
    // Layer::init sets the visible size, so the requested size must be set after it. The shorter
    // init overloads end here too, the one without arguments with transparent black.
    if (!Layer::init()) return false;
    setContentSize(Size(width, height));
    setLayerColor(color);
    return true;
}

void ColorLayer::draw(Renderer& renderer, const DrawCommand& cmd) {
    if (colorLayerDraw) colorLayerDraw(renderer, *this, cmd);
}

void ColorLayer::setDrawFunction(DrawFunction fn) { colorLayerDraw = fn; }

} // namespace platform
