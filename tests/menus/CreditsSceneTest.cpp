// The credits screen: every line fits the screen, back returns to the screen underneath, and the
// back key with the settings popup open closes only the popup.
#include "menus/CreditsScene.h"

#include <gtest/gtest.h>

#include "app/services/Navigation.h"
#include "menus/MenuTestSupport.h"
#include "menus/SettingsPopup.h"
#include "platform/ui/ImageView.h"
#include "ui/CLabel.h"

using namespace platform;

namespace {

// Measures the labels of the credits screen at several screen heights, then walks through it with
// taps and the back key. The layout tests share expectLinesFit, which reads the node tree of a
// scene already shown, so the frame size is set and the scene shown first. The navigation test
// puts home underneath and compares scene pointers, so a rebuilt home screen would not pass for
// the one left behind.
class CreditsTest : public testing_support::MenuTest {};

// Every label below the top bar inside the screen, none overlapping another.
void expectLinesFit(CreditsScene* credits, float height) {
    std::vector<std::pair<std::string, Rect>> boxes;
    // A depth-first walk with its own stack; the order of the boxes does not matter, since every
    // pair is compared below.
    std::vector<Node*> stack{credits->getLayer()};
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        for (const Ref<Node>& child : node->getChildren()) stack.push_back(child.get());
        auto* label = dynamic_cast<CLabel*>(node);
        if (!label || node->getParent() == credits->getTopBar()) continue;
        const Size s = label->getContentSize();
        // Two opposite corners in world space, so the position and scale of every parent count
        // towards the box.
        const Vec2 a = label->convertToWorldSpace(Vec2(0, 0)), b = label->convertToWorldSpace(Vec2(s.width, s.height));
        boxes.push_back({label->getString(), Rect(a.x, a.y, b.x - a.x, b.y - a.y)});
    }
    // Without this floor a screen with no labels would pass, because the loop below would have
    // nothing to check.
    EXPECT_GE(boxes.size(), CreditsScene::blocks().size() * 2);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const auto& [text, box] = boxes[i];
        EXPECT_GE(box.getMinX(), 0) << text;
        EXPECT_LE(box.getMaxX(), 800) << text;
        EXPECT_GE(box.getMinY(), 0) << text;
        EXPECT_LE(box.getMaxY(), height - credits->getTopBarHeight()) << text;
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Rect& other = boxes[j].second;
            // Only the vertical ranges count, so two labels side by side on one line fail. Half a
            // unit is forgiven: a box ending at 300.4 clears one starting at 300, one ending at
            // 300.6 does not.
            const bool apart = box.getMaxY() <= other.getMinY() + 0.5f || other.getMaxY() <= box.getMinY() + 0.5f;
            EXPECT_TRUE(apart) << text << " / " << boxes[j].first;
        }
    }
}

TEST_F(CreditsTest, EveryLineFitsOnTheScreenBelowTheTopBarWithoutOverlapOnEveryScreenShape) {
    for (float height : {1000.0f, 1280.0f, 1422.0f, 1778.0f}) {
        SCOPED_TRACE(height);
        director->setFrameSize(800, height);
        Ref<CreditsScene> credits = CreditsScene::createScene();
        ASSERT_TRUE(credits);
        show(credits);
        expectLinesFit(credits.get(), height);
    }
}

TEST_F(CreditsTest, AResizedCreditsScreenFitsItsNewHeight) {
    director->setFrameSize(800, 1778);
    Ref<CreditsScene> credits = CreditsScene::createScene();
    ASSERT_TRUE(credits);
    show(credits);
    // One scene shrinks from 1778 to 1000 and grows back, so a layout that only adjusts in one
    // direction fails.
    for (float height : {1000.0f, 1422.0f, 1778.0f}) {
        SCOPED_TRACE(height);
        director->setFrameSize(800, height);
        frames(1);
        expectLinesFit(credits.get(), height);
    }
}

TEST_F(CreditsTest, BackReturnsToTheScreenUnderneathAndTheBackKeyFirstClosesTheSettings) {
    show(Navigation::createScreen(Navigation::Screen::Home));
    Scene* home = running();
    Navigation::go(Navigation::Screen::Credits);
    frames(1);
    ASSERT_EQ(runningTag(), 3);
    advance(0.4f);
    ASSERT_TRUE(tapName("settings"));
    advance(0.7f);
    auto* credits = static_cast<BaseScene*>(running());
    ASSERT_NE(dynamic_cast<SettingsPopup*>(credits->findOverlayLayer()->getChildren().back().get()), nullptr);
    releaseKey(KeyCode::Back);
    advance(0.7f);
    EXPECT_EQ(running(), credits) << "only the popup closed";
    EXPECT_EQ(credits->findOverlayLayer()->getChildrenCount(), 0u);

    // Empties the record, so that the last check sees the sound of the back tap alone.
    takeSounds();
    ASSERT_TRUE(tapName("back"));
    frames(1);
    EXPECT_EQ(running(), home);
    EXPECT_EQ(takeSounds(), (std::vector<std::string>{"click.mp3"}));
}

} // namespace
