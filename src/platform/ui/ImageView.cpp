/*
 * Chooses a sprite frame for an image name, sizes the widget from it and draws it. A frame comes
 * from the sheet cache or wraps a texture loaded from a file. customSize records whether the
 * caller has fixed the size; while it is false, loading an image resizes the view.
 */
#include "platform/ui/ImageView.h"

#include "platform/render/SpriteFrameCache.h"
#include "platform/render/TextureCache.h"

namespace platform {

Ref<ImageView> ImageView::create() { return makeRef<ImageView>(); }

Ref<ImageView> ImageView::create(const std::string& image, TextureResType type) {
    Ref<ImageView> v(new ImageView());
    if (!v->init(image, type)) return nullptr;
    return v;
}

bool ImageView::init() { return Widget::init(); }

bool ImageView::init(const std::string& image, TextureResType type) {
    if (!init()) return false;
    loadTexture(image, type);
    return true;
}

void ImageView::loadTexture(const std::string& image, TextureResType type) {
    imageName = image;
    resType = type;
    if (image.empty()) {
        frame.reset();
    } else if (type == TextureResType::Plist) {
        frame = SpriteFrameCache::getInstance().getSpriteFrameByName(image);
    } else {
        Texture* t = TextureCache::getInstance().addImage(image);
        // Without a texture the frame stays null; the size is then left alone and draw does
        // nothing.
        frame = t ? SpriteFrame::createWithTexture(t) : nullptr;
    }
    if (frame && !customSize) {
        // Marks the size as taken from the image, so that setContentSize, if reached meanwhile,
        // does not record it as the caller's choice.
        adaptingSize = true;
        Widget::setContentSize(frameSizeInUnits(*frame));
        adaptingSize = false;
    }
}

Size ImageView::getImageSize() const { return frame ? frameSizeInUnits(*frame) : Size(); }

void ImageView::ignoreContentAdaptWithSize(bool ignore) {
    customSize = !ignore;
    if (ignore && frame) {
        adaptingSize = true;
        Widget::setContentSize(frameSizeInUnits(*frame));
        adaptingSize = false;
    }
}

void ImageView::setContentSize(Size size) {
    if (!adaptingSize) customSize = true;
    Widget::setContentSize(size);
}

void ImageView::draw(Renderer& renderer, const DrawCommand& cmd) {
    if (!frame) return;
    look.contentSize = getContentSize();
    drawFrame(renderer, cmd, *frame, look);
}

} // namespace platform
