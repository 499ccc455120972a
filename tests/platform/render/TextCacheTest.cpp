// Text from around the world: characters the game's fonts lack are drawn from the fallback
// fonts (not as boxes), right-to-left scripts run right to left, and colour emoji keep their
// colours and the line's height.
#include <SDL.h>

#include "RenderFixture.h"

#include "platform/render/TextCache.h"
#include "platform/render/TextureImpl.h"

using namespace platform;

namespace {

class TextCacheTest : public tessaly_test::RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        TextCache::getInstance().clear();
    }
    std::shared_ptr<const TextLayout> layOut(const std::string& text) {
        TextStyle style;
        style.fontFile = tessaly_test::testFont();
        style.fontSize = 30;
        auto layout = TextCache::getInstance().layout(text, style, 1);
        EXPECT_FALSE(layout->fontMissing);
        return layout;
    }
    // The drawn pixels, as (alpha, colourfulness) sums, and the pixels themselves.
    static std::vector<uint32_t> pixels(const TextLayout& l) {
        std::vector<uint32_t> out;
        if (!l.texture) return out;
        SDL_Surface* s = SDL_ConvertSurfaceFormat(l.texture->impl().surface, SDL_PIXELFORMAT_ARGB8888, 0);
        const auto* p = static_cast<const uint32_t*>(s->pixels);
        out.assign(p, p + s->w * s->h);
        SDL_FreeSurface(s);
        return out;
    }
};

TEST_F(TextCacheTest, ScriptsTheGameFontLacksAreDrawnRightToLeftWhereTheyRunSo) {
    struct Case {
        const char* what;
        std::string text, other;  // the same number of letters, other letters
        bool rightToLeft;
    };
    const Case cases[] = {
        {"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\x90\xD7\x91\xD7\x92\xD7\x93", true},
        {"Arabic", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", "\xD8\xA8\xD8\xAD\xD8\xB1\xD9\x8A", true},
        {"Devanagari", "\xE0\xA4\x95\xE0\xA4\xAE\xE0\xA4\xB2", "\xE0\xA4\xA8\xE0\xA4\xB0\xE0\xA4\xB8", false},
        {"Greek", "\xCE\xB1\xCE\xB2\xCE\xB3", "\xCE\xB4\xCE\xB5\xCE\xB6", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto a = layOut(c.text), b = layOut(c.other);
        ASSERT_TRUE(a->texture && b->texture);
        // Boxes for missing glyphs would look the same for any letters.
        EXPECT_NE(pixels(*a), pixels(*b));
        const auto& r = a->letterRects;
        ASSERT_GE(r.size(), 3u);
        EXPECT_EQ(r.front().origin.x > r.back().origin.x, c.rightToLeft);
        for (const Rect& letter : r) EXPECT_GT(letter.size.width, 0);
    }
}

TEST_F(TextCacheTest, ColourEmojiKeepTheirColoursAtTheHeightOfTheLine) {
    const auto fox = layOut("\xF0\x9F\xA6\x8A"), plain = layOut("Fox");
    ASSERT_TRUE(fox->texture && plain->texture);
    EXPECT_EQ(fox->sizeInPixels.height, plain->sizeInPixels.height);
    EXPECT_LT(fox->sizeInPixels.width, 2 * plain->sizeInPixels.height);
    EXPECT_EQ(plain->colourTexture, nullptr);
    // On their own layer, which the label does not colour with its text colour.
    ASSERT_NE(fox->colourTexture, nullptr);
    TextLayout colours;
    colours.texture = fox->colourTexture;
    int colourful = 0;
    for (uint32_t p : pixels(colours)) {
        const int a = int(p >> 24), r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
        if (a > 128 && (std::abs(r - g) > 40 || std::abs(g - b) > 40)) ++colourful;
    }
    EXPECT_GT(colourful, 50) << "a white shape or a box instead of the colour picture";
}

// A line wider than the largest texture shows only its part inside (centred it is cut on both
// sides, right-aligned on the left), and that part reaches both edges of the texture.
TEST_F(TextCacheTest, ALineWiderThanTheTextureIsDrawnWhereItShows) {
    std::string longName;
    while (longName.size() < 20000) longName += "QuietOtter ";
    longName.pop_back();
    for (const TextHAlignment align : {TextHAlignment::Center, TextHAlignment::Right}) {
        SCOPED_TRACE(int(align));
        TextStyle style;
        style.fontFile = tessaly_test::testFont();
        style.fontSize = 30;
        style.hAlign = align;
        const auto layout = TextCache::getInstance().layout(longName, style, 1);
        ASSERT_TRUE(layout->texture);
        const int w = int(layout->sizeInPixels.width), h = int(layout->sizeInPixels.height);
        ASSERT_EQ(w, 16384);
        const auto p = pixels(*layout);
        int first = w, last = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (p[size_t(y * w + x)] >> 24) first = std::min(first, x), last = std::max(last, x);
        EXPECT_LE(first, 2);
        EXPECT_GE(last, w - 2);
    }
}

}  // namespace
