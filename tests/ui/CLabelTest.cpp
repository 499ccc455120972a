// The label: centred both ways around its position and coloured through its text colour, so that
// tinting it (directly or with a tint action) changes the text and never the node.
#include "ui/CLabel.h"

#include <gtest/gtest.h>

#include "app/ScreenTestSupport.h"
#include "platform/actions/Actions.h"
#include "platform/scene/Scene.h"

using namespace platform;

namespace {

class CLabelTest : public testing_support::ScreenTest {};

// Covers three ways to colour the label: a packed integer, a Color3B and a running tint action.
// Each has to reach the text colour while the node's own colour stays white.
TEST_F(CLabelTest, ColourGoesToTheTextAndLeavesTheNodeWhite) {
    Ref<CLabel> label = CLabel::create("Quick Play", 40, "fonts/Dosis-Bold.ttf");
    ASSERT_TRUE(label);
    // Packs red, green and blue as 0xRRGGBB, here 0x3E606F.
    label->setColor(62u * 65536 + 96 * 256 + 111);
    EXPECT_EQ(label->getTextColor(), Color4B(62, 96, 111, 255));
    EXPECT_EQ(label->getColor(), Color3B::white());
    label->setColor(Color3B(252, 255, 245));
    EXPECT_EQ(label->getTextColor(), Color4B(252, 255, 245, 255));

    Ref<Scene> scene = Scene::create();
    scene->addChild(label);
    show(scene);
    label->runAction(TintTo::create(0.2f, Color3B(244, 113, 94)));
    // Runs past the 0.2 second tint, so the final colour is checked and not a blend on the way.
    advance(0.25f);
    EXPECT_EQ(label->getTextColor(), Color4B(244, 113, 94, 255)) << "a tint action recolours the text";
    EXPECT_EQ(label->getColor(), Color3B::white());
}

// The narrow line is paired with a much wider one so that centring shows: aligned left, the A
// would sit near x = 0 instead of half the width.
TEST_F(CLabelTest, SeveralLinesAreCentredLineByLineAroundThePosition) {
    Ref<CLabel> label = CLabel::create("A\nWWWWWW", 40, "fonts/Dosis-Bold.ttf");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->getHorizontalAlignment(), TextHAlignment::Center);
    EXPECT_EQ(label->getVerticalAlignment(), TextVAlignment::Center);
    EXPECT_EQ(label->getTTFConfig().fontFilePath, "fonts/Dosis-Bold.ttf");
    EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, 40);
    label->setPosition(400, 640);
    const Size size = label->getContentSize();
    // Without a loaded font the text has no width, and the position checks below would mean
    // nothing.
    ASSERT_GT(size.width, 0) << "the game's fonts are not in the assets";

    EXPECT_EQ(label->getLineCount(), 2);
    EXPECT_NEAR(label->getLetterPosition(0).x, size.width / 2, 3) << "the short line sits in the middle";
    // The line break counts as a letter, so index 0 is the A, 1 is the break and 2 is the first W.
    EXPECT_GT(label->getLetterPosition(0).y, label->getLetterPosition(2).y) << "the first line above the second";
    const Rect box = label->getBoundingBox();
    // The box is in the parent's coordinates, so its middle matching the position shows that the
    // label is anchored at its centre.
    EXPECT_NEAR(box.getMidX(), 400, 1e-3);
    EXPECT_NEAR(box.getMidY(), 640, 1e-3);
}

} // namespace
