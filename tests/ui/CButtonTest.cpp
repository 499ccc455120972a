// The button's pressed look through real touches, its click, the interaction gate, and the texts,
// icons and shadow put on it.
#include "ui/CButton.h"

#include <gtest/gtest.h>

#include <string>

#include "app/ScreenTestSupport.h"
#include "platform/render/Label.h"
#include "platform/render/Sprite.h"
#include "platform/scene/Scene.h"

using namespace platform;

namespace {

constexpr uint32_t kTeal = 0x3E606F;     // (62, 96, 111)
constexpr uint32_t kSalmon = 0xF4715E;   // (244, 113, 94)
// The button is placed at kCentre and is 420 by 115, so a touch at kFarAway lands well outside it
// at each scale used in these tests.
const Vec2 kCentre(400, 640);
const Vec2 kFarAway(40, 40);

// Each test presses a button with simulated touches sent through events() and then reads the
// button's colour, scale and frame. Clicks arrive in the shared vector as sender names, so a test
// can check both that a click came and which name it carried.
class CButtonTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        scene = Scene::create();
        show(scene);
    }
    // The fixture's members are destroyed after TearDown has returned. Clearing the reference here
    // lets go of the scene before the base fixture shuts down.
    void TearDown() override {
        scene = nullptr;
        ScreenTest::TearDown();
    }
    // Returns a plain pointer. The local Ref ends with the function and the scene keeps the button
    // as its child, so the pointer is good until the button is removed from its parent.
    CButton* addButton(uint32_t tint) {
        Ref<CButton> b = CButton::create("round_rect_2.png", tint, CButton::TextureResType::Plist);
        // ASSERT macros compile only in functions that return void, hence the EXPECT form here.
        EXPECT_TRUE(b);
        b->setScale9Enabled(true);
        b->setContentSize(Size(420, 115));
        b->setPosition(kCentre);
        b->addClickListener([this](Node* sender) { clicks.push_back(sender->getName()); }, "quick_play");
        scene->addChild(b);
        return b;
    }
    // Sends just the start of a touch. The caller decides how it ends, which is what the pressed
    // look depends on.
    void press() { events()->dispatchTouch(TouchPhase::Began, kCentre); }

    Ref<Scene> scene;
    std::vector<std::string> clicks;
};

// The three properties a pressed look can change, compared together so that a change in one which
// should have stayed put also fails.
struct Look {
    Color3B color;
    float scale;
    std::string frame;
};

// EXPECT checks let one call report all three mismatches, and the text in when tells apart the
// calls made within one round.
void expectLook(CButton* b, const Look& look, const char* when) {
    EXPECT_EQ(b->getColor(), look.color) << when;
    EXPECT_FLOAT_EQ(b->getScale(), look.scale) << when;
    EXPECT_EQ(b->getTextureFile(), look.frame) << when;
}

// Runs six set-ups with three endings each, 18 rounds in all, with a new button for each round.
TEST_F(CButtonTest, PressedLookWhileDownAndRestoredHoweverTheTouchEnds) {
    struct Case {
        const char* name;
        uint32_t tint;
        bool overColor, overScale, overFrame;
        Look pressed, released;
    };
    // Written in decimal apart from the hex constants, so the comparison also checks how a packed
    // colour is split: 0x3E606F gives 0x3E = 62, 0x60 = 96 and 0x6F = 111.
    const Color3B teal(62, 96, 111), salmon(244, 113, 94), white = Color3B::white();
    // Buttons are scaled to 0.9 before their pressed scale of 1.05 is set.
    const Case cases[] = {
        {"no pressed look", kTeal, false, false, false, {teal, 0.9f, "round_rect_2.png"}, {teal, 0.9f, "round_rect_2.png"}},
        {"tint on an untinted button", kNoTint, true, false, false, {salmon, 0.9f, "round_rect_2.png"}, {white, 0.9f, "round_rect_2.png"}},
        {"tint on a tinted button", kTeal, true, false, false, {salmon, 0.9f, "round_rect_2.png"}, {teal, 0.9f, "round_rect_2.png"}},
        {"scale", kTeal, false, true, false, {teal, 0.9f * 1.05f, "round_rect_2.png"}, {teal, 0.9f, "round_rect_2.png"}},
        {"frame", kTeal, false, false, true, {teal, 0.9f, "round_rect_3.png"}, {teal, 0.9f, "round_rect_2.png"}},
        {"all three", kTeal, true, true, true, {salmon, 0.9f * 1.05f, "round_rect_3.png"}, {teal, 0.9f, "round_rect_2.png"}},
    };
    // A failure trace prints these as numbers: 0 for the tap, 1 for the drag, 2 for the cancel.
    enum class Ending { TapInside, DraggedOff, Cancelled };
    for (const Case& c : cases) {
        for (Ending ending : {Ending::TapInside, Ending::DraggedOff, Ending::Cancelled}) {
            SCOPED_TRACE(std::string(c.name) + ", ending " + std::to_string(int(ending)));
            // The vector outlives a round, so a click left from the last one would upset the count
            // below.
            clicks.clear();
            CButton* b = addButton(c.tint);
            // Must come before setOverStateScale, which works from the scale the button has at
            // that moment: 0.9 * 1.05 = 0.945. In the other order the button would press to 1.05
            // and release to 1.
            b->setScale(0.9f);
            if (c.overColor) b->setOverStateColor(kSalmon);
            if (c.overScale) b->setOverStateScale(1.05f);
            if (c.overFrame) b->setOverStateSpriteFrame("round_rect_3.png");

            press();
            expectLook(b, c.pressed, "pressed");
            // Five units sideways is still well inside the button, so the look has to hold.
            events()->dispatchTouch(TouchPhase::Moved, kCentre + Vec2(5, 0));
            expectLook(b, c.pressed, "moved a little");
            switch (ending) {
            case Ending::TapInside:
                events()->dispatchTouch(TouchPhase::Ended, kCentre);
                break;
            // The finger leaves the button before it lifts, so the look is restored but no click
            // is sent.
            case Ending::DraggedOff:
                events()->dispatchTouch(TouchPhase::Moved, kFarAway);
                events()->dispatchTouch(TouchPhase::Ended, kFarAway);
                break;
            // No Ended event follows here; the cancel alone has to bring the normal look back.
            case Ending::Cancelled:
                b->cancelTouch();
                break;
            }
            expectLook(b, c.released, "released");
            EXPECT_EQ(clicks.size(), ending == Ending::TapInside ? 1u : 0u);
            if (!clicks.empty()) {
                EXPECT_EQ(clicks[0], "quick_play");
            }
            // The next round puts its button at the same point, and this one would otherwise still
            // be there to take the touch.
            b->removeFromParent();
        }
    }
}

// The gate is a flag on the GameManager singleton. It holds back the change of look but not the
// click.
TEST_F(CButtonTest, NoPressedLookWhileInteractionIsDisabled) {
    CButton* b = addButton(kTeal);
    b->setOverStateColor(kSalmon);
    b->setOverStateScale(1.1f);

    GameManager::getInstance()->setUserIntractionEnabled(false);
    press();
    EXPECT_EQ(b->getColor(), Color3B(62, 96, 111));
    // The scale was not set on this button, so it rests at 1; a pressed look would have shown 1.1.
    EXPECT_FLOAT_EQ(b->getScale(), 1);
    events()->dispatchTouch(TouchPhase::Ended, kCentre);
    EXPECT_EQ(clicks.size(), 1u) << "the click still comes; its handler checks the gate";

    // Pressed while enabled, released while disabled: the pressed look stays.
    GameManager::getInstance()->setUserIntractionEnabled(true);
    press();
    // The flag is read again on release, so closing it between the two events skips the restore,
    // and the salmon tint and the 1.1 scale remain.
    GameManager::getInstance()->setUserIntractionEnabled(false);
    events()->dispatchTouch(TouchPhase::Ended, kCentre);
    EXPECT_EQ(b->getColor(), Color3B(244, 113, 94));
    EXPECT_FLOAT_EQ(b->getScale(), 1.1f);
}

// setOverStateScale fixes both values when it is called: pressed is 1 * 1.05 and released is 1.
// The later setScale(0.9f) changes neither, so releasing writes 1 over the 0.9.
TEST_F(CButtonTest, PressedScaleIsTakenFromTheScaleAtTheTimeItIsSet) {
    CButton* b = addButton(kTeal);
    b->setOverStateScale(1.05f);  // before the button's own scale: pressed and released at 1
    b->setScale(0.9f);
    press();
    EXPECT_FLOAT_EQ(b->getScale(), 1.05f);
    events()->dispatchTouch(TouchPhase::Ended, kCentre);
    EXPECT_FLOAT_EQ(b->getScale(), 1);
}

TEST_F(CButtonTest, TextsAndIconsArePlacedOnTheButtonAndKeptInOrder) {
    CButton* b = addButton(kTeal);
    // The position is a share of the button's size: 0.25 * 420 = 105 and 0.5 * 115 = 57.5. A font
    // size of 0 asks for half the button's height.
    Label* text = b->addText("PLAY", 0xFFFFFF, 0, "fonts/Dosis-Bold.ttf", Vec2(0.25f, 0.5f), Vec2(0, 0.5f),
                             TextHAlignment::Left);
    ASSERT_NE(text, nullptr);
    EXPECT_FLOAT_EQ(text->getTTFConfig().fontSize, 57.5f) << "half of 115";
    EXPECT_EQ(text->getTextColor(), Color4B(255, 255, 255, 255));
    EXPECT_FLOAT_EQ(text->getPositionX(), 105);
    EXPECT_FLOAT_EQ(text->getPositionY(), 57.5f);
    EXPECT_EQ(text->getAnchorPoint(), Vec2(0, 0.5f));

    Label* second = b->addText2("2", 0x3E606F, 30, "fonts/Dosis-Bold.ttf", Vec2(10, 20), Vec2(0.5f, 0.5f),
                                TextHAlignment::Right);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getHorizontalAlignment(), TextHAlignment::Right);
    EXPECT_EQ(second->getVerticalAlignment(), TextVAlignment::Top);
    EXPECT_EQ(second->getTextColor(), Color4B(62, 96, 111, 255));

    Node* icon = b->addIcon("play.png", kSalmon, Vec2(0.1f, 0.5f), Vec2(0.5f, 0.5f));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getColor(), Color3B(244, 113, 94));
    Node* shadow = b->addShadow(0x2B4450);
    ASSERT_NE(shadow, nullptr);

    // The list follows the order of the add calls, whichever of them made the child. The size is
    // asserted first because the lines below index into it.
    const auto children = b->getVtrChildren();
    ASSERT_EQ(children.size(), 3u) << "the shadow is not one of them";
    EXPECT_EQ(children[0].get(), text);
    EXPECT_EQ(children[1].get(), second);
    EXPECT_EQ(children[2].get(), icon);

    EXPECT_EQ(shadow->getLocalZOrder(), -1) << "drawn behind the button";
    EXPECT_EQ(shadow->getContentSize(), Size(420, 115));
    // Half of 420 by 115, so the shadow is centred in the button's own coordinates.
    EXPECT_EQ(shadow->getPosition(), Vec2(210, 57.5f));

    // A later size change: the text stays put, the icon follows.
    b->setContentSize(Size(600, 200));
    // The text's place was worked out once, when it was added; following the new width would have
    // moved it to 0.25 * 600 = 150. The icon keeps its share of the size: 0.1 * 600 = 60 and 0.5 *
    // 200 = 100.
    EXPECT_FLOAT_EQ(text->getPositionX(), 105);
    EXPECT_FLOAT_EQ(icon->getPositionX(), 60);
    EXPECT_FLOAT_EQ(icon->getPositionY(), 100);
}

} // namespace
