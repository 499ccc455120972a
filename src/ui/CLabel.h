#pragma once
// The text widget of every screen and popup: a TrueType label created in one call, centred both
// ways, and coloured through its text colour (so tint actions recolour the text, not the node).
#include <cstdint>
#include <string>

#include "platform/render/Label.h"

class CLabel : public platform::Label {
public:
    // Always returns a label (an unknown font still gives a node that draws nothing).
    static platform::Ref<CLabel> create(const std::string& text, float fontSize, const std::string& fontFile);
    virtual bool init(const std::string& text, float fontSize, const std::string& fontFile);

    // Sets the text colour, fully opaque; the node's own tint stays white.
    void setColor(platform::Color3B color) override;
    // The same with a colour packed as red * 65536 + green * 256 + blue.
    void setColor(uint32_t packedColor);

    using platform::Label::init;
};
