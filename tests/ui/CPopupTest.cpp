// The popup base on the virtual clock: the drop-in and fly-out with their sounds, the overlay
// and the popup's own touch blocking, one popup per screen, and the back key.
#include "ui/CPopup.h"

#include <gtest/gtest.h>

#include "app/screen/BaseScene.h"
#include "menus/MenuTestSupport.h"
#include "platform/ui/ImageView.h"
#include "ui/CButton.h"

using namespace platform;

namespace {

using Log = std::vector<std::string>;

// A screen with one button near its bottom edge, below where popups rest.
class ScreenWithButton : public BaseScene {
public:
    // The log is set before init, so a callback during setup already has somewhere to write. A
    // failed init yields null, which callers must not dereference.
    static Ref<ScreenWithButton> createScene(Log* log) {
        Ref<ScreenWithButton> s(new ScreenWithButton());
        s->log = log;
        if (!s->init()) return nullptr;
        Ref<CButton> button = CButton::create("square.png", kNoTint);
        button->setContentSize(Size(100, 100));
        button->setPosition(400, 80);
        // The listener holds a raw pointer, since a Ref here would let a button inside the screen
        // keep that screen alive. "under" becomes the sender's name, hence the entry
        // "screen:under".
        button->addClickListener([s = s.get()](Node* sender) { s->onClick(sender); }, "under");
        s->mainLayer->addChild(button);
        return s;
    }
    void onClick(Node* sender) override { log->push_back("screen:" + sender->getName()); }
    void onBackButtonPressed() override { log->push_back("screen:back"); }
    Log* log = nullptr;
};

// Writes to the same log as the screen, with its own prefix, so one vector shows both who heard an
// input and in what order.
class TestPopup : public CPopup {
public:
    static Ref<TestPopup> create(BaseScene* scene, Log* log) {
        Ref<TestPopup> p(new TestPopup());
        p->log = log;
        if (!p->init(scene, 600, 500)) return nullptr;
        return p;
    }
    // The click is logged before hide() starts, so "popup:close" comes ahead of "popup:onHide".
    // Other button names are logged but leave the popup open.
    void onClick(Node* sender) override {
        clickedButtonName = sender->getName();
        log->push_back("popup:" + clickedButtonName);
        if (clickedButtonName == "close") hide();
    }
    void onHide() override { log->push_back("popup:onHide"); }
    Log* log = nullptr;
};

class CPopupTest : public testing_support::MenuTest {
protected:
    // Half a second lets the screen settle, and the last takeSounds() empties the record so that a
    // test's first check sees popup sounds alone.
    void SetUp() override {
        MenuTest::SetUp();
        screen = ScreenWithButton::createScene(&log);
        show(screen);
        advance(0.5f);
        takeSounds();
    }
    ImageView* overlay() { return screen->findOverlayLayer(); }
    Ref<ScreenWithButton> screen;
    Log log;
};

TEST_F(CPopupTest, DropsInOntoABlockingOverlayAndFliesOutBeforeItsFollowUpRuns) {
    Ref<TestPopup> popup = TestPopup::create(screen, &log);
    ASSERT_TRUE(popup);
    // The popup is 500 high and placed by its centre: half of that, 250, times the scale puts its
    // lower edge exactly on the screen's top at 1280.
    EXPECT_FLOAT_EQ(popup->getPositionY(), 1280 + 250 * popup->getPopupScale()) << "waits just above the top edge";
    EXPECT_EQ(overlay()->getOpacity(), 0);
    popup->show();
    popup->show();
    EXPECT_EQ(takeSounds(), (std::vector<std::string>{"popup.mp3"})) << "a second show does nothing";

    advance(0.3f);
    EXPECT_TRUE(popup->isAnimating());
    // A true result here doesn't mean the click was heard; the empty log below proves it wasn't.
    EXPECT_TRUE(tapName("close"));
    tap(Vec2(400, 80));
    EXPECT_TRUE(log.empty()) << "neither the moving popup nor the screen under the overlay hears a tap";

    // 0.65 s have now passed since show(), enough for the drop-in to end at the middle, 1280 / 2 =
    // 640.
    advance(0.35f);
    EXPECT_FALSE(popup->isAnimating());
    EXPECT_FLOAT_EQ(popup->getPositionY(), 640);
    EXPECT_EQ(overlay()->getOpacity(), 220);
    EXPECT_FLOAT_EQ(screen->getLayer()->getScale(), 0.95f);
    tap(Vec2(400, 80));
    EXPECT_TRUE(log.empty()) << "the overlay swallows taps outside the popup";

    ASSERT_TRUE(tapName("close"));
    EXPECT_EQ(log, (Log{"popup:close"}));
    EXPECT_EQ(takeSounds(), (std::vector<std::string>{"popup.mp3"}));
    popup->hide();
    EXPECT_TRUE(takeSounds().empty()) << "hiding twice does nothing";

    advance(0.2f);
    EXPECT_TRUE(tapName("close"));
    EXPECT_EQ(log, (Log{"popup:close"})) << "the leaving popup takes no taps";
    tap(Vec2(400, 80));
    EXPECT_EQ(log, (Log{"popup:close", "screen:under"})) << "the screen is usable while the popup leaves";
    releaseKey(KeyCode::Back);
    EXPECT_EQ(log.size(), 2u) << "the back key meets the leaving popup and does nothing";

    // This makes 0.55 s since the hide, still too early for onHide; the next step reaches 0.65 s,
    // by which time it must have run.
    advance(0.35f);
    EXPECT_EQ(log.back(), "screen:under") << "onHide waits for the end of the fly-out";
    advance(0.1f);
    EXPECT_EQ(log.back(), "popup:onHide");
    EXPECT_EQ(overlay()->getChildrenCount(), 0u);
    EXPECT_EQ(overlay()->getOpacity(), 0);
    EXPECT_FALSE(overlay()->isTouchEnabled());
    EXPECT_FLOAT_EQ(screen->getLayer()->getScale(), 1.0f);
    releaseKey(KeyCode::Back);
    EXPECT_EQ(log.back(), "screen:back");
}

TEST_F(CPopupTest, ANewerPopupRemovesTheOlderAtOnceAndTheScreenIsNotLeftBlocked) {
    Ref<TestPopup> first = TestPopup::create(screen, &log);
    first->show();
    advance(0.7f);
    ASSERT_TRUE(overlay()->isTouchEnabled());

    // Creating the second popup is what evicts the first, before any show(). The local Ref keeps
    // the first alive, so its parent can still be checked.
    Ref<TestPopup> second = TestPopup::create(screen, &log);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(overlay()->getChildrenCount(), 1u);
    EXPECT_EQ(overlay()->getOpacity(), 0);
    EXPECT_FLOAT_EQ(screen->getLayer()->getScale(), 0.95f) << "the shrink stays until a hide undoes it";
    tap(Vec2(400, 80));
    EXPECT_EQ(log, (Log{"screen:under"})) << "no onHide for the removed popup; the screen takes taps";

    second->show();
    advance(0.7f);
    // The back key closes a resting popup without a button click, so "popup:onHide" appears with
    // no "popup:close" before it.
    releaseKey(KeyCode::Back);
    advance(0.7f);
    EXPECT_EQ(log, (Log{"screen:under", "popup:onHide"}));
    EXPECT_FLOAT_EQ(screen->getLayer()->getScale(), 1.0f);
}

TEST_F(CPopupTest, OnASquatScreenThePopupIsSmallerAndStillRestsInTheMiddle) {
    // The frame size must change before the screen is created, so that screen and popup are laid
    // out for 1000 high and rest at 500. The fixture's overlay() still refers to the earlier
    // screen.
    director->setFrameSize(800, 1000);  // height class 1
    Ref<ScreenWithButton> squat = ScreenWithButton::createScene(&log);
    show(squat);
    Ref<TestPopup> popup = TestPopup::create(squat, &log);
    EXPECT_FLOAT_EQ(popup->getPopupScale(), 0.86f);
    EXPECT_FLOAT_EQ(popup->getScale(), 0.86f);
    popup->show();
    advance(0.7f);
    EXPECT_FLOAT_EQ(popup->getPositionY(), 500);
}

} // namespace
