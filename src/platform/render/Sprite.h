#pragma once
// A picture in the scene: a frame of a loaded sheet or a whole image file, drawn as one textured
// quad (nine quads when nine-sliced) with the node's full transform and its displayed colour and
// opacity in the vertex colours. A sprite whose frame is missing stays a valid, empty node.
#include <string>

#include "platform/render/FrameDrawing.h"
#include "platform/render/SpriteFrame.h"
#include "platform/scene/Node.h"

namespace platform {

class Sprite : public Node {
public:
    static Ref<Sprite> create();
    static Ref<Sprite> create(const std::string& imageFile);
    static Ref<Sprite> createWithSpriteFrameName(const std::string& frameName);
    static Ref<Sprite> createWithTexture(Texture* texture);

    bool init() override;
    // These succeed even when the image or frame is missing (it is reported and draws nothing).
    virtual bool initWithFile(const std::string& imageFile);
    virtual bool initWithSpriteFrameName(const std::string& frameName);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);

    // Shows another picture; the content size becomes the new picture's size.
    void setSpriteFrame(const std::string& frameName);
    void setSpriteFrame(SpriteFrame* frame);
    void setTexture(const std::string& imageFile);
    SpriteFrame* getSpriteFrame() const { return frame.get(); }
    // The name the sprite was asked to show (also when that frame is missing).
    const std::string& getSpriteFrameName() const { return frameName; }
    Texture* getTexture() const { return frame ? frame->getTexture() : nullptr; }

    // Nine-slice: the centre rectangle as fractions of the picture from its top-left; the
    // corners keep their size when the content size changes. Rect(0, 0, 1, 1) turns it off.
    void setCenterRectNormalized(const Rect& rect);
    const Rect& getCenterRectNormalized() const { return look.centerRect; }

    void setFlippedX(bool f) { look.flippedX = f; }
    void setFlippedY(bool f) { look.flippedY = f; }

    void draw(Renderer& renderer, const DrawCommand& cmd) override;

private:
    Ref<SpriteFrame> frame;
    std::string frameName;
    // Nine-slice and flips; the content size is filled in when drawing.
    FrameDrawOptions look{Size(), false, Rect(0, 0, 1, 1)};
};

} // namespace platform
