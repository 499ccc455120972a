// Touch on widgets the way a player touches: taps, drags off, swipes and flicks on the virtual clock.
#include "platform/render/RenderFixture.h"

#include "platform/render/Sprite.h"
#include "platform/scene/EventDispatcher.h"
#include "platform/scene/Layer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageView.h"
#include "platform/ui/ScrollView.h"

using namespace platform;

namespace {

// Writes each touch phase and click of the watched widgets into one log as "name:event", so a test
// can compare the order across widgets. The listeners keep a pointer to this object, so it must
// stay in place while they can still be called.
struct Recorder {
    std::vector<std::string> log;
    void watch(Widget* w) {
        w->addTouchEventListener([this](Widget* s, TouchPhase p) {
            // Indexed by the value of the phase, so the order must match that of TouchPhase.
            static const char* names[] = {"began", "moved", "ended", "cancelled"};
            log.push_back(s->getName() + ":" + names[int(p)]);
        });
        w->addClickEventListener([this](Widget* s) { log.push_back(s->getName() + ":click"); });
    }
};

class WidgetTest : public tessaly_test::RenderFixture {
protected:
    EventDispatcher* events() { return director()->getEventDispatcher(); }
    // Press and release come with no frame between them, so no virtual time passes during a tap.
    void tap(float x, float y) {
        events()->dispatchTouch(TouchPhase::Began, Vec2(x, y));
        events()->dispatchTouch(TouchPhase::Ended, Vec2(x, y));
    }
    // A drag in steps, one frame per step.
    void drag(Vec2 from, Vec2 to, int steps, bool lift = true) {
        events()->dispatchTouch(TouchPhase::Began, from);
        for (int i = 1; i <= steps; ++i) {
            director()->advanceFrames(1);
            // The last step has a factor of 1 and lands on the end point, so the release in drag
            // adds no further movement.
            events()->dispatchTouch(TouchPhase::Moved, from + (to - from) * (float(i) / float(steps)));
        }
        // With lift false the finger stays down, so a test can look at the position before the
        // release sets anything moving; it then sends the Ended itself.
        if (lift) events()->dispatchTouch(TouchPhase::Ended, to);
    }
    // Makes a named, touchable widget that reports to rec. The caller has to keep the Ref or add
    // the widget to a parent before letting go of it.
    Ref<Widget> box(const std::string& name, Size size) {
        auto w = Widget::create();
        w->setName(name);
        w->setContentSize(size);
        w->setTouchEnabled(true);
        rec.watch(w.get());
        return w;
    }
    Recorder rec;
};

TEST_F(WidgetTest, RotatedChildIsHitWhereItIsDrawn) {
    auto scene = Scene::create();
    auto parent = Node::create();
    parent->setPosition(400, 400);
    parent->setRotation(90);
    auto bar = box("bar", Size(200, 20));  // centred on the parent, turned to stand upright
    parent->addChild(bar.get());
    scene->addChild(parent.get());
    show(scene);

    // Turned by 90 degrees, the bar covers x 390 to 410 and y 300 to 500. So 480 is on it, 520 is
    // past its end, and (480, 400) would hit only if the rotation were ignored. Just the first tap
    // may leave entries.
    tap(400, 480);  // on the upright bar
    tap(480, 400);  // where the bar would lie unturned
    tap(400, 520);  // just past its end
    EXPECT_EQ(rec.log, (std::vector<std::string>{"bar:began", "bar:ended", "bar:click"}));
}

TEST_F(WidgetTest, ClickNeedsPressAndReleaseInside) {
    auto scene = Scene::create();
    auto button = box("b", Size(100, 100));
    button->setPosition(400, 400);
    scene->addChild(button.get());
    show(scene);

    // The button covers 350 to 450 and the first step is already at x 467. It still hears the
    // moves and the release, because a touch stays with the widget it began on.
    drag(Vec2(400, 400), Vec2(600, 400), 3);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"b:began", "b:moved", "b:moved", "b:moved", "b:ended"}))
        << "dragged off and released outside: no click";
    rec.log.clear();
    drag(Vec2(400, 400), Vec2(420, 410), 1);
    EXPECT_EQ(rec.log.back(), "b:click") << "a wobble that stays inside still clicks";
    rec.log.clear();
    tap(600, 600);
    EXPECT_TRUE(rec.log.empty());
}

TEST_F(WidgetTest, TopWidgetSwallowsAndDisabledOrHiddenWidgetsHearNothing) {
    auto scene = Scene::create();
    auto under = box("under", Size(200, 200));
    under->setPosition(400, 400);
    auto over = box("over", Size(100, 100));
    over->setPosition(400, 400);
    over->setOpacity(0);  // invisible to the eye, still a target
    scene->addChild(under.get());
    // Added after under at the same place, so it lies on top and is asked first.
    scene->addChild(over.get());
    show(scene);

    tap(400, 400);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"over:began", "over:ended", "over:click"}));

    rec.log.clear();
    over->setTouchEnabled(false);
    tap(400, 400);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"under:began", "under:ended", "under:click"}));

    rec.log.clear();
    // The widget itself stays visible and enabled; hiding its parent is enough to keep touches
    // from it.
    auto hider = Node::create();
    scene->addChild(hider.get());
    auto hidden = box("hidden", Size(100, 100));
    hidden->setPosition(100, 100);
    hider->addChild(hidden.get());
    hider->setVisible(false);
    tap(100, 100);
    EXPECT_TRUE(rec.log.empty());

    // Touch switched off while pressed: the release is not reported and is no click.
    under->setTouchEnabled(true);
    // The upper widget is still disabled from before, so this press reaches the lower one.
    events()->dispatchTouch(TouchPhase::Began, Vec2(400, 400));
    under->setTouchEnabled(false);
    events()->dispatchTouch(TouchPhase::Ended, Vec2(400, 400));
    EXPECT_EQ(rec.log, (std::vector<std::string>{"under:began"}));
}

TEST_F(WidgetTest, ClickHandlerMayRemoveItsWidget) {
    auto scene = Scene::create();
    auto button = box("b", Size(100, 100));
    button->setPosition(400, 400);
    Widget* raw = button.get();
    raw->addClickEventListener([&](Widget* w) { w->removeFromParent(); });
    scene->addChild(raw);
    // Leaves the scene as the holder of the button. The click handler then removes it in the
    // middle of the dispatch, which must not go on to use a destroyed widget.
    button.reset();
    show(scene);
    tap(400, 400);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    // A second tap at the same place must not reach the removed widget through anything the
    // dispatcher kept.
    tap(400, 400);
}

// The view covers x 200 to 600 and y 200 to 500 and holds three pages side by side, each with a
// button in the middle of the view, at world (400, 350).
class PageViewTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        auto scene = Scene::create();
        pages = PageView::create();
        pages->setContentSize(Size(400, 300));
        pages->setPosition(200, 200);
        for (int i = 0; i < 3; ++i) {
            auto page = Widget::create();
            auto button = box("button" + std::to_string(i), Size(100, 100));
            button->setPosition(200, 150);
            page->addChild(button.get());
            pages->addPage(page.get());
        }
        pages->setPageChangedCallback([this](PageView* p) { turns.push_back(p->getCurrentPageIndex()); });
        scene->addChild(pages.get());
        show(scene);
    }
    // The pages share a parent that slides as one row: 0 shows page 0, -400 page 1 and -800 page
    // 2.
    float rowX() { return pages->getPages()[0]->getParent()->getPositionX(); }
    Ref<PageView> pages;
    std::vector<int> turns;
};

TEST_F(PageViewTest, SwipeTurnsPagesAndAShortDragSpringsBack) {
    EXPECT_EQ(pages->getCurrentPageIndex(), 0);
    drag(Vec2(550, 300), Vec2(350, 300), 4);  // leftwards, half the width
    // The index changes as soon as the finger lifts, while the row still needs some frames to get
    // there, hence the advance before rowX is read.
    EXPECT_EQ(pages->getCurrentPageIndex(), 1);
    director()->advance(0.4f);
    EXPECT_FLOAT_EQ(rowX(), -400);

    // 30 units of a 400 wide page are not enough to turn it, so the row goes back to -400.
    drag(Vec2(350, 300), Vec2(380, 300), 2);  // too short
    EXPECT_EQ(pages->getCurrentPageIndex(), 1);
    director()->advance(0.4f);
    EXPECT_FLOAT_EQ(rowX(), -400);

    drag(Vec2(300, 300), Vec2(500, 300), 4);
    director()->advance(0.4f);
    EXPECT_EQ(pages->getCurrentPageIndex(), 0);
    drag(Vec2(300, 300), Vec2(500, 300), 4);  // no page before the first
    director()->advance(0.4f);
    EXPECT_EQ(pages->getCurrentPageIndex(), 0);
    EXPECT_FLOAT_EQ(rowX(), 0);
    // Neither the short drag nor the pull before the first page changed the index, so neither was
    // reported.
    EXPECT_EQ(turns, (std::vector<int>{1, 0}));
}

TEST_F(PageViewTest, SwipeStartingOnAButtonCancelsItsClick) {
    drag(Vec2(400, 350), Vec2(200, 350), 4);  // starts on button0
    // One move gets through before the page view takes the touch over. After the cancel the button
    // hears no more of it, neither the release nor a click.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"button0:began", "button0:moved", "button0:cancelled"}));
    EXPECT_EQ(pages->getCurrentPageIndex(), 1);
    director()->advance(0.4f);
    rec.log.clear();
    tap(400, 350);
    EXPECT_EQ(rec.log.back(), "button1:click") << "the page now showing takes the tap";
}

TEST_F(PageViewTest, AnimatedScrollArrivesOnTime) {
    pages->scrollToPage(2, 0.3f);
    // The target counts as the current page at once, before the row has moved.
    EXPECT_EQ(pages->getCurrentPageIndex(), 2);
    director()->advance(0.15f);
    EXPECT_LT(rowX(), 0);
    EXPECT_GT(rowX(), -800);
    director()->advance(0.2f);
    EXPECT_FLOAT_EQ(rowX(), -800);
    // The pages are 0 to 2, so an index of 7 leaves the last one current.
    pages->setCurrentPageIndex(7);
    EXPECT_EQ(pages->getCurrentPageIndex(), 2);
}

// The view is 400 high and its content 2000, so the content's position runs from 400 - 2000 =
// -1600, showing the top, to 0, showing the bottom. A child's world y is 200 plus its own y plus
// that position.
class ScrollViewTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        scene = Scene::create();
        // A black background, so that pixels where the content is clipped away have a known
        // colour.
        scene->addChild(ColorLayer::create(Color4B(0, 0, 0, 255)).get());
        scroll = ScrollView::create();
        scroll->setContentSize(Size(400, 400));
        scroll->setPosition(200, 200);
        scroll->setInnerContainerSize(Size(400, 2000));
        // One button at the top of the content, one far below the view.
        auto topRef = box("top", Size(100, 100));
        // The plain pointers stay valid after the Refs go because the scroll view holds its
        // children.
        top = topRef.get();
        top->setPosition(200, 1900);
        scroll->addChild(top);
        auto lowRef = box("low", Size(100, 100));
        low = lowRef.get();
        low->setPosition(200, 100);
        scroll->addChild(low);
        scene->addChild(scroll.get());
        show(scene);
    }
    float y() { return scroll->getInnerContainerPosition().y; }
    Ref<Scene> scene;
    Ref<ScrollView> scroll;
    Widget* top = nullptr;
    Widget* low = nullptr;
};

TEST_F(ScrollViewTest, StartsAtTheTopAndClipsWhatIsOutside) {
    EXPECT_FLOAT_EQ(y(), -1600);
    tap(400, 500);  // the top button, visible at world y 200 + (1900 - 1600)
    EXPECT_EQ(rec.log.back(), "top:click");
    rec.log.clear();
    // "low" sits at world y 200 - 1500: out of the view, so neither hit nor drawn.
    low->setPosition(200, 1700);  // now at world y 300: inside
    tap(400, 300);
    EXPECT_EQ(rec.log.back(), "low:click");
    rec.log.clear();
    // The button reaches from world y 100 to 200, so the tap at 170 is on the button yet outside
    // the view.
    low->setPosition(200, 1550);  // world y 150: below the view's bottom edge at 200
    tap(400, 170);
    EXPECT_TRUE(rec.log.empty()) << "a child clipped away is not touchable";

    auto sprite = Sprite::create();
    scroll->getInnerContainer()->addChild(sprite.get());
    auto colour = ColorLayer::create(Color4B(255, 255, 255, 255), 400, 2000);
    // Fills the whole content with white, placed behind the other children by the -1. At world y
    // 150 there is white content, so black there shows that it was clipped.
    scroll->addChild(colour.get(), -1);
    redraw();
    EXPECT_TRUE(tessaly_test::colorNear(pixelAt(300, 300), 255, 255, 255)) << "inside the view";
    EXPECT_TRUE(tessaly_test::colorNear(pixelAt(300, 150), 0, 0, 0)) << "clipped below the view";
    EXPECT_TRUE(tessaly_test::colorNear(pixelAt(300, 650), 0, 0, 0)) << "clipped above the view";
}

TEST_F(ScrollViewTest, DragFollowsTheFingerAndCancelsTheButtonUnderIt) {
    // The finger goes up by 100 and the content with it, from -1600 to -1500. It stays down, so no
    // momentum can blur the exact value.
    drag(Vec2(400, 500), Vec2(400, 600), 5, false);
    EXPECT_FLOAT_EQ(y(), -1500);
    events()->dispatchTouch(TouchPhase::Ended, Vec2(400, 600));
    EXPECT_EQ(rec.log, (std::vector<std::string>{"top:began", "top:moved", "top:cancelled"}));
}

TEST_F(ScrollViewTest, FlickGlidesOnAndSettlesInsideTheEnds) {
    director()->setFrameRenderer(nullptr);  // seconds of frames; no pixels needed
    drag(Vec2(400, 300), Vec2(400, 500), 4);  // fast: 200 units in 4 frames
    // Taken right after the release, so the movement measured next comes from momentum alone.
    const float released = y();
    director()->advance(0.2f);
    EXPECT_GT(y(), released + 20) << "momentum carries the content on";
    director()->advance(3);
    EXPECT_FALSE(scroll->isScrolling());
    EXPECT_LE(y(), 0);
    EXPECT_GE(y(), -1600);
}

TEST_F(ScrollViewTest, PullPastTheTopSpringsBack) {
    director()->setFrameRenderer(nullptr);
    drag(Vec2(400, 500), Vec2(400, 300), 20, false);  // slow pull downwards, past the top
    // The content has left its range, but by less than the 200 the finger moved, which would have
    // put it at -1800.
    EXPECT_LT(y(), -1600);
    EXPECT_GT(y(), -1800) << "overscroll follows at reduced speed";
    events()->dispatchTouch(TouchPhase::Ended, Vec2(400, 300));
    director()->advance(0.5f);
    EXPECT_FLOAT_EQ(y(), -1600);

    scroll->setBounceEnabled(false);
    drag(Vec2(400, 500), Vec2(400, 300), 20);
    // Read with no frames in between: without bounce the content stops at its end during the drag
    // itself, so there is nothing to spring back.
    EXPECT_FLOAT_EQ(y(), -1600);
    scroll->scrollToBottom(0.2f);
    director()->advance(0.25f);
    EXPECT_FLOAT_EQ(y(), 0);
}

} // namespace
