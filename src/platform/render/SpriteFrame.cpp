/*
 * Makes frames that tie a pixel rectangle to a texture, registering the rectangle there as a
 * region and settling the untrimmed size.
 */
#include "platform/render/SpriteFrame.h"

namespace platform {

Ref<SpriteFrame> SpriteFrame::create(Texture* texture, const Rect& rect, bool rotated, Vec2 offset,
                                     Size originalSize) {
    if (!texture) return nullptr;
    Ref<SpriteFrame> f(new SpriteFrame());
    f->texture = texture;
    f->rect = rect;
    f->region = texture->addRegion(rect);
    f->rotated = rotated;
    f->offset = offset;
    // A turned frame is stored h x w, so a stored 162 x 180 rectangle gives an upright size of 180
    // x 162.
    Size trimmed = rotated ? Size(rect.size.height, rect.size.width) : rect.size;
    f->originalSize = (originalSize.width > 0 && originalSize.height > 0) ? originalSize : trimmed;
    return f;
}

Ref<SpriteFrame> SpriteFrame::createWithTexture(Texture* texture) {
    if (!texture) return nullptr;
    auto f = create(texture, Rect(0, 0, float(texture->getPixelsWide()), float(texture->getPixelsHigh())));
    f->setName(texture->getKey());
    return f;
}

} // namespace platform
