#pragma once
// One named picture inside a sheet texture (or a whole image file): the pixel rectangle it
// occupies, whether the packer stored it turned, and how it sat inside its untrimmed original.
#include <string>

#include "platform/base/Geometry.h"
#include "platform/base/Ref.h"
#include "platform/render/Texture.h"

namespace platform {

class SpriteFrame : public RefCounted {
public:
    // rect: pixels in the texture, y down, as stored (a rotated frame occupies h x w there).
    // offset: centre of the trimmed picture minus centre of the original, in pixels, y up.
    // originalSize: the untrimmed picture in pixels.
    static Ref<SpriteFrame> create(Texture* texture, const Rect& rect, bool rotated = false,
                                   Vec2 offset = {}, Size originalSize = {});
    static Ref<SpriteFrame> createWithTexture(Texture* texture);

    Texture* getTexture() const { return texture.get(); }
    const Rect& getRectInPixels() const { return rect; }
    bool isRotated() const { return rotated; }
    Vec2 getOffsetInPixels() const { return offset; }
    Size getOriginalSizeInPixels() const { return originalSize; }
    // The frame's rectangle among the texture's regions (see Texture::addRegion).
    int getRegion() const { return region; }
    const std::string& getName() const { return name; }
    void setName(std::string n) { name = std::move(n); }

private:
    SpriteFrame() = default;
    Ref<Texture> texture;
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size originalSize;
    int region = -1;
    std::string name;
};

} // namespace platform
