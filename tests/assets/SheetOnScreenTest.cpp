// The real sheet drawn by the game's renderer at the board's own geometry: won hexagons sit
// inside their drawn sides with a gap, an open hexagon stays clear of its corner dots, and a
// drawn side covers its cell side and no more.
#include "platform/render/RenderFixture.h"

#include <cstdlib>

#include "platform/render/Sprite.h"
#include "platform/scene/Layer.h"

using namespace platform;
using tessaly_test::colorNear;

namespace {

constexpr float kR = 90;               // hexagon radius: centre to corner
constexpr float kHalfPitch = 77.94228f; // centre to side

class SheetOnScreenTest : public tessaly_test::RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        setAssetSearchPaths({TESSALY_ASSETS_DIR});
        director()->setContentScaleFactor(2);
        startFrame(1600, 1000); // 800 x 500 design units, 2 pixels each
        ASSERT_TRUE(SpriteFrameCache::getInstance().addSpriteFramesWithFile("pListFiles/game-assets-1.plist"));
    }

    Sprite* add(Scene* scene, const char* frame, Vec2 at, float scale, Color3B colour, float rotation = 0) {
        auto s = Sprite::createWithSpriteFrameName(frame);
        s->setPosition(at);
        s->setScale(scale);
        s->setColor(colour);
        s->setRotation(rotation);
        scene->addChild(s.get());
        return s.get();
    }

    // Corner k of the hexagon centred at c (30 + 60k degrees, y up).
    static Vec2 corner(Vec2 c, int k) {
        const float a = float((30 + 60 * k) * 3.14159265358979 / 180);
        return Vec2(c.x + kR * std::cos(a), c.y + kR * std::sin(a));
    }
};

const Color3B kBackground(25, 52, 65), kDot(252, 255, 245), kRed(222, 100, 94), kBlue(46, 133, 204),
    kGreen(79, 183, 79);

TEST_F(SheetOnScreenTest, HexagonsDotsAndSidesFitTheBoard) {
    auto scene = Scene::create();
    scene->addChild(ColorLayer::create(Color4B(kBackground.r, kBackground.g, kBackground.b, 255)).get());

    // two won neighbours of one row, sharing the side at x = 400, drawn before either was won
    // (so under both fills, as on the board)
    const Vec2 left(400 - kHalfPitch, 120), right(400 + kHalfPitch, 120);
    add(scene.get(), "connecting_line.png", Vec2(400, 120), 1, kGreen, -270);
    add(scene.get(), "hexa.png", left, 0.9f, kRed);
    add(scene.get(), "hexa.png", right, 0.9f, kBlue);
    // a drawn right side (edge 5, rotation 30 - 60 * 5) of the blue hexagon
    add(scene.get(), "connecting_line.png", Vec2(right.x + kHalfPitch, right.y), 1, kGreen, -270);
    // an open hexagon with its six dots
    const Vec2 open(400, 360);
    add(scene.get(), "hexa.png", open, 0.7f, Color3B(62, 96, 111));
    for (int k = 0; k < 6; ++k) add(scene.get(), "dot.png", corner(open, k), 0.7f, kDot);
    show(scene);

    if (const char* dir = std::getenv("TESSALY_ASSET_SHOTS")) renderer->saveCurrentPixels(std::string(dir) + "/board.png");

    // the shared side keeps its whole width; each fill stops short of it with a clear gap
    for (float dx : {-3.5f, 3.5f})
        EXPECT_TRUE(colorNear(pixelAt(400 + dx, 120), kGreen.r, kGreen.g, kGreen.b, 8)) << "side at " << dx;
    for (float dx : {-8.5f, 8.5f})
        EXPECT_TRUE(colorNear(pixelAt(400 + dx, 120), kBackground.r, kBackground.g, kBackground.b)) << "gap at " << dx;
    EXPECT_TRUE(colorNear(pixelAt(400 - 16, 120), kRed.r, kRed.g, kRed.b, 8));
    EXPECT_TRUE(colorNear(pixelAt(400 + 16, 120), kBlue.r, kBlue.g, kBlue.b, 8));
    // ... and the fills stay inside their cells, clear of the corners
    EXPECT_TRUE(colorNear(pixelAt(left.x - kHalfPitch + 9, 120), kBackground.r, kBackground.g, kBackground.b));
    EXPECT_TRUE(colorNear(pixelAt(left.x, 120 + kR - 8), kBackground.r, kBackground.g, kBackground.b));
    // the drawn side: about 10 thick, from corner to corner
    const float sideX = right.x + kHalfPitch;
    EXPECT_TRUE(colorNear(pixelAt(sideX + 2, 120), kGreen.r, kGreen.g, kGreen.b, 8));
    EXPECT_TRUE(colorNear(pixelAt(sideX + 8, 120), kBackground.r, kBackground.g, kBackground.b));
    EXPECT_TRUE(colorNear(pixelAt(sideX + 2, 120 + 40), kGreen.r, kGreen.g, kGreen.b, 8));
    EXPECT_TRUE(colorNear(pixelAt(sideX, 120 + 50), kBackground.r, kBackground.g, kBackground.b))
        << "the side ends at its corner";
    // the open hexagon at 0.7 leaves a gap before each dot
    for (int k = 0; k < 6; ++k) {
        const Vec2 c = corner(open, k);
        const Vec2 gap(open.x + (c.x - open.x) * 0.84f, open.y + (c.y - open.y) * 0.84f);
        EXPECT_TRUE(colorNear(pixelAt(gap.x, gap.y), kBackground.r, kBackground.g, kBackground.b)) << "corner " << k;
        EXPECT_TRUE(colorNear(pixelAt(c.x, c.y), kDot.r, kDot.g, kDot.b, 8)) << "dot " << k;
    }
}

// An open hexagon is tinted the background colour so that it does not show at all: no rim of
// another colour may appear around it, at any position, in either theme.
TEST_F(SheetOnScreenTest, AnOpenHexagonOnItsBackgroundIsInvisible) {
    for (const Color3B background : {kBackground, Color3B(252, 255, 245)}) {
        auto scene = Scene::create();
        scene->addChild(ColorLayer::create(Color4B(background.r, background.g, background.b, 255)).get());
        for (int i = 0; i < 4; ++i) add(scene.get(), "hexa.png", Vec2(100 + 190.3f * i, 250 + 0.37f * i), 0.7f, background);
        show(scene);
        int visible = 0;
        for (float y = 170; y < 330; y += 0.5f)
            for (float x = 20; x < 780; x += 0.5f)
                visible += !colorNear(pixelAt(x, y), background.r, background.g, background.b, 2);
        EXPECT_EQ(visible, 0) << "background (" << int(background.r) << ", " << int(background.g) << ", "
                              << int(background.b) << ")";
    }
}

} // namespace
