/*
 * Puts timers on nodes, or on a bare address, and moves the fixture's virtual clock forward to see
 * which callbacks run. A frame lasts 1/60 s here, so 0.1 s is six frames, and the expected counts
 * and frame numbers follow from that. The callbacks write to locals captured by reference, so a
 * timer must not outlive the test body that made it. The later tests look at ownership: what
 * becomes of a timer when its node is removed, destroyed or not yet on the running screen.
 */
#include <gtest/gtest.h>

#include "platform/scene/Node.h"
#include "platform/scene/SceneTestSupport.h"
#include "platform/scene/Scheduler.h"

namespace platform {
namespace {

using SchedulerTest = testing::SceneTest;

// Frame numbers (counted from 1 after scheduling) on which a callback ran.
struct Calls {
    std::vector<int> frames;
    // Set by the test loop before it runs the frame, so a callback can note the frame it ran in.
    int frame = 0;
};

TEST_F(SchedulerTest, OnceFiresAfterItsDelayOnly) {
    auto node = Node::create();
    scene->addChild(node);
    int calls = 0;
    node->scheduleOnce([&](float) { ++calls; }, 0.1f, "once");
    EXPECT_TRUE(node->isScheduled("once"));
    // Three frames, half the delay. The next three reach the sixth frame, where the timer is due.
    director->advance(0.05f);
    EXPECT_EQ(calls, 0) << "not after 0.05 s";
    director->advance(0.05f);
    EXPECT_EQ(calls, 1) << "at 0.1 s (the 6th frame)";
    director->advance(0.5f);
    EXPECT_EQ(calls, 1) << "only once";
    EXPECT_FALSE(node->isScheduled("once"));
}

TEST_F(SchedulerTest, RepeatCountsAndForever) {
    struct Case {
        const char* name;
        float interval;
        int times;
        float delay;
        std::vector<int> expectedFrames;  // within the first 30 frames
    };
    // The times value is the total number of calls, not the repeats after the first. A delay of -1
    // puts the first call one interval in, so 0.1 s gives frames 6, 12 and 18. A delay of 0.05 s
    // gives frame 3, and one interval later frame 9. An interval of 0 runs on each frame.
    const Case cases[] = {
        {"three times every 0.1 s", 0.1f, 3, -1, {6, 12, 18}},
        {"forever every 0.1 s", 0.1f, Scheduler::kForever, -1, {6, 12, 18, 24, 30}},
        {"first after a delay of 0.05 s, then every 0.1 s, twice", 0.1f, 2, 0.05f, {3, 9}},
        {"every frame, four times", 0, 4, 0, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        auto node = Node::create();
        scene->addChild(node);
        Calls calls;
        node->schedule([&](float) { calls.frames.push_back(calls.frame); }, c.interval, c.times, c.delay, "k");
        for (calls.frame = 1; calls.frame <= 30; ++calls.frame) frames(1);
        EXPECT_EQ(calls.frames, c.expectedFrames) << c.name;
        // The forever case would otherwise still be scheduled, with a callback that refers to this
        // round's calls.
        node->removeFromParent();
    }
}

TEST_F(SchedulerTest, SchedulingAKeyAgainReplacesTheTimer) {
    auto node = Node::create();
    scene->addChild(node);
    std::vector<std::string> fired;
    node->scheduleOnce([&](float) { fired.push_back("first"); }, 0.1f, "k");
    node->scheduleOnce([&](float) { fired.push_back("second"); }, 0.3f, "k");
    // Past the first timer's 0.1 s but short of the second's 0.3 s, so a call here would mean the
    // old timer had survived.
    director->advance(0.2f);
    EXPECT_TRUE(fired.empty());
    director->advance(0.1f);
    EXPECT_EQ(fired, (std::vector<std::string>{"second"}));
}

TEST_F(SchedulerTest, UnscheduleFromOutsideAndFromInside) {
    auto node = Node::create();
    scene->addChild(node);
    int outside = 0, inside = 0;
    node->schedule([&](float) { ++outside; }, 0.1f, "outside");
    // Drops its own timer while that timer is being run, so the scheduler must cope with the entry
    // going away under it. Without this, the 1.05 s advanced would bring ten calls.
    node->schedule([&](float) {
        ++inside;
        node->unschedule("inside");
    }, 0.1f, "inside");
    director->advance(0.05f);
    node->unschedule("outside");
    director->advance(1.0f);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(inside, 1);
    EXPECT_FALSE(node->isScheduled("inside"));
}

TEST_F(SchedulerTest, ACallbackMayScheduleItsOwnKeyAgain) {
    auto node = Node::create();
    scene->addChild(node);
    int calls = 0;
    // The function captures itself by reference, so the variable must stay alive as long as the
    // chain runs.
    std::function<void(float)> again = [&](float) {
        // Calls 1 and 2 schedule the next one and call 3 does not. The finished one-shot must not
        // take the new timer of the same key away with it.
        if (++calls < 3) node->scheduleOnce(again, 0.1f, "chain");
    };
    node->scheduleOnce(again, 0.1f, "chain");
    director->advance(1.0f);
    EXPECT_EQ(calls, 3);
}

TEST_F(SchedulerTest, TimersDieWithTheirNode) {
    int removedCalls = 0, destroyedCalls = 0;
    auto removed = Node::create();
    scene->addChild(removed);
    removed->scheduleOnce([&](float) { ++removedCalls; }, 0.1f, "t");
    removed->removeFromParent();  // with clean-up
    // The local Ref still holds the node, so it is the clean-up on removal that dropped the timer,
    // not destruction.
    EXPECT_FALSE(removed->isScheduled("t"));

    {
        auto destroyed = Node::create();
        scene->addChild(destroyed);
        destroyed->schedule([&](float) { ++destroyedCalls; }, 0.1f, "t");
        destroyed->removeFromParent(false);  // no clean-up, but the last Ref goes
    }
    // Counts over the whole scheduler, so it also covers the destroyed node, which can no longer
    // be asked.
    EXPECT_EQ(director->getScheduler()->getTimerCount(), 0u);
    director->advance(0.5f);
    EXPECT_EQ(removedCalls, 0);
    EXPECT_EQ(destroyedCalls, 0);
}

// The local Refs keep parent and child alive, so the clean-up has to reach down from the removed
// parent to its children.
TEST_F(SchedulerTest, ChildTimersDieWithTheRemovedParent) {
    auto parent = Node::create();
    auto child = Node::create();
    parent->addChild(child);
    scene->addChild(parent);
    int calls = 0;
    child->scheduleOnce([&](float) { ++calls; }, 0.1f, "t");
    parent->removeFromParent();
    director->advance(0.5f);
    EXPECT_EQ(calls, 0);
}

// Records its own destruction, to see when a node removed in its own callback goes.
class Mortal : public Node {
public:
    // The flag belongs to the test and must outlive the node, whose destructor writes to it.
    explicit Mortal(bool* d) : destroyed(d) {}
    ~Mortal() override { *destroyed = true; }
    bool* destroyed;
};

TEST_F(SchedulerTest, NodeRemovedInItsOwnCallbackLivesUntilItReturns) {
    bool destroyed = false;
    bool aliveAfterRemoval = false;
    Node* raw = nullptr;
    {
        // The block drops the test's own Ref, which leaves the node to the scene. Removing it in
        // the callback then gives up that hold too, so something must keep the node alive until
        // the callback returns.
        Ref<Mortal> node(new Mortal(&destroyed));
        raw = node.get();
        scene->addChild(node);
    }
    raw->scheduleOnce([&](float) {
        raw->removeFromParent();
        aliveAfterRemoval = !destroyed;
        raw->setName("still usable");
    }, 0.1f, "suicide");
    director->advance(0.2f);
    EXPECT_TRUE(aliveAfterRemoval);
    EXPECT_TRUE(destroyed) << "released once the callback returned";
}

TEST_F(SchedulerTest, TimersOfANodeOutsideTheRunningSceneWait) {
    auto node = Node::create();
    int calls = 0;
    node->scheduleOnce([&](float) { ++calls; }, 0.1f, "t");
    director->advance(0.5f);
    EXPECT_EQ(calls, 0) << "paused until it enters";
    scene->addChild(node);
    director->advance(0.1f);
    EXPECT_EQ(calls, 1);
}

TEST_F(SchedulerTest, PlainTargetsAndUpdateHooks) {
    Scheduler* s = director->getScheduler();
    int target = 0;
    int calls = 0, updates = 0;
    // The target is just an address that identifies the owner; the int behind it is not used for
    // anything else.
    s->scheduleOnce([&](float) { ++calls; }, &target, 0.1f, "plain");
    s->scheduleUpdate([&](float) { ++updates; }, &target);
    director->advance(0.1f);
    EXPECT_EQ(calls, 1);
    // The update hook runs once a frame, so 0.1 s makes six calls.
    EXPECT_EQ(updates, 6);
    s->unscheduleUpdate(&target);
    director->advance(0.1f);
    EXPECT_EQ(updates, 6);
}

} // namespace
} // namespace platform
