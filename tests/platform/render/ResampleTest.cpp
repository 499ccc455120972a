// Sheet art drawn far below its stored size: each frame filtered down on its own, with no colour
// from its neighbours or from clear texels, and the window's drawing calls reading that copy.
#include "RenderFixture.h"

#include <cmath>

#include "platform/render/Resample.h"
#include "platform/render/Sprite.h"
#include "platform/scene/Layer.h"

using namespace platform;

namespace {

// A 48 x 24 picture: region A (0, 0, 22 x 22) a white square of 14 x 14 at (4, 4) on clear green
// texels (as the sheet bleeds them), a 2-texel gap, region B (24, 0, 22 x 22) opaque red.
std::vector<uint8_t> twoFrames() {
    std::vector<uint8_t> px(48 * 24 * 4, 0);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 48; ++x) {
            uint8_t* p = &px[size_t(y * 48 + x) * 4];
            const bool square = x >= 4 && x < 18 && y >= 4 && y < 18;
            if (x < 22 && y < 22) {
                if (square) p[0] = p[1] = p[2] = p[3] = 255;
                else p[1] = 200;  // clear green
            } else if (x >= 24 && x < 46 && y < 22) {
                p[0] = 255, p[3] = 255;
            }
        }
    return px;
}

TEST(ResampleTest, EachRegionShrinksOnItsOwnKeepingItsCoverage) {
    const std::vector<uint8_t> src = twoFrames();
    const std::vector<Rect> regions{Rect(0, 0, 22, 22), Rect(24, 0, 22, 22)};
    const ResampledRegions out = resampleRegions(src.data(), 48, 24, 48 * 4, regions, 0.25f);
    ASSERT_EQ(out.rects.size(), 2u);
    for (const Rect& r : out.rects) {
        EXPECT_EQ(r.size, Size(6, 6)) << "22 x 0.25 rounds to 6";
        EXPECT_GE(r.getMinX(), kResampleBorder);
        EXPECT_LE(r.getMaxX() + kResampleBorder, out.width);
        EXPECT_LE(r.getMaxY() + kResampleBorder, out.height);
    }
    EXPECT_FALSE(out.rects[0].intersectsRect(out.rects[1]));

    auto texel = [&](int x, int y) { return &out.rgba[size_t(y * out.width + x) * 4]; };
    // Region A with its border: white where visible (no red from B, no green or black from the
    // clear texels), the clear green where clear, and as much white as the stored square holds.
    const Rect& a = out.rects[0];
    double coverage = 0;
    for (int y = int(a.getMinY()) - kResampleBorder; y < int(a.getMaxY()) + kResampleBorder; ++y)
        for (int x = int(a.getMinX()) - kResampleBorder; x < int(a.getMaxX()) + kResampleBorder; ++x) {
            const uint8_t* p = texel(x, y);
            if (p[3] == 0) {
                EXPECT_TRUE(p[0] == 0 && p[1] == 200 && p[2] == 0) << "clear texel at " << x << ", " << y;
                continue;
            }
            EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255) << "visible texel at " << x << ", " << y << ": "
                                                                   << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2]);
            const bool inside = x >= a.getMinX() && x < a.getMaxX() && y >= a.getMinY() && y < a.getMaxY();
            if (inside) coverage += p[3] / 255.0;
        }
    const double stored = 14.0 * 14.0 * (6.0 / 22) * (6.0 / 22);
    EXPECT_NEAR(coverage, stored, 0.05 * stored);
    // Region B stays opaque red to its very border, although its neighbour's texels are clear.
    const Rect& b = out.rects[1];
    for (int y = int(b.getMinY()) - kResampleBorder; y < int(b.getMaxY()) + kResampleBorder; ++y)
        for (int x = int(b.getMinX()) - kResampleBorder; x < int(b.getMaxX()) + kResampleBorder; ++x) {
            const uint8_t* p = texel(x, y);
            EXPECT_TRUE(p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] == 255) << "at " << x << ", " << y;
        }
}

TEST(ResampleTest, DrawingScaleStepsNeverFallBelowTheWindow) {
    const struct {
        float ratio, step;
    } cases[] = {
        {0.28125f, std::exp2(-14.0f / 8)},  // 450 pixels wide, 2 stored pixels per unit
        {0.45f, std::exp2(-9.0f / 8)},      // 720 wide
        {0.5f, 0.5f},                       // 800 wide: exactly half
        {0.675f, std::exp2(-4.0f / 8)},     // 1080 wide
        {1.0f, 1.0f},
        {1.8f, 1.0f},                       // never enlarged
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(drawingScaleStep(c.ratio), c.step) << c.ratio;
}

class SheetScaleTest : public tessaly_test::RenderFixture {};

TEST_F(SheetScaleTest, AWindowDrawsShrunkenFramesFromTheCopyAndRemakesItWithTheSize) {
    // Stripes one texel wide beside an opaque red frame. A window's sampler reads one or four
    // texels per pixel: drawn 3.6 times smaller straight from the stored pixels, the stripes come
    // out as stripes of black and white, and red leaks in at the edge.
    tessaly_test::writePng(path("stripes.png"), 160, 84, [](int x, int y) {
        if (x < 80 && y < 80) return (x % 2) ? SDL_Color{255, 255, 255, 255} : SDL_Color{0, 0, 0, 255};
        if (x >= 82 && y < 80) return SDL_Color{255, 0, 0, 255};
        return SDL_Color{0, 0, 0, 0};
    });
    tessaly_test::writeFile(path("stripes.plist"), R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>frames</key><dict>
  <key>stripes</key><dict><key>x</key><integer>0</integer><key>y</key><integer>0</integer>
    <key>w</key><integer>80</integer><key>h</key><integer>80</integer></dict>
  <key>red</key><dict><key>x</key><integer>82</integer><key>y</key><integer>0</integer>
    <key>w</key><integer>78</integer><key>h</key><integer>80</integer></dict>
</dict></dict></plist>)");
    ASSERT_TRUE(SpriteFrameCache::getInstance().addSpriteFramesWithFile("stripes.plist"));
    Texture* sheet = TextureCache::getInstance().getTextureForKey("stripes.png");
    ASSERT_TRUE(sheet);

    director()->setContentScaleFactor(2);
    director()->setFrameRenderer(nullptr);
    renderer = Renderer::createSoftware(450, 800, Renderer::SoftwareDrawing::SDLRenderer);
    director()->setFrameSize(450, 800);
    director()->setFrameRenderer(renderer.get());
    auto scene = Scene::create();
    scene->addChild(ColorLayer::create(Color4B(0, 0, 255, 255)).get());
    auto stripes = Sprite::createWithSpriteFrameName("stripes");
    stripes->setPosition(400, 700);  // 40 x 40 units, 22.5 pixels across
    scene->addChild(stripes.get());
    show(scene);
    EXPECT_FLOAT_EQ(sheet->getDrawingScale(), std::exp2(-14.0f / 8));

    int lo = 255, hi = 0, red = 0;
    for (float x = 383; x <= 417; x += 1)
        for (float y = 685; y <= 715; y += 5) {
            const SDL_Color c = pixelAt(x, y);
            lo = std::min(lo, int(c.g)), hi = std::max(hi, int(c.g));
            red = std::max(red, int(c.r) - int(c.g));
        }
    EXPECT_GE(lo, 100) << "no black stripes";
    EXPECT_LE(hi, 155) << "no white stripes";
    EXPECT_LE(red, 3) << "nothing of the red frame beside it";

    // Four times the pixels per unit: the stored pixels themselves.
    startFrame(1800, 3200);
    redraw();
    EXPECT_FLOAT_EQ(sheet->getDrawingScale(), 1.0f);
}

} // namespace
