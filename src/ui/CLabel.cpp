/*
 * Sets up a label's font, text and centring in one call, and sends both colour setters to the text
 * colour.
 */
#include "ui/CLabel.h"

platform::Ref<CLabel> CLabel::create(const std::string& text, float fontSize, const std::string& fontFile) {
    platform::Ref<CLabel> label(new CLabel());
    // The result can be ignored because init() returns true on every path.
    label->init(text, fontSize, fontFile);
    return label;
}

bool CLabel::init(const std::string& text, float fontSize, const std::string& fontFile) {
    platform::Label::init();
    platform::TTFConfig config;
    config.fontFilePath = fontFile;
    config.fontSize = fontSize;
    config.glyphs = platform::GlyphCollection::Dynamic;
    setTTFConfig(config);
    setString(text);
    setHorizontalAlignment(platform::TextHAlignment::Center);
    setVerticalAlignment(platform::TextVAlignment::Center);
    return true;
}

void CLabel::setColor(platform::Color3B color) {
    // The node stays untinted: tinting it as well would multiply the two colours.
    setTextColor(platform::Color4B(color, 255));
}

// 0xFF8000 unpacks to red 255, green 128, blue 0, then takes the same path as the other overload.
void CLabel::setColor(uint32_t packedColor) { setColor(platform::Color3B::fromPacked(packedColor)); }
