// The credits screen: every line fits the screen, back returns to the screen underneath, and the
// back key with the settings popup open closes only the popup.
#include "menus/CreditsScene.h"

#include <gtest/gtest.h>

#include "app/Navigation.h"
#include "menus/MenuTestSupport.h"
#include "menus/SettingsPopup.h"
#include "platform/ui/ImageView.h"
#include "ui/CLabel.h"

using namespace platform;

namespace {

class CreditsTest : public testing_support::MenuTest {};

TEST_F(CreditsTest, EveryLineFitsBetweenTheEdgesOnEveryScreenShape) {
    for (float height : {1000.0f, 1280.0f, 1422.0f, 1778.0f}) {
        SCOPED_TRACE(height);
        director->setFrameSize(800, height);
        Ref<CreditsScene> credits = CreditsScene::createScene();
        ASSERT_TRUE(credits);
        int lines = 0;
        float lowest = height;
        for (const Ref<Node>& child : credits->getLayer()->getChildren()) {
            auto* label = dynamic_cast<CLabel*>(child.get());
            if (!label) continue;
            ++lines;
            const Rect box = label->getBoundingBox();
            EXPECT_GE(box.getMinX(), 0) << label->getString();
            EXPECT_LE(box.getMaxX(), 800) << label->getString();
            EXPECT_LT(box.getMaxY(), height - credits->getTopBarHeight()) << label->getString();
            lowest = std::min(lowest, box.getMinY());
        }
        EXPECT_GE(lines, static_cast<int>(CreditsScene::blocks().size()) * 2);
        EXPECT_GT(lowest, 0);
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

    takeSounds();
    ASSERT_TRUE(tapName("back"));
    frames(1);
    EXPECT_EQ(running(), home);
    EXPECT_EQ(takeSounds(), (std::vector<std::string>{"click.mp3"}));
}

} // namespace
