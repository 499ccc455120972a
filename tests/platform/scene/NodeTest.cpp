/*
 * Checks the node tree through its visible results: transforms, inherited opacity and colour,
 * child order, lifecycle hooks and the draw commands built from them. Most expected values are
 * worked out by hand from position, anchor and scale, with y pointing up and positive rotation
 * turning clockwise. The scene and director come from the shared fixture, and nodes join that
 * scene only where running state, world space or the render queue matters.
 */
#include <gtest/gtest.h>

#include "platform/scene/Layer.h"
#include "platform/scene/Node.h"
#include "platform/scene/RenderQueue.h"
#include "platform/scene/SceneTestSupport.h"

namespace platform {
namespace {

using testing::Recorder;
using testing::Recording;
using NodeTest = testing::SceneTest;

// Rotation and scaling go through floating point, so both coordinates are compared with a small
// tolerance. The label tells which case failed, since the checks do not stop the test.
void expectNear(Vec2 actual, Vec2 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
}

TEST_F(NodeTest, TransformsAnchorScaleAndClockwiseRotation) {
    // The anchor is the point of the node that lands on its position, and scaling happens around
    // it. With a centre anchor the local origin is at 200 - 50 = 150 and 300 - 25 = 275; at scale
    // 2 the offsets double, giving 100 and 250.
    struct Case {
        const char* name;
        Vec2 anchor;
        float scale, rotation;
        Vec2 local, expectedParent;
    };
    // A 100 x 50 node at (200, 300).
    const Case cases[] = {
        {"bottom-left anchor", {0, 0}, 1, 0, {0, 0}, {200, 300}},
        {"centre anchor", {0.5f, 0.5f}, 1, 0, {0, 0}, {150, 275}},
        {"centre anchor, scale 2", {0.5f, 0.5f}, 2, 0, {0, 0}, {100, 250}},
        {"rotate 90 clockwise: +x goes down", {0, 0}, 1, 90, {10, 0}, {200, 290}},
        {"rotate 90 clockwise: +y goes right", {0, 0}, 1, 90, {0, 10}, {210, 300}},
        {"rotate -90: +x goes up", {0, 0}, 1, -90, {10, 0}, {200, 310}},
    };
    for (const Case& c : cases) {
        auto n = Node::create();
        n->setContentSize(Size(100, 50));
        n->setPosition(200, 300);
        n->setAnchorPoint(c.anchor);
        n->setScale(c.scale);
        n->setRotation(c.rotation);
        expectNear(n->getNodeToParentTransform().apply(c.local), c.expectedParent, c.name);
    }
}

TEST_F(NodeTest, BoundingBoxAndSpaceConversions) {
    auto parent = Node::create();
    parent->setPosition(100, 100);
    parent->setScale(2);
    scene->addChild(parent);
    auto child = Node::create();
    child->setContentSize(Size(10, 20));
    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    child->setPosition(50, 50);
    parent->addChild(child);

    // The box is in the parent's space, so the parent's scale of 2 does not affect it: the corner
    // is (50 - 5, 50 - 10) = (45, 40) and the size stays 10 x 20.
    Rect box = child->getBoundingBox();
    EXPECT_FLOAT_EQ(box.getMinX(), 45);
    EXPECT_FLOAT_EQ(box.getMinY(), 40);
    EXPECT_FLOAT_EQ(box.size.width, 10);
    EXPECT_FLOAT_EQ(box.size.height, 20);

    // Local (5, 10) is the child's anchor, which sits at (50, 50) in the parent, and the parent
    // maps that to 100 + 2 * 50 = 200 on both axes.
    expectNear(child->convertToWorldSpace(Vec2(5, 10)), Vec2(200, 200), "child centre in world");
    expectNear(child->convertToNodeSpace(Vec2(200, 200)), Vec2(5, 10), "world to node");
    // Same point as above, less the anchor offset of (5, 10).
    expectNear(child->convertToNodeSpaceAR(Vec2(200, 200)), Vec2(0, 0), "relative to anchor");
}

TEST_F(NodeTest, NormalizedPositionFollowsParentSize) {
    auto parent = Node::create();
    parent->setContentSize(Size(200, 100));
    auto child = Node::create();
    parent->addChild(child);
    // Stored as a fraction of the parent's size: 0.5 * 200 = 100 and 0.25 * 100 = 25, worked out
    // afresh when the parent is resized.
    child->setNormalizedPosition(Vec2(0.5f, 0.25f));
    expectNear(child->getPosition(), Vec2(100, 25), "initial");
    parent->setContentSize(Size(400, 400));
    expectNear(child->getPosition(), Vec2(200, 100), "after the parent grew");
    // An explicit position ends the following. Otherwise the 10 x 10 parent below would move the
    // child to (5, 2.5).
    child->setPosition(7, 8);
    parent->setContentSize(Size(10, 10));
    expectNear(child->getPosition(), Vec2(7, 8), "a plain position no longer follows");
}

TEST_F(NodeTest, CascadingOpacityAndColour) {
    auto parent = Node::create();
    parent->setOpacity(128);
    parent->setColor(Color3B(255, 0, 128));
    auto child = Node::create();
    child->setOpacity(128);
    parent->addChild(child);
    EXPECT_EQ(child->getDisplayedOpacity(), 128) << "no cascading by default";
    EXPECT_EQ(child->getDisplayedColor(), Color3B::white());

    // The child was added earlier, so switching cascading on must also update children already in
    // place.
    parent->setCascadeOpacityEnabled(true);
    parent->setCascadeColorEnabled(true);
    // 128 * 128 / 255 is about 64.25, kept as 64. The white child simply takes on the parent's
    // colour.
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    EXPECT_EQ(child->getDisplayedColor(), Color3B(255, 0, 128));
    EXPECT_EQ(child->getOpacity(), 128) << "own opacity untouched";
}

TEST_F(NodeTest, ChildrenInZOrderStableForEqualZ) {
    auto parent = Node::create();
    // Equal z keeps the order of adding: b and e at -1, then a and c at 0, then d at 2. Raising a
    // to 5 moves it behind d and leaves the others as they were.
    const struct { const char* name; int z; } adds[] = {{"a", 0}, {"b", -1}, {"c", 0}, {"d", 2}, {"e", -1}};
    for (auto& a : adds) parent->addChild(Node::create(), a.z, a.name);
    std::string order;
    for (auto& c : parent->getChildren()) order += c->getName();
    EXPECT_EQ(order, "beacd");
    parent->getChildByName("a")->setLocalZOrder(5);
    order.clear();
    for (auto& c : parent->getChildren()) order += c->getName();
    EXPECT_EQ(order, "becda");
}

TEST_F(NodeTest, ChildLookupByNameAndTag) {
    auto parent = Node::create();
    auto a = Node::create();
    auto b = Node::create();
    parent->addChild(a, 0, "first");
    parent->addChild(b, 0, 42);
    EXPECT_EQ(parent->getChildByName("first"), a.get());
    EXPECT_EQ(parent->getChildByTag(42), b.get());
    EXPECT_EQ(parent->getChildByName("none"), nullptr);
    EXPECT_EQ(parent->getChildByTag(7), nullptr);
    EXPECT_EQ(b->getParent(), parent.get());
    // Removal unlinks the child without destroying it here, as the local Ref still holds it and
    // its parent can be read.
    parent->removeChildByTag(42);
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(parent->getChildrenCount(), 1u);
}

TEST_F(NodeTest, LifecycleHooksOnAddAndRemove) {
    // Declared before the nodes so that it is destroyed after them, as they keep its address.
    Recorder log;
    auto outer = Recording<Node>::create("outer", &log);
    auto inner = Recording<Node>::create("inner", &log);
    outer->addChild(inner);
    EXPECT_TRUE(log.empty()) << "not in the running scene yet";
    scene->addChild(outer);
    // An override runs its own code after Node::onEnter(), which has entered the children.
    EXPECT_EQ(log, (Recorder{"inner.enter", "outer.enter", "inner.finish", "outer.finish"}));
    EXPECT_TRUE(inner->isRunning());
    log.clear();
    // Only outer is removed explicitly; inner leaves the running scene as part of its subtree.
    outer->removeFromParent();
    // An override runs its own code before Node::onExit(), which then takes the children out.
    EXPECT_EQ(log, (Recorder{"outer.exit", "inner.exit"}));
    EXPECT_FALSE(inner->isRunning());
}

TEST_F(NodeTest, DrawingOrderFillsTheQueue) {
    auto root = Node::create();
    root->setName("root");
    scene->addChild(root);
    root->addChild(Node::create(), 1, "over");
    // Children with negative z are drawn before their parent, those at 0 or above after it, so
    // under comes ahead of root.
    root->addChild(Node::create(), -1, "under");
    root->addChild(Node::create(), 0, "mid");
    auto hidden = Node::create();
    // Hiding a node leaves its whole subtree out of the queue, so the visible child added next
    // gets no command either.
    hidden->setVisible(false);
    hidden->addChild(Node::create(), 0, "hiddenChild");
    root->addChild(hidden, 0, "hidden");
    auto top = Node::create();
    // Global z outranks the tree order: despite its local z of -5, this node is drawn last.
    top->setGlobalZOrder(10);
    root->addChild(top, -5, "global");

    RenderQueue q;
    director->buildRenderQueue(q);
    std::string order;
    // The scene has a command of its own, which is left out to keep the expected string to the
    // nodes made here.
    for (auto& c : q.commands())
        if (c.node != scene.get()) order += c.node->getName() + " ";
    EXPECT_EQ(order, "under root mid over global ");
}

TEST_F(NodeTest, QueueCarriesWorldTransformAndDisplayedValues) {
    auto parent = Node::create();
    parent->setPosition(10, 20);
    parent->setOpacity(100);
    parent->setCascadeOpacityEnabled(true);
    auto child = Node::create();
    child->setPosition(1, 2);
    parent->addChild(child);
    scene->addChild(parent);
    RenderQueue q;
    director->buildRenderQueue(q);
    // The order is scene, parent, child. This check must stop the test on failure, because the
    // next line indexes the third command.
    ASSERT_EQ(q.size(), 3u);
    const DrawCommand& c = q.commands()[2];
    EXPECT_EQ(c.node, child.get());
    // The offsets add up through the tree: (10 + 1, 20 + 2) = (11, 22).
    expectNear(c.world.apply(Vec2(0, 0)), Vec2(11, 22), "child origin in world");
    // The child never sets an opacity, so the 100 comes from the cascading parent.
    EXPECT_EQ(c.opacity, 100);
}

TEST_F(NodeTest, LayerTakesTheVisibleSize) {
    auto layer = Layer::create();
    // The size is already set on creation, before the layer is added to any scene.
    EXPECT_EQ(layer->getContentSize(), director->getVisibleSize());
    auto color = ColorLayer::create(Color4B(1, 2, 3, 4));
    EXPECT_EQ(color->getLayerColor(), Color4B(1, 2, 3, 4));
    EXPECT_EQ(color->getContentSize(), director->getVisibleSize());
}

} // namespace
} // namespace platform
