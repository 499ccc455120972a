#pragma once
// A text node drawn with a TrueType/OpenType font. The text is rasterised at its on-screen
// pixel size (the frame's pixels per design unit) and cached: changing colour, opacity or
// position never rasterises again, and a label whose string, font, size and wrapping stay the
// same is rasterised once. The text colour is separate from the node's tint; both multiply.
#include <memory>
#include <string>

#include "platform/render/TextCache.h"
#include "platform/scene/Node.h"

namespace platform {

enum class GlyphCollection { Dynamic, Ascii, Custom };

struct TTFConfig {
    std::string fontFilePath;
    float fontSize = 12;
    GlyphCollection glyphs = GlyphCollection::Dynamic;  // glyphs are always made on demand here
    const char* customGlyphs = nullptr;
    bool distanceFieldEnabled = false;                  // not used: text is rasterised to size
    int outlineSize = 0;                                // not drawn
    bool italics = false, bold = false, underline = false, strikethrough = false;
};

class Label : public Node {
public:
    // dimensions (0, 0) = as large as the text; a width wraps the text to it.
    static Ref<Label> createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                    Size dimensions = Size(),
                                    TextHAlignment hAlign = TextHAlignment::Left,
                                    TextVAlignment vAlign = TextVAlignment::Top);
    static Ref<Label> createWithTTF(const TTFConfig& config, const std::string& text,
                                    TextHAlignment hAlign = TextHAlignment::Left, float maxLineWidth = 0);
    static Ref<Label> create();

    bool init() override;

    void setTTFConfig(const TTFConfig& config);
    const TTFConfig& getTTFConfig() const { return config; }
    void setString(const std::string& text);
    const std::string& getString() const { return text; }
    // Number of code points in the string.
    int getStringLength() const;

    void setHorizontalAlignment(TextHAlignment h);
    void setVerticalAlignment(TextVAlignment v);
    void setAlignment(TextHAlignment h) { setHorizontalAlignment(h); }
    void setAlignment(TextHAlignment h, TextVAlignment v);
    TextHAlignment getHorizontalAlignment() const { return hAlign; }
    TextVAlignment getVerticalAlignment() const { return vAlign; }

    void setMaxLineWidth(float width);
    void setLineSpacing(float spacing);
    // Extra space between letters, design units.
    void setAdditionalKerning(float spacing);

    void setTextColor(Color4B color) { textColor = color; }
    Color4B getTextColor() const { return textColor; }

    // Centre of the letter at code point index i, in the label's own space; (0, 0) when out of range.
    Vec2 getLetterPosition(int index) const;
    int getLineCount() const;

    void draw(Renderer& renderer, const DrawCommand& cmd) override;

private:
    void relayout(float rasterScale);
    void relayout();
    TextStyle style() const;

    TTFConfig config;
    std::string text;
    TextHAlignment hAlign = TextHAlignment::Left;
    TextVAlignment vAlign = TextVAlignment::Top;
    float maxLineWidth = 0;
    Size dimensions;
    float lineSpacing = 0;
    float letterSpacing = 0;
    Color4B textColor{255, 255, 255, 255};
    std::shared_ptr<const TextLayout> layout;
    Vec2 textOrigin;  // bottom-left of the text picture in the label's space
    Size textSize;    // the text picture in design units
};

} // namespace platform
