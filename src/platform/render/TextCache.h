#pragma once
// Text rasterised with SDL2_ttf, laid out and cached. A layout is white text on a transparent
// texture; labels colour it through vertex colours, so colour changes never rasterise again.
// Everything here runs on the game thread.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Geometry.h"
#include "platform/render/Texture.h"

namespace platform {

enum class TextHAlignment { Left = 0, Center = 1, Right = 2 };
enum class TextVAlignment { Top = 0, Center = 1, Bottom = 2 };

// What decides the pixels of a piece of text. Lengths are design units.
struct TextStyle {
    std::string fontFile;
    float fontSize = 12;
    float wrapWidth = 0;    // word-wrap lines longer than this; 0 = no wrapping
    float boxWidth = 0;     // lines are aligned inside this width; 0 = the widest line
    float lineSpacing = 0;  // added between lines, may be negative
    float letterSpacing = 0;
    TextHAlignment hAlign = TextHAlignment::Left;
    bool bold = false, italic = false, underline = false, strikethrough = false;
};

// A rasterised text. Sizes and rectangles are texture pixels, y down.
struct TextLayout {
    Ref<Texture> texture;          // null for an empty text or an unusable font
    // What is drawn in its own colours (colour emoji), over texture and of the same size, not
    // coloured by the label's text colour; null when the text has none.
    Ref<Texture> colourTexture;
    float scale = 1;               // texture pixels per design unit
    Size sizeInPixels;
    std::vector<Rect> letterRects; // one per code point of the text (a line break gets an empty one)
    int lineCount = 0;
    bool fontMissing = false;
};

class TextCache {
public:
    static TextCache& getInstance();

    // The layout for a text at a raster scale (pixels per design unit), from the cache when the
    // same text, font, size and wrapping were rasterised before.
    std::shared_ptr<const TextLayout> layout(const std::string& text, const TextStyle& style,
                                             float rasterScale);

    // How many times text was rasterised since start (or resetCounters).
    int getRasterCount() const { return rasterCount; }
    void resetCounters() { rasterCount = hitCount = 0; }
    void clear();

    // Resolves a font name through the asset folders; empty when no such font file exists.
    static std::string resolveFont(const std::string& fontFile);

private:
    TextCache() = default;
    ~TextCache();
    std::shared_ptr<const TextLayout> rasterise(const std::string& text, const TextStyle& style,
                                                float rasterScale);

    static constexpr size_t kCapacity = 512;
    std::list<std::pair<std::string, std::shared_ptr<const TextLayout>>> lru;
    std::unordered_map<std::string, decltype(lru)::iterator> index;
    int rasterCount = 0;
    int hitCount = 0;
};

} // namespace platform
