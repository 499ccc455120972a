// Sheet frame lists: frames register by name, rotated frames draw upright, bad entries and
// missing names never crash, and the loader thread hands its texture to the game thread.
#include "RenderFixture.h"

#include "platform/render/Sprite.h"
#include "platform/scene/Layer.h"

using namespace platform;
using tessaly_test::colorNear;

namespace {

// Both tests that draw and the one that loads in the background call writeSheet first; the files
// are then asked for by bare name, without the folder path() put them in.
class SpriteSheetTest : public tessaly_test::RenderFixture {
protected:
    // A 64 x 32 sheet: "up.png" stored upright at (0, 0, 20 x 10), red top row of pixels 0-4,
    // and the same picture stored turned clockwise at (32, 0) as "turned.png" (10 x 20 there).
    void writeSheet() {
        tessaly_test::writePng(path("sheet.png"), 64, 32, [](int x, int y) {
            if (x < 20 && y < 10) return y < 5 ? SDL_Color{255, 0, 0, 255} : SDL_Color{0, 255, 0, 255};
            if (x >= 32 && x < 42 && y < 20) {
                // Undoes the clockwise turn. The picture's top row (v = 0) is stored as the
                // rightmost column: x = 41 gives v = 9 - 9 = 0, and x = 32 gives v = 9, the bottom
                // row. So the red half fills stored columns 37 to 41 and the green half columns 32
                // to 36.
                int u = y, v = 10 - 1 - (x - 32);  // picture coordinates of this stored pixel
                (void)u;
                return v < 5 ? SDL_Color{255, 0, 0, 255} : SDL_Color{0, 255, 0, 255};
            }
            return SDL_Color{0, 0, 0, 0};
        });
        // A rotated entry gives the w and h of the upright picture, 20 x 10, though it covers 10 x
        // 20 texels of the sheet. Each entry after the first two breaks one rule: outside.png, for
        // one, would end at x = 60 + 20 = 80 on a sheet 64 wide. One good entry has a real for y,
        // so both number elements have to be read.
        tessaly_test::writeFile(path("sheet.plist"), R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>texture</key><string>sheet.png</string>
  <key>frames</key>
  <dict>
    <key>up.png</key>
    <dict><key>x</key><integer>0</integer><key>y</key><integer>0</integer>
          <key>w</key><integer>20</integer><key>h</key><integer>10</integer></dict>
    <key>turned.png</key>
    <dict><key>x</key><integer>32</integer><key>y</key><real>0</real>
          <key>w</key><integer>20</integer><key>h</key><integer>10</integer>
          <key>rotated</key><true/></dict>
    <key>broken.png</key>
    <dict><key>x</key><string>zero</string><key>y</key><integer>0</integer>
          <key>w</key><integer>4</integer><key>h</key><integer>4</integer></dict>
    <key>outside.png</key>
    <dict><key>x</key><integer>60</integer><key>y</key><integer>0</integer>
          <key>w</key><integer>20</integer><key>h</key><integer>4</integer></dict>
    <key>nan.png</key>
    <dict><key>x</key><real>nan</real><key>y</key><integer>0</integer>
          <key>w</key><integer>4</integer><key>h</key><integer>4</integer></dict>
    <key>infinite.png</key>
    <dict><key>x</key><integer>0</integer><key>y</key><integer>0</integer>
          <key>w</key><integer>4</integer><key>h</key><integer>4</integer>
          <key>offsetX</key><real>-inf</real></dict>
    <key>huge.png</key>
    <dict><key>x</key><integer>0</integer><key>y</key><integer>0</integer>
          <key>w</key><integer>4</integer><key>h</key><integer>4</integer>
          <key>sourceW</key><real>1e30</real></dict>
    <key>negative.png</key>
    <dict><key>x</key><integer>0</integer><key>y</key><integer>0</integer>
          <key>w</key><integer>4</integer><key>h</key><integer>4</integer>
          <key>sourceH</key><integer>-4</integer></dict>
  </dict>
</dict>
</plist>)");
    }
};

TEST_F(SpriteSheetTest, FramesRegisterAndRotatedFramesDrawUpright) {
    writeSheet();
    ASSERT_TRUE(SpriteFrameCache::getInstance().addSpriteFramesWithFile("sheet.plist"));
    // The names are expected in alphabetical order, not in the order of the list.
    EXPECT_EQ(SpriteFrameCache::getInstance().getSpriteFrameNames(), (std::vector<std::string>{"turned.png", "up.png"}))
        << "the malformed, out-of-range and out-of-bounds frames are skipped";
    // Nearest filtering keeps the magnified texels as plain blocks, so the points read below hold
    // one pure colour each.
    TextureCache::getInstance().getTextureForKey("sheet.png")->setNearestFilter(true);

    auto scene = Scene::create();
    scene->addChild(ColorLayer::create(Color4B(0, 0, 0, 255)).get());
    const char* names[] = {"up.png", "turned.png"};
    for (int i = 0; i < 2; ++i) {
        auto s = Sprite::createWithSpriteFrameName(names[i]);
        // The turned frame has to report its upright size too, not the 10 x 20 it takes up in the
        // sheet.
        EXPECT_EQ(s->getContentSize(), Size(20, 10)) << names[i];
        s->setScale(10);  // 200 x 100 on screen
        s->setPosition(float(200 + 400 * i), 400);
        scene->addChild(s.get());
    }
    show(scene);
    for (int i = 0; i < 2; ++i) {
        float x = float(200 + 400 * i);
        // For the first sprite, centred on (200, 400), this reads (110, 440), one texel in from
        // its top left corner. A turned frame drawn as stored would be only 100 wide, from 550 to
        // 650 for the second sprite, so its point at x = 510 would show the black ground.
        EXPECT_TRUE(colorNear(pixelAt(x - 90, 440), 255, 0, 0)) << names[i] << ": red on top";
        EXPECT_TRUE(colorNear(pixelAt(x + 90, 360), 0, 255, 0)) << names[i] << ": green below";
    }
}

TEST_F(SpriteSheetTest, MissingFrameIsReportedOnceAndDrawsNothing) {
    writeSheet();
    ASSERT_TRUE(SpriteFrameCache::getInstance().addSpriteFramesWithFile("sheet.plist"));
    auto a = Sprite::createWithSpriteFrameName("nope.png");
    // The same missing name is asked for a second time, so that a list with one entry per request
    // would hold it twice and fail below.
    auto b = Sprite::createWithSpriteFrameName("nope.png");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(a->getSpriteFrame(), nullptr);
    // The sprite exists without a frame but remembers the name it was asked for, which the tree
    // dump can then show.
    EXPECT_EQ(a->getSpriteFrameName(), "nope.png");
    EXPECT_EQ(SpriteFrameCache::getInstance().getMissingFrameNames(), std::vector<std::string>{"nope.png"});

    auto scene = Scene::create();
    scene->addChild(a.get());
    show(scene);
    // The sprite is the only child of the scene, with no colour layer behind it, so a single draw
    // call would have to come from it.
    EXPECT_EQ(renderer->getDrawCallCount(), 0);
}

TEST_F(SpriteSheetTest, UnreadableFrameListsFailCleanly) {
    // Three ways to fail: XML cut off in the middle, a well-formed list whose picture does not
    // exist, and a list that is itself absent.
    tessaly_test::writeFile(path("garbage.plist"), "<plist><dict><key>frames</key>");
    tessaly_test::writeFile(path("notexture.plist"),
                            "<plist><dict><key>texture</key><string>gone.png</string><key>frames</key><dict/></dict></plist>");
    EXPECT_FALSE(SpriteFrameCache::getInstance().addSpriteFramesWithFile("garbage.plist"));
    EXPECT_FALSE(SpriteFrameCache::getInstance().addSpriteFramesWithFile("notexture.plist"));
    EXPECT_FALSE(SpriteFrameCache::getInstance().addSpriteFramesWithFile("absent.plist"));
}

TEST_F(SpriteSheetTest, AsyncLoadDecodesOffThreadAndAnswersOnTheGameThread) {
    writeSheet();
    const std::thread::id gameThread = std::this_thread::get_id();
    int calls = 0;
    Texture* got = nullptr;
    bool onGameThread = false;
    // The callbacks hold references to locals of this test, so both must have run before it
    // returns. The counter has no lock and relies on the callbacks running on this thread.
    TextureCache::getInstance().addImageAsync("sheet.png", [&](Texture* t) {
        ++calls;
        got = t;
        onGameThread = std::this_thread::get_id() == gameThread;
    });
    // A load that fails still answers, with a null texture; without that the count would stop at
    // 1.
    TextureCache::getInstance().addImageAsync("missing.png", [&](Texture* t) { EXPECT_EQ(t, nullptr); ++calls; });
    // Waiting for the loader first makes the check for zero calls mean something: the work is
    // over, and the answers are held back until the next frame.
    TextureCache::getInstance().waitUntilIdle();
    EXPECT_EQ(calls, 0) << "nothing is delivered outside a frame";
    // One frame with no time passing is enough to deliver both answers.
    director()->mainLoop(0);
    EXPECT_EQ(calls, 2);
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(onGameThread);
    EXPECT_EQ(got->getPixelsWide(), 64);
    // The sheet then registers against the texture already loaded.
    ASSERT_TRUE(SpriteFrameCache::getInstance().addSpriteFramesWithFile("sheet.plist"));
    // The same pointer shows that the list took the texture from the cache rather than making a
    // second one.
    EXPECT_EQ(SpriteFrameCache::getInstance().getSpriteFrameByName("up.png")->getTexture(), got);
}

} // namespace
