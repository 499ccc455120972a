/*
 * Turns a string and its font settings into a picture from TextCache and draws it as a textured
 * quad, with a second quad when the layout has a picture in its own colours. Setters that affect
 * the layout store their value and call relayout(), which fetches the picture and recomputes the
 * content size. draw() compares the picture's raster scale with the renderer's and lays out again
 * when they differ, so the content size can also be set while a frame is drawn.
 */
#include "platform/render/Label.h"

#include <cmath>

#include "platform/render/Renderer.h"
#include "platform/scene/Director.h"

namespace platform {

namespace {

// Raster scales are rounded to 1/64 so float noise in the frame size does not defeat the cache.
float quantise(float scale) { return std::max(1.0f / 64, std::round(scale * 64) / 64); }

// Before a renderer exists the Director's design scale stands in; if it differs from the real
// scale, draw() lays the text out again.
float currentRasterScale() {
    if (Renderer* r = Renderer::getCurrent()) return quantise(r->getPixelsPerUnit());
    return quantise(Director::getInstance()->getDesignScale());
}

} // namespace

Ref<Label> Label::create() { return makeRef<Label>(); }

// Fields are set directly instead of through the setters, so the text is laid out once, at the
// end.
Ref<Label> Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                Size dimensions, TextHAlignment h, TextVAlignment v) {
    Ref<Label> l = create();
    if (!l) return nullptr;
    TTFConfig c;
    c.fontFilePath = fontFile;
    c.fontSize = fontSize;
    l->config = c;
    l->dimensions = dimensions;
    l->hAlign = h;
    l->vAlign = v;
    l->text = text;
    l->relayout();
    return l;
}

Ref<Label> Label::createWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment h,
                                float maxLineWidth) {
    Ref<Label> l = create();
    if (!l) return nullptr;
    l->config = config;
    l->hAlign = h;
    l->maxLineWidth = maxLineWidth;
    l->text = text;
    l->relayout();
    return l;
}

bool Label::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

void Label::setTTFConfig(const TTFConfig& c) {
    config = c;
    relayout();
}

void Label::setString(const std::string& s) {
    // Equal text is skipped only once a layout exists: a label fresh from create() has none, so
    // even setString("") must go on to relayout().
    if (s == text && layout) return;
    text = s;
    relayout();
}

int Label::getStringLength() const {
    if (layout) return int(layout->letterRects.size());  // counts malformed bytes as the renderer does
    int n = 0;
    // Without a layout, count the bytes that are not UTF-8 continuation bytes (10xxxxxx): C3 A9 is
    // one code point.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

void Label::setHorizontalAlignment(TextHAlignment h) {
    if (h == hAlign) return;
    hAlign = h;
    relayout();
}

void Label::setVerticalAlignment(TextVAlignment v) {
    if (v == vAlign) return;
    vAlign = v;
    relayout();
}

void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
    hAlign = h;
    vAlign = v;
    relayout();
}

void Label::setMaxLineWidth(float w) {
    maxLineWidth = w;
    relayout();
}

void Label::setLineSpacing(float s) {
    lineSpacing = s;
    relayout();
}

void Label::setAdditionalKerning(float s) {
    letterSpacing = s;
    relayout();
}

TextStyle Label::style() const {
    TextStyle st;
    st.fontFile = config.fontFilePath;
    st.fontSize = config.fontSize;
    // A box width wins over maxLineWidth. With width 0 and maxLineWidth 200 the text wraps at 200
    // while boxWidth stays 0.
    st.wrapWidth = dimensions.width > 0 ? dimensions.width : maxLineWidth;
    st.boxWidth = dimensions.width;
    st.lineSpacing = lineSpacing;
    st.letterSpacing = letterSpacing;
    st.hAlign = hAlign;
    st.bold = config.bold;
    st.italic = config.italics;
    st.underline = config.underline;
    st.strikethrough = config.strikethrough;
    return st;
}

void Label::relayout() {
    markFrameChanged();
    relayout(currentRasterScale());
}

void Label::relayout(float scale) {
    layout = TextCache::getInstance().layout(text, style(), scale);
    const float s = layout->scale;
    textSize = Size(layout->sizeInPixels.width / s, layout->sizeInPixels.height / s);
    // An empty string takes no width but keeps the height the layout reports.
    if (text.empty()) textSize = Size(0, textSize.height);
    Size box(dimensions.width > 0 ? dimensions.width : textSize.width,
             dimensions.height > 0 ? dimensions.height : textSize.height);
    // With y up, 30 units of text in a 100-unit box start at 70 for Top, 35 for Center and 0
    // otherwise. Text taller than a Top box gets a negative y and overflows downwards.
    float y = 0;
    if (vAlign == TextVAlignment::Top) y = box.height - textSize.height;
    else if (vAlign == TextVAlignment::Center) y = (box.height - textSize.height) / 2;
    textOrigin = Vec2(0, y);
    setContentSize(box);
}

// Letter rectangles are in picture pixels with y down, so the centre is divided by the raster
// scale and its y subtracted from the picture's top edge.
Vec2 Label::getLetterPosition(int index) const {
    if (!layout || index < 0 || size_t(index) >= layout->letterRects.size()) return Vec2();
    const Rect& r = layout->letterRects[size_t(index)];
    const float s = layout->scale;
    return Vec2(textOrigin.x + (r.origin.x + r.size.width / 2) / s,
                textOrigin.y + textSize.height - (r.origin.y + r.size.height / 2) / s);
}

int Label::getLineCount() const { return layout ? layout->lineCount : 0; }

void Label::draw(Renderer& renderer, const DrawCommand& cmd) {
    const float want = quantise(renderer.getPixelsPerUnit());
    // The tolerance is far below the 1/64 step between quantised scales, so a real change of scale
    // is caught and float noise is not.
    if (!layout || std::fabs(layout->scale - want) > 1e-3f) relayout(want);
    if (!layout->texture || cmd.opacity == 0 || textColor.a == 0) return;

    const Color3B tint = cmd.color;
    const Color4B color(uint8_t(textColor.r * tint.r / 255), uint8_t(textColor.g * tint.g / 255),
                        uint8_t(textColor.b * tint.b / 255), uint8_t(textColor.a * cmd.opacity / 255));
    Vec2 bl = textOrigin, tr = textOrigin + Vec2(textSize.width, textSize.height);
    Vec2 p[4] = {cmd.world.apply(Vec2(bl.x, tr.y)), cmd.world.apply(tr), cmd.world.apply(Vec2(tr.x, bl.y)),
                 cmd.world.apply(bl)};
    const AffineTransform& w = cmd.world;
    if (w.b == 0 && w.c == 0 && std::fabs(w.a - 1) < 1e-4f && std::fabs(w.d - 1) < 1e-4f) {
        // Unscaled, unrotated text lands on whole pixels so linear filtering keeps it sharp.
        const float ppu = renderer.getPixelsPerUnit();
        // The shift is worked out from the top-left corner and applied to all four, so the quad
        // keeps its size. At 2 pixels per unit, x = 10.3 is pixel 20.6, rounds to 21 and moves to
        // 10.5.
        const float dx = std::round(p[0].x * ppu) / ppu - p[0].x;
        const float dy = std::round(p[0].y * ppu) / ppu - p[0].y;
        for (auto& q : p) q += Vec2(dx, dy);
    }
    Vertex v[4] = {{p[0], {0, 0}, color}, {p[1], {1, 0}, color}, {p[2], {1, 1}, color}, {p[3], {0, 1}, color}};
    renderer.drawQuad(layout->texture.get(), v);
    if (layout->colourTexture) {
        // Pictures in their own colours fade with the label but take neither text colour nor tint.
        for (auto& q : v) q.color = Color4B(255, 255, 255, color.a);
        renderer.drawQuad(layout->colourTexture.get(), v);
    }
}

} // namespace platform
