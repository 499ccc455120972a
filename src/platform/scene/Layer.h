#pragma once
// Layer: a plain container sized to the visible size on init, anchor (0, 0).
// ColorLayer: a layer filled with one colour. Its pixels are drawn by the render library, which
// installs a draw function with ColorLayer::setDrawFunction (scene code knows nothing of SDL);
// with none installed (headless tests) it draws nothing. The layer's alpha is multiplied by the
// displayed opacity; setOpacity() also sets the colour's alpha, as a colour layer's opacity is
// its alpha.
#include "platform/scene/Node.h"

namespace platform {

class Layer : public Node {
public:
    static Ref<Layer> create();
    bool init() override;
};

class ColorLayer : public Layer {
public:
    using DrawFunction = void (*)(Renderer& renderer, const ColorLayer& layer, const DrawCommand& cmd);

    static Ref<ColorLayer> create(Color4B color);
    static Ref<ColorLayer> create(Color4B color, float width, float height);
    bool init() override;
    virtual bool init(Color4B color);
    virtual bool init(Color4B color, float width, float height);

    // r, g, b = the node colour, a = the node opacity.
    Color4B getLayerColor() const { return Color4B(getColor(), getOpacity()); }
    void setLayerColor(Color4B c) { setColor(Color3B(c.r, c.g, c.b)); setOpacity(c.a); }

    void draw(Renderer& renderer, const DrawCommand& cmd) override;
    static void setDrawFunction(DrawFunction fn);
};

} // namespace platform
