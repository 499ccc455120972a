/*
 * Checks when actions on scene nodes take effect and what state they leave behind. The tests
 * attach nodes to the running scene, start actions on them, move the director's clock by seconds
 * or by whole frames of 1/60 s, and read the nodes back. Expected values therefore come from
 * counting frames: 0.1 s is 6 frames. The number of running actions shows whether an action has
 * ended and been let go. Later tests change the set of actions or nodes while the action manager
 * is in the middle of a step.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/actions/Actions.h"
#include "platform/scene/Node.h"
#include "platform/scene/SceneTestSupport.h"

namespace platform {
namespace {

class ActionTest : public testing::SceneTest {
protected:
    // The returned Ref shares the node with the scene, so a test can still read a node after
    // RemoveSelf has taken it out of the scene.
    Ref<Node> node() {
        auto n = Node::create();
        scene->addChild(n);
        return n;
    }
};

TEST_F(ActionTest, DelayThenMoveEndsAtItsTargetAtThreeTenthsAndNotBefore) {
    auto n = node();
    n->runAction(Sequence::create({DelayTime::create(0.1f), MoveTo::create(0.2f, Vec2(100, 50))}));
    director->advance(0.1f);
    EXPECT_EQ(n->getPosition(), Vec2(0, 0)) << "still waiting at 0.1 s";
    // Together with the first 6 frames this makes 17, so the move has had 11 of its 12 frames and
    // x is about 91.7, which the bound of 90 allows for.
    frames(11);  // 0.2833 s
    EXPECT_NE(n->getPosition(), Vec2(100, 50)) << "not before 0.3 s";
    EXPECT_GT(n->getPositionX(), 90);
    frames(1);  // 0.3 s = 18 frames
    EXPECT_EQ(n->getPosition(), Vec2(100, 50)) << "exactly at the target";
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, SequenceHandsLeftoverFrameTimeToItsNextStep) {
    // Steps of 1.5 frames: after 2 frames the first is done and the second has had half a frame.
    auto n = node();
    const float step = 1.5f / 60.0f;
    n->runAction(Sequence::create({MoveBy::create(step, Vec2(90, 0)), MoveBy::create(step, Vec2(90, 0))}));
    frames(2);
    // The first step gives 90 and the second has had 0.5 of its 1.5 frames, another 30. If the
    // leftover half frame were lost, x would still be 90 here.
    EXPECT_NEAR(n->getPositionX(), 120, 1e-3f);
    frames(1);
    EXPECT_NEAR(n->getPositionX(), 180, 1e-3f) << "two 1.5-frame steps end after exactly 3 frames";
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, CallFuncFiresWhenTheSequenceReachesIt) {
    auto n = node();
    int frame = 0, firedAt = -1;
    n->runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] { firedAt = frame; })}));
    // The callback reads frame by reference, and the loop sets it before each step, so firedAt is
    // the number of the frame being stepped. Frames 7 to 10 would reveal a late call.
    for (frame = 1; frame <= 10; ++frame) frames(1);
    EXPECT_EQ(firedAt, 6);
}

TEST_F(ActionTest, SpawnRunsTogetherAndLastsAsLongAsTheLongest) {
    auto n = node();
    n->runAction(Spawn::create({MoveBy::create(0.2f, Vec2(100, 0)), FadeTo::create(0.4f, 0)}));
    director->advance(0.2f);
    EXPECT_EQ(n->getPositionX(), 100);
    // Halfway from 255 to 0 is 127.5, so the tolerance of 1 leaves the rounding open. The spawn
    // still counts as one running action although its move has ended.
    EXPECT_NEAR(n->getOpacity(), 128, 1);
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
    director->advance(0.2f);
    EXPECT_EQ(n->getOpacity(), 0);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RepeatForeverKeepsItsPeriod) {
    // 0.11 s is not a whole number of frames: without carrying leftovers every round would
    // take 7 frames and only 9 would fit in 1.1 s.
    auto n = node();
    int rounds = 0;
    n->runAction(RepeatForever::create(Sequence::create({DelayTime::create(0.11f), CallFunc::create([&] { ++rounds; })})));
    // 1.1 s is 66 frames and a round takes 6.6, so the tenth round ends right on the last frame,
    // and a small rounding loss would drop it. The next 11 s must add exactly 100 rounds, which
    // shows that the error does not build up.
    director->advance(1.1f);
    EXPECT_EQ(rounds, 10);
    director->advance(11.0f);
    EXPECT_EQ(rounds, 110);
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTest, BackOutOvershootsThenSettlesAndBackInPullsBack) {
    auto out = node();
    auto in = node();
    out->runAction(EaseBackOut::create(MoveTo::create(0.6f, Vec2(400, 0))));
    in->runAction(EaseBackIn::create(MoveTo::create(0.4f, Vec2(400, 0))));
    float maxOut = 0, minIn = 0;
    // 36 frames are the 0.6 s of the longer action. The other ends after 24 and must then hold its
    // target for the remaining 12.
    for (int i = 0; i < 36; ++i) {
        frames(1);
        maxOut = std::max(maxOut, out->getPositionX());
        minIn = std::min(minIn, in->getPositionX());
    }
    EXPECT_GT(maxOut, 400) << "overshoots";
    EXPECT_EQ(out->getPositionX(), 400) << "settles exactly";
    EXPECT_LT(minIn, 0) << "pulls back first";
    EXPECT_EQ(in->getPositionX(), 400);
}

TEST_F(ActionTest, RemoveSelfRemovesTheNodeAndStopsItsOtherActions) {
    auto n = node();
    // This action never ends by itself, so a count of 0 later can only come from the clean-up on
    // removal.
    n->runAction(RepeatForever::create(MoveBy::create(0.1f, Vec2(1, 0))));
    n->runAction(Sequence::create({DelayTime::create(0.1f), RemoveSelf::create()}));
    frames(5);
    EXPECT_EQ(n->getParent(), scene.get());
    frames(1);
    EXPECT_EQ(n->getParent(), nullptr);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u) << "clean-up stopped the rest";
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

// After the inner block the test no longer holds the node, so removing it may release it while its
// own sequence is being stepped. Whatever must happen in such a sequence has to come before
// RemoveSelf, because later steps do not run.
TEST_F(ActionTest, RemoveSelfOnANodeNobodyElseHoldsIsSafe) {
    bool after = false;
    {
        auto n = node();
        n->runAction(Sequence::create({RemoveSelf::create(), CallFunc::create([&] { after = true; })}));
    }
    frames(2);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_FALSE(after) << "its clean-up stopped the rest of the sequence";
}

TEST_F(ActionTest, ConcurrentMoveToAndMoveByAddUp) {
    auto n = node();
    n->setPosition(0, -100);
    n->runAction(MoveTo::create(0.2f, Vec2(300, -100)));
    n->runAction(MoveBy::create(0.2f, Vec2(0, 100)));
    director->advance(0.1f);
    // Each action must add its own share to the position. Halfway, x is 150 from one and y is -100
    // + 50 = -50 from the other; if MoveTo wrote absolute positions, it would keep pulling y back
    // to -100.
    EXPECT_NEAR(n->getPositionX(), 150, 1e-3f);
    EXPECT_NEAR(n->getPositionY(), -50, 1e-3f);
    director->advance(0.1f);
    EXPECT_NEAR(n->getPositionX(), 300, 1e-3f);
    EXPECT_NEAR(n->getPositionY(), 0, 1e-3f);
}

TEST_F(ActionTest, IntroTemplateDelayThenFadeInWhileRising) {
    // delay 0.2 s, then together a fade-in of 0.2 s and a move by (0, +100): 0.4 s in all.
    auto n = node();
    n->setOpacity(0);
    n->setPosition(50, -100);
    n->runAction(Sequence::create({DelayTime::create(0.2f),
                                   Spawn::create({FadeIn::create(0.2f), MoveBy::create(0.2f, Vec2(0, 100))})}));
    director->advance(0.2f);
    EXPECT_EQ(n->getOpacity(), 0);
    director->advance(0.2f);
    EXPECT_EQ(n->getOpacity(), 255);
    EXPECT_EQ(n->getPosition(), Vec2(50, 0));
}

TEST_F(ActionTest, EndStates) {
    struct Case {
        const char* name;
        std::function<Ref<FiniteTimeAction>()> make;
        std::function<void(Node&)> check;
    };
    // Where a new node already has the end state, the case leaves it first: FadeIn follows FadeOut
    // and Show follows Hide, since alone they would pass without doing anything.
    const Case cases[] = {
        {"MoveTo", [] { return MoveTo::create(0.2f, Vec2(10, 20)); },
         [](Node& n) { EXPECT_EQ(n.getPosition(), Vec2(10, 20)); }},
        {"MoveBy", [] { return MoveBy::create(0.2f, Vec2(-5, 5)); },
         [](Node& n) { EXPECT_EQ(n.getPosition(), Vec2(-5, 5)); }},
        {"JumpTo", [] { return JumpTo::create(0.3f, Vec2(60, 0), 50, 2); },
         [](Node& n) { EXPECT_EQ(n.getPosition(), Vec2(60, 0)); }},
        {"JumpBy", [] { return JumpBy::create(0.3f, Vec2(0, 30), 50, 1); },
         [](Node& n) { EXPECT_EQ(n.getPosition(), Vec2(0, 30)); }},
        {"ScaleTo", [] { return ScaleTo::create(0.3f, 0.95f); },
         [](Node& n) { EXPECT_EQ(n.getScaleX(), 0.95f); EXPECT_EQ(n.getScaleY(), 0.95f); }},
        {"ScaleBy", [] { return ScaleBy::create(0.3f, 2, 3); },
         [](Node& n) { EXPECT_EQ(n.getScaleX(), 2); EXPECT_EQ(n.getScaleY(), 3); }},
        {"FadeOut", [] { return FadeOut::create(0.2f); }, [](Node& n) { EXPECT_EQ(n.getOpacity(), 0); }},
        {"FadeTo", [] { return FadeTo::create(0.6f, 220); }, [](Node& n) { EXPECT_EQ(n.getOpacity(), 220); }},
        {"FadeIn after FadeOut",
         [] { return Sequence::create({FadeOut::create(0.1f), FadeIn::create(0.1f)}); },
         [](Node& n) { EXPECT_EQ(n.getOpacity(), 255); }},
        {"TintTo", [] { return TintTo::create(0.2f, 25, 52, 65); },
         [](Node& n) { EXPECT_EQ(n.getColor(), Color3B(25, 52, 65)); }},
        {"Hide", [] { return Hide::create(); }, [](Node& n) { EXPECT_FALSE(n.isVisible()); }},
        {"Hide then Show", [] { return Sequence::create({Hide::create(), Show::create()}); },
         [](Node& n) { EXPECT_TRUE(n.isVisible()); }},
        {"Repeat 3 x MoveBy", [] { return Repeat::create(MoveBy::create(0.1f, Vec2(10, 0)), 3); },
         [](Node& n) { EXPECT_EQ(n.getPosition(), Vec2(30, 0)); }},
        {"EaseIn rate 2", [] { return EaseIn::create(MoveTo::create(0.2f, Vec2(7, 7)), 2); },
         [](Node& n) { EXPECT_EQ(n.getPosition(), Vec2(7, 7)); }},
        {"clone of a sequence", [] {
             auto s = Sequence::create({MoveBy::create(0.1f, Vec2(1, 0)), MoveBy::create(0.1f, Vec2(0, 1))});
             // The original sequence is local to this function, so the clone must work without it.
             // Ending at (1, 1) shows that both steps were copied.
             return s->cloneFinite();
         },
         [](Node& n) { EXPECT_EQ(n.getPosition(), Vec2(1, 1)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto n = node();
        auto a = c.make();
        ASSERT_TRUE(a);
        n->runAction(a);
        // An instant action has no duration to advance by, which is why one more frame follows.
        // For the timed actions that extra frame must not move the node past its end state.
        director->advance(a->getDuration());
        frames(1);  // instant actions act on their first step
        c.check(*n);
        EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
        n->removeFromParent();
    }
}

TEST_F(ActionTest, JumpRisesBetweenItsEnds) {
    auto n = node();
    n->runAction(JumpBy::create(0.2f, Vec2(100, 0), 40, 1));
    director->advance(0.1f);
    EXPECT_NEAR(n->getPositionY(), 40, 1e-3f) << "the top of the jump halfway";
    EXPECT_NEAR(n->getPositionX(), 50, 1e-3f);
}

TEST_F(ActionTest, StopByTagAndAll) {
    auto n = node();
    auto tagged = MoveBy::create(1, Vec2(100, 0));
    tagged->setTag(7);
    n->runAction(tagged);
    n->runAction(FadeOut::create(1));
    n->runAction(ScaleTo::create(1, 2));
    EXPECT_EQ(n->getNumberOfRunningActions(), 3u);
    EXPECT_EQ(n->getActionByTag(7), tagged.get());
    n->stopActionByTag(7);
    EXPECT_EQ(n->getNumberOfRunningActions(), 2u);
    EXPECT_EQ(n->getActionByTag(7), nullptr);
    director->advance(0.5f);
    EXPECT_EQ(n->getPositionX(), 0) << "the stopped move did nothing";
    n->stopAllActions();
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    uint8_t opacity = n->getOpacity();
    director->advance(0.5f);
    EXPECT_EQ(n->getOpacity(), opacity);
}

TEST_F(ActionTest, StoppingAnotherActionFromACallbackIsSafe) {
    auto n = node();
    auto move = MoveBy::create(1, Vec2(100, 0));
    n->runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] { n->stopAction(move); })}));
    n->runAction(move);
    director->advance(1.0f);
    // The move has had about 6 of its 60 frames when the callback stops it, so x is near 10. The
    // bound of 20 leaves open which action is stepped first.
    EXPECT_LT(n->getPositionX(), 20);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ManyTargetsFinishingAndLeavingAtDifferentTimes) {
    // Exercises the manager's bookkeeping: targets whose actions end, targets removed while
    // others step, and actions started from inside a step.
    std::vector<Ref<Node>> nodes;
    for (int i = 0; i < 60; ++i) {
        auto n = node();
        nodes.push_back(n);
        // Durations run from 0 to 6 frames. A move of no duration must still arrive: node 7 has to
        // end at x = 7.
        n->runAction(MoveBy::create(float(i % 7) / 60.0f, Vec2(float(i), 0)));
        if (i % 5 == 0)
            n->runAction(Sequence::create({DelayTime::create(0.05f), CallFunc::create([n] {
                                               n->runAction(MoveBy::create(0.05f, Vec2(0, 1)));
                                           })}));
        // Removal comes in the second frame, before the callback at 0.05 s. Node 45 has both
        // sequences, so its callback never runs; the final loop therefore checks no position for
        // removed nodes.
        if (i % 9 == 0) n->runAction(Sequence::create({DelayTime::create(0.02f), RemoveSelf::create()}));
    }
    director->advance(0.5f);
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        Node* n = nodes[size_t(i)].get();
        EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
        if (i % 9 == 0) {
            EXPECT_EQ(n->getParent(), nullptr);
            continue;
        }
        EXPECT_EQ(n->getPositionX(), float(i));
        EXPECT_EQ(n->getPositionY(), i % 5 == 0 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(director->getActionManager()->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ActionsOfANodeOutsideTheRunningSceneWait) {
    auto n = Node::create();
    n->runAction(MoveBy::create(0.1f, Vec2(10, 0)));
    // This is five times the length of the move, so an action that was stepped outside the scene
    // would already have brought x to 10. Once the node is added, it runs without being started
    // again.
    director->advance(0.5f);
    EXPECT_EQ(n->getPositionX(), 0);
    scene->addChild(n);
    director->advance(0.1f);
    EXPECT_EQ(n->getPositionX(), 10);
}

} // namespace
} // namespace platform
