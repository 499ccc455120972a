#pragma once
// The one button of the game: a touchable image (usually a frame of the game's sheet) with a
// tint, an optional pressed look (another tint, a scale, another frame) while the finger is down,
// and helpers that put texts, icons and a shadow on it. Screens and popups bind every button's
// click to their onClick(sender) and tell buttons apart by name.
//
// Pressed look, by touch phase (nothing at all while user interaction is disabled):
//   began             -> pressed tint, pressed scale, pressed frame (each only when set)
//   ended / cancelled -> normal tint (no tint = white), normal frame, normal scale
//   moved             -> nothing
// The click is reported separately by the widget on a completed tap; the handler checks the
// interaction gate itself.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Color.h"
#include "platform/base/Geometry.h"
#include "platform/render/TextCache.h"
#include "platform/ui/ImageView.h"

namespace platform {
class Label;
}

class CButton : public platform::ImageView {
public:
    using TextureResType = platform::Widget::TextureResType;
    using ClickHandler = std::function<void(platform::Node* sender)>;

    // tintColor: packed r * 65536 + g * 256 + b, or platform::kNoTint. Null if init fails.
    static platform::Ref<CButton> create(const std::string& spriteFrameName, uint32_t tintColor,
                                         TextureResType resType = TextureResType::Plist);
    // False only when the widget itself cannot be initialised.
    virtual bool init(const std::string& spriteFrameName, uint32_t tintColor, TextureResType resType);
    using platform::ImageView::init;

    // Called once per completed tap with this button; the button takes the given name.
    void addClickListener(ClickHandler handler, const std::string& name);

    void setOverStateColor(uint32_t color);
    // Pressed scale = the button's scale now x factor; call it after setting the scale.
    void setOverStateScale(float factor);
    void setOverStateSpriteFrame(const std::string& frameName);

    // A text at a fraction of the button's current size (font size 0 = half its height).
    platform::Label* addText(const std::string& text, uint32_t color, float fontSize, const std::string& fontFile,
                             platform::Vec2 normalizedPosition, platform::Vec2 anchor,
                             platform::TextHAlignment alignment);
    // The same with the position in the button's own coordinates.
    platform::Label* addText2(const std::string& text, uint32_t color, float fontSize, const std::string& fontFile,
                              platform::Vec2 position, platform::Vec2 anchor, platform::TextHAlignment alignment);
    // A sprite at a fraction of the button's size, following later size changes.
    platform::Node* addIcon(const std::string& spriteFrameName, uint32_t color, platform::Vec2 normalizedPosition,
                            platform::Vec2 anchor);
    // A tinted plate behind the button, its size at the time of the call.
    platform::Node* addShadow(uint32_t color);

    // The texts and icons added so far, in order (the shadow is not among them).
    virtual std::vector<platform::Ref<platform::Node>> getVtrChildren() const;


protected:
    uint32_t normalColor = platform::kNoTint;
    uint32_t overStateColor = 0;
    bool hasOverStateColor = false;
    bool hasOverStateScale = false;
    bool hasOverStateSpriteFrame = false;
    float overStateScale = 1;
    float normalScale = 1;
    std::string overStateSpriteFrame;
    std::string normalSpriteFrame;
    std::vector<platform::Ref<platform::Node>> vtrChildren;

private:
    void onTouchPhase(platform::TouchPhase phase);
};
