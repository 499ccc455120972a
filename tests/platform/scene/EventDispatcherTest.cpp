/*
 * Checks who hears an event, in what order, and for how long. Listeners tied to a node follow the
 * drawing order from the top down and are active only while that node is in the running scene,
 * whereas fixed-priority listeners run before or after them by sign. The fixture's log collects
 * the calls in order, so comparing it proves both who was called and who was not. Touches add a
 * claim made in the began phase that decides who gets the later phases, and keys can be stopped on
 * their way down.
 */
#include <gtest/gtest.h>

#include "platform/scene/EventDispatcher.h"
#include "platform/scene/Node.h"
#include "platform/scene/SceneTestSupport.h"

namespace platform {
namespace {

using testing::Recorder;

class EventDispatcherTest : public testing::SceneTest {
protected:
    void SetUp() override {
        // The base SetUp has to come first, since the next line already uses director.
        SceneTest::SetUp();
        events = director->getEventDispatcher();
    }
    // A custom-event listener on `node` that records "<label>:<payload>".
    void listen(Node* node, const std::string& label) {
        // The label is captured by value because the listener outlives this call; the log is
        // reached through the fixture, which outlives the listener's use in the test.
        events->addEventListenerWithSceneGraphPriority(
            EventListenerCustom::create("custom_event",
                                        [this, label](EventCustom& e) { log.push_back(label + ":" + e.getPayload()); }),
            node);
    }
    EventDispatcher* events = nullptr;
    Recorder log;
};

TEST_F(EventDispatcherTest, TopmostFirstSoAPopupHearsBeforeItsScreen) {
    // screen > mainLayer > widget ; screen > overlay (z 5) > popup
    auto mainLayer = Node::create();
    auto widget = Node::create();
    auto overlay = Node::create();
    auto popup = Node::create();
    scene->addChild(mainLayer);
    mainLayer->addChild(widget);
    scene->addChild(overlay, 5);
    overlay->addChild(popup);
    // Registered in a different order from the expected one, so the result can only come from the
    // tree: popup sits under the overlay with z 5, widget is drawn after its ancestor the screen,
    // and the screen is drawn first and so hears last.
    listen(scene, "screen");
    listen(popup, "popup");
    listen(widget, "widget");
    auto before = EventListenerCustom::create("custom_event", [this](EventCustom&) { log.push_back("fixed-1"); });
    // Negative priorities run before all the node listeners and positive ones after them, whatever
    // the z order of the nodes.
    events->addEventListenerWithFixedPriority(before, -1);
    auto after = EventListenerCustom::create("custom_event", [this](EventCustom&) { log.push_back("fixed+1"); });
    events->addEventListenerWithFixedPriority(after, 1);

    events->dispatchCustomEvent("custom_event", "avatar_change");
    EXPECT_EQ(log, (Recorder{"fixed-1", "popup:avatar_change", "widget:avatar_change", "screen:avatar_change",
                             "fixed+1"}));
    log.clear();
    events->dispatchCustomEvent("other_event", "x");
    EXPECT_TRUE(log.empty()) << "only listeners of that name";
}

TEST_F(EventDispatcherTest, OnlyNodesInTheRunningSceneHear) {
    auto loose = Node::create();
    // Registering on a node outside the scene is allowed. The listener is kept but inactive, and
    // wakes up when the node is added, without a second registration.
    listen(loose, "loose");
    events->dispatchCustomEvent("custom_event", "a");
    EXPECT_TRUE(log.empty()) << "not in the running scene";
    scene->addChild(loose);
    events->dispatchCustomEvent("custom_event", "b");
    EXPECT_EQ(log, (Recorder{"loose:b"}));
}

TEST_F(EventDispatcherTest, ListenersGoWhenTheirNodeLeavesTheScene) {
    auto node = Node::create();
    scene->addChild(node);
    listen(node, "node");
    EXPECT_EQ(events->getListenerCountForTarget(node), 1u);
    // Leaving the scene drops the listener for good. The local Ref keeps the node itself alive, so
    // it can be added again below, now with nothing listening.
    node->removeFromParent();
    EXPECT_EQ(events->getListenerCountForTarget(node), 0u);
    scene->addChild(node);
    events->dispatchCustomEvent("custom_event", "again");
    EXPECT_TRUE(log.empty()) << "removed, not just paused";
}

TEST_F(EventDispatcherTest, CoveredScreenIsSilentThenHearsAfterPopAndReplacedScreenLosesItsListeners) {
    listen(scene, "home");
    auto help = Scene::create();
    listen(help, "help");
    // A covered scene only pauses: its listener survives the push and hears again after the pop,
    // unlike that of a node removed from its parent.
    director->pushScene(help);
    frames(1);
    events->dispatchCustomEvent("custom_event", "1");
    EXPECT_EQ(log, (Recorder{"help:1"}));
    director->popScene();
    frames(1);
    log.clear();
    events->dispatchCustomEvent("custom_event", "2");
    EXPECT_EQ(log, (Recorder{"home:2"}));

    // Used only as a lookup key after the replacement; the fixture's scene Ref still holds the
    // object.
    Scene* old = scene.get();
    director->replaceScene(Scene::create());
    frames(1);
    EXPECT_EQ(events->getListenerCountForTarget(old), 0u);
    // The local help Ref is still alive here, so its listener went through the cleanup on pop and
    // not through destruction.
    EXPECT_EQ(events->getListenerCount(), 0u) << "help was popped and cleaned up too";
}

TEST_F(EventDispatcherTest, AddingAndRemovingDuringADispatchIsSafe) {
    auto top = Node::create();
    auto bottom = Node::create();
    scene->addChild(bottom);
    scene->addChild(top);
    // Kept in a variable because removal needs the same listener object that was added.
    auto bottomListener = EventListenerCustom::create("custom_event", [this](EventCustom&) { log.push_back("bottom"); });
    events->addEventListenerWithSceneGraphPriority(bottomListener, bottom);
    auto late = Node::create();
    scene->addChild(late);
    events->addEventListenerWithSceneGraphPriority(
        EventListenerCustom::create("custom_event",
                                    [&](EventCustom&) {
                                        log.push_back("top");
                                        // Bottom is still due in the dispatch now under way, so
                                        // the removal must take effect at once, while the listener
                                        // added next must not join that same dispatch.
                                        events->removeEventListener(bottomListener);
                                        listen(late, "late");
                                    }),
        top);
    events->dispatchCustomEvent("custom_event", "first");
    EXPECT_EQ(log, (Recorder{"top"})) << "removed one is skipped, new one waits";
    log.clear();
    // The top callback runs again and adds a second listener on late. That one waits too, which is
    // why late appears once and not twice.
    events->dispatchCustomEvent("custom_event", "second");
    EXPECT_EQ(log, (Recorder{"late:second", "top"})) << "late's node is above top's";
}

TEST_F(EventDispatcherTest, ANodeRemovedByItsOwnListenerSurvivesTheCall) {
    auto node = Node::create();
    scene->addChild(node);
    Node* raw = node.get();
    node = nullptr;  // the scene holds it
    events->addEventListenerWithSceneGraphPriority(
        EventListenerCustom::create("custom_event",
                                    [&](EventCustom&) {
                                        // This drops the scene's hold on the node while its own
                                        // listener is running. The next line still reads the node,
                                        // so something must keep it alive until the callback
                                        // returns.
                                        raw->removeFromParent();
                                        log.push_back(raw->isRunning() ? "running" : "left");
                                    }),
        raw);
    events->dispatchCustomEvent("custom_event");
    EXPECT_EQ(log, (Recorder{"left"}));
    EXPECT_EQ(events->getListenerCount(), 0u);
}

// A touch listener on `node` that records phases and claims the touch when asked to.
Ref<EventListenerTouch> touchRecorder(const std::string& name, bool claim, bool swallow, Recorder& log) {
    // The callbacks copy name and claim but refer to log, so the recorder passed in must outlive
    // the listener.
    auto l = EventListenerTouch::create();
    l->setSwallowTouches(swallow);
    l->onTouchBegan = [&log, name, claim](const Touch&, Event&) {
        log.push_back(name + ".began");
        // The return value is the claim: a listener that returns false hears nothing more of this
        // touch, as the nobody-claims case shows.
        return claim;
    };
    l->onTouchMoved = [&log, name](const Touch&, Event&) { log.push_back(name + ".moved"); };
    l->onTouchEnded = [&log, name](const Touch&, Event&) { log.push_back(name + ".ended"); };
    l->onTouchCancelled = [&log, name](const Touch&, Event&) { log.push_back(name + ".cancelled"); };
    return l;
}

TEST_F(EventDispatcherTest, TouchClaimingAndSwallowing) {
    struct Case {
        const char* name;
        // Swallowing counts only together with a claim. In the third case top would swallow but
        // declines, so bottom is still asked and gets the moved and cancelled phases alone.
        bool topClaims, topSwallows, bottomClaims;
        TouchPhase last;
        Recorder expected;
    };
    const Case cases[] = {
        {"top claims and swallows", true, true, true, TouchPhase::Ended,
         {"top.began", "top.moved", "top.ended"}},
        {"top claims without swallowing: bottom may claim too", true, false, true, TouchPhase::Ended,
         {"top.began", "bottom.began", "top.moved", "bottom.moved", "top.ended", "bottom.ended"}},
        {"top declines: bottom owns the touch", false, true, true, TouchPhase::Cancelled,
         {"top.began", "bottom.began", "bottom.moved", "bottom.cancelled"}},
        {"nobody claims", false, false, false, TouchPhase::Ended, {"top.began", "bottom.began"}},
    };
    for (const Case& c : cases) {
        Recorder touches;
        auto top = Node::create();
        auto bottom = Node::create();
        scene->addChild(bottom);
        scene->addChild(top);
        // Bottom is registered first yet hears second, because its node was added before top and
        // lies beneath it.
        events->addEventListenerWithSceneGraphPriority(touchRecorder("bottom", c.bottomClaims, true, touches), bottom);
        events->addEventListenerWithSceneGraphPriority(touchRecorder("top", c.topClaims, c.topSwallows, touches), top);
        events->dispatchTouch(TouchPhase::Began, Vec2(10, 10));
        events->dispatchTouch(TouchPhase::Moved, Vec2(20, 10));
        events->dispatchTouch(c.last, Vec2(30, 10));
        events->dispatchTouch(TouchPhase::Moved, Vec2(40, 10));  // after the end: nobody
        EXPECT_EQ(touches, c.expected) << c.name;
        // Removing the nodes also removes their listeners, which refer to this pass's touches and
        // would otherwise answer in the next pass as well.
        top->removeFromParent();
        bottom->removeFromParent();
    }
}

TEST_F(EventDispatcherTest, TouchCarriesLocations) {
    auto node = Node::create();
    scene->addChild(node);
    std::vector<Vec2> seen;
    auto l = EventListenerTouch::create();
    l->onTouchBegan = [&](const Touch& t, Event&) {
        seen.push_back(t.getLocation());
        // Without this claim the ended callback would not be called.
        return true;
    };
    l->onTouchEnded = [&](const Touch& t, Event&) {
        // The start location stays at (1, 2) while the current one has moved on to (3, 4).
        seen.push_back(t.getStartLocation());
        seen.push_back(t.getLocation());
    };
    events->addEventListenerWithSceneGraphPriority(l, node);
    events->dispatchTouch(TouchPhase::Began, Vec2(1, 2));
    events->dispatchTouch(TouchPhase::Ended, Vec2(3, 4));
    EXPECT_EQ(seen, (std::vector<Vec2>{{1, 2}, {1, 2}, {3, 4}}));
}

TEST_F(EventDispatcherTest, KeysPressedAndReleasedWithStopPropagation) {
    auto popup = Node::create();
    scene->addChild(popup, 1);
    auto keys = [this](const std::string& name, bool stop) {
        auto l = EventListenerKeyboard::create();
        l->onKeyPressed = [this, name](KeyCode k, Event&) {
            log.push_back(name + (k == KeyCode::Back ? ".back.down" : ".other.down"));
        };
        l->onKeyReleased = [this, name, stop](KeyCode k, Event& e) {
            log.push_back(name + (k == KeyCode::Back ? ".back.up" : ".alt.up"));
            // Stops only on release. Both listeners therefore log the press of Back, but the two
            // releases end at the popup, giving four entries in all.
            if (stop) e.stopPropagation();
        };
        return l;
    };
    events->addEventListenerWithSceneGraphPriority(keys("screen", false), scene);
    events->addEventListenerWithSceneGraphPriority(keys("popup", true), popup);
    events->dispatchKey(KeyCode::Back, true);
    events->dispatchKey(KeyCode::Back, false);
    events->dispatchKey(KeyCode::Alt, false);
    EXPECT_EQ(log, (Recorder{"popup.back.down", "screen.back.down", "popup.back.up", "popup.alt.up"}));
}

} // namespace
} // namespace platform
