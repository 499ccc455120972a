/*
 * Turns a name, an image file, a texture or a ready frame into the one frame a sprite draws. The
 * factories run an init method, which sets up the node before handing over to a setter; the
 * setters replace the frame, take over its size and mark the change. Drawing then reads that frame
 * together with the look options.
 */
#include "platform/render/Sprite.h"

#include "platform/render/SpriteFrameCache.h"
#include "platform/render/TextureCache.h"

namespace platform {

Ref<Sprite> Sprite::create() { return makeRef<Sprite>(); }

Ref<Sprite> Sprite::create(const std::string& imageFile) {
    Ref<Sprite> s(new Sprite());
    if (!s->initWithFile(imageFile)) return nullptr;
    return s;
}

Ref<Sprite> Sprite::createWithSpriteFrameName(const std::string& name) {
    Ref<Sprite> s(new Sprite());
    if (!s->initWithSpriteFrameName(name)) return nullptr;
    return s;
}

Ref<Sprite> Sprite::createWithTexture(Texture* texture) {
    Ref<Sprite> s(new Sprite());
    // The temporary frame lives until this full expression ends, by which time the sprite's own
    // reference has been set.
    if (!s->initWithSpriteFrame(SpriteFrame::createWithTexture(texture).get())) return nullptr;
    return s;
}

bool Sprite::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool Sprite::initWithFile(const std::string& imageFile) {
    if (!init()) return false;
    setTexture(imageFile);
    return true;
}

bool Sprite::initWithSpriteFrameName(const std::string& name) {
    if (!init()) return false;
    setSpriteFrame(name);
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* f) {
    if (!init()) return false;
    setSpriteFrame(f);
    return true;
}

void Sprite::setSpriteFrame(const std::string& name) {
    // Kept even if the lookup finds nothing; the content size then stays as it was.
    frameName = name;
    frame = SpriteFrameCache::getInstance().getSpriteFrameByName(name);
    if (frame) setContentSize(frameSizeInUnits(*frame));
    markFrameChanged();
}

void Sprite::setSpriteFrame(SpriteFrame* f) {
    frame = f;
    frameName = f ? f->getName() : std::string();
    if (frame) setContentSize(frameSizeInUnits(*frame));
    markFrameChanged();
}

void Sprite::setTexture(const std::string& imageFile) {
    frameName.clear();
    Texture* t = TextureCache::getInstance().addImage(imageFile);
    frame = t ? SpriteFrame::createWithTexture(t) : nullptr;
    if (frame) setContentSize(frameSizeInUnits(*frame));
    markFrameChanged();
}

void Sprite::setCenterRectNormalized(const Rect& rect) {
    look.centerRect = rect;
    // Slicing is off only when the rectangle covers the whole picture: (0, 0, 1, 1) gives false,
    // (0.25, 0.25, 0.5, 0.5) gives true.
    look.nineSlice = !(rect.origin.x <= 0 && rect.origin.y <= 0 && rect.size.width >= 1 && rect.size.height >= 1);
    markFrameChanged();
}

void Sprite::draw(Renderer& renderer, const DrawCommand& cmd) {
    if (!frame) return;
    // Copied at each draw, since the node may have been resized after its frame was set.
    look.contentSize = getContentSize();
    drawFrame(renderer, cmd, *frame, look);
}

} // namespace platform
