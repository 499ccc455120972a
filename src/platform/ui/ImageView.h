#pragma once
// A widget showing one image: a frame of a loaded sheet or an image file, optionally
// nine-sliced. Its size follows the image until a size is set; then the image is stretched
// (or nine-sliced) to that size, also across later image changes.
#include <string>

#include "platform/render/FrameDrawing.h"
#include "platform/render/SpriteFrame.h"
#include "platform/ui/Widget.h"

namespace platform {

class ImageView : public Widget {
public:
    static Ref<ImageView> create();
    static Ref<ImageView> create(const std::string& image, TextureResType type = TextureResType::Local);
    bool init() override;
    virtual bool init(const std::string& image, TextureResType type);

    // A missing image or frame is reported (once per frame name) and draws nothing.
    void loadTexture(const std::string& image, TextureResType type = TextureResType::Local);
    const std::string& getTextureFile() const { return imageName; }
    TextureResType getTextureResType() const { return resType; }
    SpriteFrame* getSpriteFrame() const { return frame.get(); }
    // The untrimmed image size in design units; zero without an image.
    Size getImageSize() const;

    void setScale9Enabled(bool enabled) { look.nineSlice = enabled; }
    // The stretching centre as fractions of the image from its top-left (default: the middle third).
    void setCenterRectNormalized(const Rect& rect) { look.centerRect = rect; }
    const Rect& getCenterRectNormalized() const { return look.centerRect; }
    // true: the size always follows the image; false: keep the size set last.
    void ignoreContentAdaptWithSize(bool ignore);

    void setContentSize(Size size) override;
    void setFlippedX(bool f) { look.flippedX = f; }
    void setFlippedY(bool f) { look.flippedY = f; }

    void draw(Renderer& renderer, const DrawCommand& cmd) override;

private:
    Ref<SpriteFrame> frame;
    std::string imageName;
    TextureResType resType = TextureResType::Local;
    // Nine-slice (centre: the middle third by default) and flips; the size is filled in when drawing.
    FrameDrawOptions look;
    bool customSize = false;
    bool adaptingSize = false;
};

} // namespace platform
