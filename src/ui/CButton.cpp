/*
 * Wires one touch handler to an image so that it changes look while pressed, and keeps the values
 * needed to change it back. The pressed-look setters only store values; the next Began applies
 * them, and Ended or Cancelled restores the normal ones. Clicks take a separate callback, so they
 * work without a pressed look. Texts and icons become child nodes and are also listed in
 * vtrChildren.
 */
#include "ui/CButton.h"

#include "app/services/GameManager.h"
#include "platform/render/Label.h"
#include "platform/render/Sprite.h"

using namespace platform;

namespace {

// kNoTint is a marker rather than a colour, so it must be caught before unpacking.
Color3B tintFor(uint32_t packed) { return packed == kNoTint ? Color3B::white() : Color3B::fromPacked(packed); }

} // namespace

Ref<CButton> CButton::create(const std::string& spriteFrameName, uint32_t tintColor, TextureResType resType) {
    Ref<CButton> button(new CButton());
    if (!button->init(spriteFrameName, tintColor, resType)) return nullptr;
    return button;
}

bool CButton::init(const std::string& spriteFrameName, uint32_t tintColor, TextureResType resType) {
    const bool ok = ImageView::init();
    if (ok) loadTexture(spriteFrameName, resType);
    // Release returns to the tint and frame stored here; a tint set later with setColor is not
    // recorded.
    normalColor = tintColor;
    normalSpriteFrame = spriteFrameName;
    if (tintColor != kNoTint) setColor(Color3B::fromPacked(tintColor));
    setTouchEnabled(true);
    // The widget holds a single touch callback, so another addTouchEventListener call on a button
    // replaces this one and ends its pressed look.
    addTouchEventListener([this](Widget*, TouchPhase phase) { onTouchPhase(phase); });
    return ok;
}

void CButton::addClickListener(ClickHandler handler, const std::string& name) {
    setName(name);
    // A second call replaces the earlier handler and name. An empty handler is allowed: the tap
    // then does nothing.
    addClickEventListener([handler = std::move(handler)](Widget* sender) {
        if (handler) handler(sender);
    });
}

void CButton::setOverStateColor(uint32_t color) {
    overStateColor = color;
    hasOverStateColor = true;
}

void CButton::setOverStateScale(float factor) {
    hasOverStateScale = true;
    // With a scale of 0.8 and a factor of 1.05 the pressed scale is 0.84. Calling this during a
    // press would record the enlarged scale as the normal one.
    normalScale = getScale();
    overStateScale = normalScale * factor;
}

void CButton::setOverStateSpriteFrame(const std::string& frameName) {
    overStateSpriteFrame = frameName;
    hasOverStateSpriteFrame = true;
}

void CButton::onTouchPhase(TouchPhase phase) {
    if (!GameManager::getInstance()->getUserIntractionEnabled()) return;
    switch (phase) {
    case TouchPhase::Began:
        if (hasOverStateColor) setColor(tintFor(overStateColor));
        if (hasOverStateScale) setScale(overStateScale);
        if (hasOverStateSpriteFrame) loadTexture(overStateSpriteFrame, TextureResType::Plist);
        break;
    case TouchPhase::Ended:
    // A scrolling parent that takes the drag over sends Cancelled instead of Ended, so both must
    // undo the look.
    case TouchPhase::Cancelled:
        if (hasOverStateColor) setColor(tintFor(normalColor));
        if (hasOverStateSpriteFrame) loadTexture(normalSpriteFrame, TextureResType::Plist);
        if (hasOverStateScale) setScale(normalScale);
        break;
    case TouchPhase::Moved:
        break;
    }
}

Label* CButton::addText(const std::string& text, uint32_t color, float fontSize, const std::string& fontFile,
                        Vec2 normalizedPosition, Vec2 anchor, TextHAlignment alignment) {
    const Size size = getContentSize();
    // On a 400 x 100 button a font size of 0 becomes 50, and (0.5, 0.15) becomes the point (200,
    // 15). That point is fixed now, so size the button first.
    if (fontSize == 0) fontSize = size.height / 2;
    const Vec2 position(normalizedPosition.x * size.width, normalizedPosition.y * size.height);
    return addText2(text, color, fontSize, fontFile, position, anchor, alignment);
}

Label* CButton::addText2(const std::string& text, uint32_t color, float fontSize, const std::string& fontFile,
                         Vec2 position, Vec2 anchor, TextHAlignment alignment) {
    Ref<Label> label = Label::createWithTTF(text, fontFile, fontSize, Size(), TextHAlignment::Left, TextVAlignment::Top);
    if (!label) return nullptr;
    label->setTextColor(Color4B(Color3B::fromPacked(color), 255));
    label->setHorizontalAlignment(alignment);
    label->setPosition(position);
    label->setAnchorPoint(anchor);
    addChild(label);
    vtrChildren.push_back(label);
    return label;
}

Node* CButton::addIcon(const std::string& spriteFrameName, uint32_t color, Vec2 normalizedPosition, Vec2 anchor) {
    Ref<Sprite> icon = Sprite::createWithSpriteFrameName(spriteFrameName);
    if (!icon) return nullptr;
    if (color != kNoTint) icon->setColor(Color3B::fromPacked(color));
    icon->setAnchorPoint(anchor);
    icon->setNormalizedPosition(normalizedPosition);
    addChild(icon);
    vtrChildren.push_back(icon);
    return icon;
}

Node* CButton::addShadow(uint32_t color) {
    Ref<Sprite> shadow = Sprite::createWithSpriteFrameName("round_rect_3.png");
    if (!shadow) return nullptr;
    shadow->setCenterRectNormalized(Rect(0.4f, 0.4f, 0.2f, 0.2f));
    shadow->setColor(Color3B::fromPacked(color));
    shadow->setContentSize(getContentSize());
    shadow->setNormalizedPosition(Vec2(0.5f, 0.5f));
    // The negative order draws the plate behind the button's own image.
    addChild(shadow, -1);
    return shadow;
}

std::vector<Ref<Node>> CButton::getVtrChildren() const { return vtrChildren; }
