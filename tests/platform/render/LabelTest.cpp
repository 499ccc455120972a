// Text labels: layout (alignment, wrapping, spacing, letter positions) and the raster cache.
#include "RenderFixture.h"

#include "platform/render/Label.h"
#include "platform/scene/Layer.h"

using namespace platform;

namespace {

// The text cache is one instance shared by all labels, so it is emptied and its counter reset
// before each test. That lets a test expect exact raster counts whatever ran before it.
class LabelTest : public tessaly_test::RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        font = tessaly_test::testFont();
        ASSERT_FALSE(font.empty()) << "no font installed (scripts/setup installs them)";
        TextCache::getInstance().clear();
        TextCache::getInstance().resetCounters();
    }
    int rasters() const { return TextCache::getInstance().getRasterCount(); }
    std::string font;
};

TEST_F(LabelTest, SameTextIsRasterisedOnceAcrossFramesColoursAndLabels) {
    auto scene = Scene::create();
    auto label = Label::createWithTTF("Score 12", font, 40);
    scene->addChild(label.get());
    show(scene);
    const int afterFirst = rasters();
    // The count starts at 0 after the reset, so the single label accounts for the one raster.
    EXPECT_EQ(afterFirst, 1);

    label->setTextColor(Color4B(62, 96, 111, 255));
    label->setColor(Color3B(200, 10, 10));
    label->setOpacity(100);
    label->setPosition(300, 300);
    label->setScale(1.5f);
    redraw();
    redraw();
    // Same string, font file and size as the first label, so it must find the raster already made.
    auto twin = Label::createWithTTF("Score 12", font, 40);
    scene->addChild(twin.get());
    redraw();
    EXPECT_EQ(rasters(), afterFirst) << "colour, opacity, transform and a twin label reuse the raster";

    label->setString("Score 13");
    redraw();
    EXPECT_EQ(rasters(), afterFirst + 1);
    label->setString("Score 12");
    redraw();
    EXPECT_EQ(rasters(), afterFirst + 1) << "the earlier string is still cached";

    // No redraw comes between, so the raster must be counted as soon as the width is set. The
    // total is then 3: "Score 12", "Score 13" and the wrapped "Score 12".
    label->setMaxLineWidth(30);
    EXPECT_EQ(rasters(), afterFirst + 2) << "a new wrap width lays out again";
}

TEST_F(LabelTest, MultiLineTextIsCentredLineByLine) {
    auto label = Label::createWithTTF("Hi\nA much longer line", font, 40);
    label->setAlignment(TextHAlignment::Center, TextVAlignment::Center);
    ASSERT_EQ(label->getLineCount(), 2);
    const Size size = label->getContentSize();
    // Letter indices count the newline: 0 is "H", 1 is "i", 2 is the line break and 3 is the "A"
    // that starts the second line.
    Vec2 first = label->getLetterPosition(0), second = label->getLetterPosition(1);
    float shortLineCentre = (first.x + second.x) / 2;
    EXPECT_NEAR(shortLineCentre, size.width / 2, 4) << "the short line sits in the middle";
    // Positions have y growing upwards, so the higher line has the larger value.
    EXPECT_GT(first.y, label->getLetterPosition(3).y) << "the first line is above the second";
    EXPECT_LT(label->getLetterPosition(3).x, 15) << "the long line starts at the left edge";

    label->setHorizontalAlignment(TextHAlignment::Left);
    EXPECT_LT(label->getLetterPosition(0).x, 15);
    label->setHorizontalAlignment(TextHAlignment::Right);
    EXPECT_GT(label->getLetterPosition(1).x, size.width - 15);
}

TEST_F(LabelTest, WrappingSpacingAndBoxes) {
    const std::string text = "one two three four five six";
    auto label = Label::createWithTTF(text, font, 30);
    const Size single = label->getContentSize();
    EXPECT_EQ(label->getLineCount(), 1);

    // The text is 2.5 times as wide as a line may be, so it needs at least three lines. With a
    // single width of 400, for example, the limit would be 160.
    label->setMaxLineWidth(single.width / 2.5f);
    EXPECT_GE(label->getLineCount(), 3);
    EXPECT_LE(label->getContentSize().width, single.width / 2.5f + 1);
    const float wrappedHeight = label->getContentSize().height;

    label->setLineSpacing(-10);
    EXPECT_LT(label->getContentSize().height, wrappedHeight) << "negative spacing pulls lines together";
    label->setLineSpacing(0);

    auto spaced = Label::createWithTTF("ABCD", font, 30);
    const float plain = spaced->getLetterPosition(3).x - spaced->getLetterPosition(0).x;
    spaced->setAdditionalKerning(5);
    // From the first letter to the fourth there are three gaps, and 3 * 5 = 15 extra units.
    EXPECT_NEAR(spaced->getLetterPosition(3).x - spaced->getLetterPosition(0).x, plain + 15, 1.5);

    auto boxed = Label::createWithTTF("tiny", font, 30, Size(300, 200), TextHAlignment::Right, TextVAlignment::Bottom);
    // With a fixed box the content size is the box itself and not the size of the text.
    EXPECT_EQ(boxed->getContentSize(), Size(300, 200));
    EXPECT_GT(boxed->getLetterPosition(3).x, 270);
    EXPECT_LT(boxed->getLetterPosition(3).y, 40);
}

TEST_F(LabelTest, TextColourAndTintMultiplyAndOddInputIsSafe) {
    auto scene = Scene::create();
    // A black background makes the red channel stay 0 where no glyph is drawn, which the pixel
    // check below relies on.
    scene->addChild(ColorLayer::create(Color4B(0, 0, 0, 255)).get());
    auto label = Label::createWithTTF("\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88", font, 120);  // full blocks
    label->setTextColor(Color4B(200, 100, 255, 255));
    // Each channel is multiplied and divided by 255: 200 * 255 / 255 = 200, 100 * 255 / 255 = 100
    // and 255 * 128 / 255 = 128.
    label->setColor(Color3B(255, 255, 128));
    label->setPosition(400, 400);
    scene->addChild(label.get());
    show(scene);
    // The font may lack the block glyph; only test pixels when something was drawn there.
    SDL_Color c = pixelAt(400, 400);
    if (c.r > 0) {
        EXPECT_TRUE(tessaly_test::colorNear(c, 200, 100, 128, 4));
    }

    label->setString(std::string("bad \xff\xfe utf8 \x80\xc3"));
    // "bad " gives 4, the two bad bytes 2, " utf8 " 6 and the last two bytes 2, which makes 14.
    // The final byte opens a sequence that never continues, so it counts as malformed too.
    EXPECT_EQ(label->getStringLength(), 14) << "each malformed byte is one replacement letter";
    label->setString("");
    EXPECT_EQ(label->getContentSize().width, 0);
    redraw();
    // A font file that does not exist must still give a label, and drawing it must not bring the
    // frame down.
    auto noFont = Label::createWithTTF("x", "fonts/none.ttf", 20);
    ASSERT_TRUE(noFont);
    scene->addChild(noFont.get());
    redraw();
}

} // namespace
