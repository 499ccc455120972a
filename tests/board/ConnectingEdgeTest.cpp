// A drawable side on its own: where it stands, and which taps reach its owner.
#include "board/shared/ConnectingEdge.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/ScreenTestSupport.h"
#include "board/core/BoardGeometry.h"
#include "platform/scene/Layer.h"
#include "platform/scene/Scene.h"

using namespace platform;

namespace {

class ConnectingEdgeTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        director->setContentScaleFactor(2.0f);
        Ref<Scene> built = Scene::create();
        scene = built;
        show(scene);
    }

    // Side e of a hexagon centred at (400, 600), wired as the match screen wires it.
    ConnectingEdge* addEdge(int e, bool withTouchCallback = true) {
        const BoardPoint centre{400, 600};
        const BoardPoint a = BoardGeometry::getHexCorner(centre, e);
        const BoardPoint b = BoardGeometry::getHexCorner(centre, (e + 1) % 6);
        Ref<ConnectingEdge> edge = ConnectingEdge::create(Vec2(a.x, a.y), Vec2(b.x, b.y), e);
        edge->addClickEventListener([this](Widget* sender) { reported.push_back(sender); });
        if (withTouchCallback) edge->touchCallback = [this](Node* sender) { reported.push_back(sender); };
        scene->addChild(edge);
        return edge;
    }

    // A point on the line through the edge's middle, `out` units towards the hexagon's centre.
    static Vec2 inward(const ConnectingEdge* edge, float out) {
        const Vec2 mid = edge->getPosition();
        const Vec2 toCentre = Vec2(400, 600) - mid;
        return mid + toCentre / toCentre.length() * out;
    }

    Scene* scene = nullptr;
    std::vector<Node*> reported;
};

TEST_F(ConnectingEdgeTest, LiesAlongItsSideInvisibleAndTouchable) {
    struct Case {
        int e;
        float rotation;
    };
    for (const Case c : {Case{0, 30}, Case{3, -150}, Case{5, -270}}) {
        ConnectingEdge* edge = addEdge(c.e);
        EXPECT_FLOAT_EQ(edge->getRotation(), c.rotation) << "side " << c.e;
        EXPECT_EQ(edge->getOpacity(), 0);
        EXPECT_EQ(edge->getColor(), Color3B(247, 155, 142));
        EXPECT_TRUE(edge->isTouchEnabled());
        auto* area = dynamic_cast<Widget*>(edge->getChildByName("touch-area"));
        ASSERT_TRUE(area);
        EXPECT_TRUE(area->isTouchEnabled());
        // The area is 0.9 of the line's thickness wide and 1.3 of its length long, across it.
        EXPECT_NEAR(area->getContentSize().width, 0.9f * edge->getContentSize().height, 0.01);
        EXPECT_NEAR(area->getContentSize().height, 1.3f * edge->getContentSize().width, 0.01);
        EXPECT_FALSE(edge->getIsBotMissedToFillHex());
        EXPECT_TRUE(edge->getSharedHexCoordinates().empty());
    }
}

TEST_F(ConnectingEdgeTest, TheTouchAreaReportsTheEdgeLikeTheLineDoes) {
    ConnectingEdge* edge = addEdge(2);  // the left side: vertical
    const float halfThickness = edge->getContentSize().height / 2;
    const float areaReach = edge->getChildByName("touch-area")->getContentSize().height / 2;
    ASSERT_GT(areaReach, halfThickness + 5);

    tap(inward(edge, halfThickness + 3));  // off the line picture, on the area
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], edge);
    tap(edge->getPosition() + Vec2(0, 30));  // on the line picture, beside the area
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1], edge);
    tap(inward(edge, areaReach + 3));  // past both
    EXPECT_EQ(reported.size(), 2u);
}

TEST_F(ConnectingEdgeTest, SwitchedOffNeitherTheLineNorTheAreaReacts) {
    ConnectingEdge* edge = addEdge(2);
    edge->setTouchEnabled(false);
    EXPECT_FALSE(dynamic_cast<Widget*>(edge->getChildByName("touch-area"))->isTouchEnabled());
    tap(edge->getPosition());
    tap(inward(edge, edge->getContentSize().height / 2 + 3));
    tap(edge->getPosition() + Vec2(0, 30));
    EXPECT_TRUE(reported.empty());
}

TEST_F(ConnectingEdgeTest, WithoutATouchCallbackTheAreaIgnoresTaps) {
    ConnectingEdge* edge = addEdge(2, false);
    tap(inward(edge, edge->getContentSize().height / 2 + 3));
    EXPECT_TRUE(reported.empty());
    tap(edge->getPosition() + Vec2(0, 30));  // the line's own click listener still works
    EXPECT_EQ(reported.size(), 1u);
}

}  // namespace
