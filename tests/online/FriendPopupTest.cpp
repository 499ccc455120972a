// The lobby's PLAY A FRIEND popup on its own: the two choices, the keypad typed by taps and by
// the desktop's keys, the lines a refused code shows, the expiry, and the way into the match once
// the friends are paired. The server's side of codes is in the server's and the end-to-end tests.
#include <gtest/gtest.h>

#include "menus/MenuTestSupport.h"
#include "online/FriendMatchPopup.h"
#include "online/client/MPEngine.h"
#include "online/MPGameScene.h"
#include "online/MPMainScene.h"
#include "online/MPMatchingScene.h"
#include "ui/CLabel.h"

namespace {

using namespace platform;

class FriendPopupTest : public testing_support::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        engine = MPEngine::getInstance();
        engine->close(false);
        show(MPMainScene::createScene());
        ASSERT_TRUE(tapName("play_friend"));
        advance(0.7f);
        popup = popupOnScreen<FriendMatchPopup>();
        ASSERT_NE(popup, nullptr);
    }
    // The popup's node of that name, at any depth.
    Node* find(const std::string& name) { return findIn(popup, name); }
    static Node* findIn(Node* node, const std::string& name) {
        if (node->getName() == name) return node;
        for (const auto& child : node->getChildren())
            if (Node* found = findIn(child.get(), name)) return found;
        return nullptr;
    }
    std::string textOf(const std::string& name) {
        auto* label = dynamic_cast<CLabel*>(find(name));
        return label ? label->getString() : "(none)";
    }
    // The typed code as its six boxes show it, "." for an empty one; each box stands apart from
    // the next and inside the panel.
    std::string slotsShown() {
        std::string shown;
        Rect last;
        for (int i = 0; i < 6; ++i) {
            Node* slot = find("slot-" + std::to_string(i));
            if (!slot) return "(no slot " + std::to_string(i) + ")";
            const Rect box = slot->getBoundingBox();
            EXPECT_GE(box.getMinX(), 0);
            EXPECT_LE(box.getMaxX(), popup->getContentSize().width);
            if (i > 0) {
                EXPECT_GE(box.getMinX() - last.getMaxX(), 8) << "slots " << i - 1 << " and " << i << " run together";
            }
            last = box;
            auto* digit = dynamic_cast<CLabel*>(slot->getChildByName("digit"));
            shown += !digit ? "?" : digit->getString().empty() ? "." : digit->getString();
        }
        return shown;
    }

    MPEngine* engine = nullptr;
    FriendMatchPopup* popup = nullptr;
};

TEST_F(FriendPopupTest, TheKeypadTakesTapsAndKeysUpToSixDigitsAndSaysWhyACodeWasRefused) {
    EXPECT_EQ(popup->getStage(), FriendMatchPopup::Stage::Choice);
    ASSERT_TRUE(tapName("enter_code"));
    EXPECT_EQ(popup->getStage(), FriendMatchPopup::Stage::Entering);
    ASSERT_TRUE(tapName("digit-4"));
    releaseKey(KeyCode::Digit2);
    releaseKey(KeyCode::Digit9);
    releaseKey(KeyCode::Delete);  // rubs out, and leaves the popup open
    EXPECT_EQ(popup->getTyped(), "42");
    EXPECT_EQ(slotsShown(), "42....");
    EXPECT_EQ(popupOnScreen<FriendMatchPopup>(), popup);
    releaseKey(KeyCode::Enter);
    EXPECT_EQ(textOf("status"), "Type all six digits");
    EXPECT_FALSE(engine->isConnected()) << "no join with a partial code";
    for (KeyCode k : {KeyCode::Digit0, KeyCode::Digit0, KeyCode::Digit7, KeyCode::Digit1, KeyCode::Digit3})
        releaseKey(k);
    EXPECT_EQ(popup->getTyped(), "420071") << "a seventh digit is not taken";
    EXPECT_EQ(slotsShown(), "420071");

    const struct {
        protocol::JoinRefusal why;
        const char* line;
    } refusals[] = {{protocol::JoinRefusal::Unknown, "No friend has that code"},
                    {protocol::JoinRefusal::Expired, "That code has expired"},
                    {protocol::JoinRefusal::Own, "That is your own code"},
                    {protocol::JoinRefusal::Gone, "Your friend has left"}};
    for (const auto& r : refusals) EXPECT_EQ(FriendMatchPopup::refusalLine(r.why), std::string(r.line));
    engine->tell(MPEvent::JoinRefused);  // the engine's last refusal: none yet, so "unknown"
    EXPECT_EQ(textOf("status"), "No friend has that code");
    EXPECT_NE(find("digit-0"), nullptr) << "the keypad stays";
    EXPECT_EQ(popup->getTyped(), "420071") << "so that one digit can be fixed";
}

TEST_F(FriendPopupTest, ACodeIsAwaitedThenExpiresIntoANewOneAndClosingWithdrawsIt) {
    ASSERT_TRUE(tapName("create_code"));
    EXPECT_EQ(popup->getStage(), FriendMatchPopup::Stage::Inviting);
    EXPECT_EQ(textOf("status"), "Getting a code...");
    EXPECT_EQ(find("share"), nullptr) << "nothing to share yet";
    EXPECT_EQ(FriendMatchPopup::shareText("042917"), "Play me in Tessaly: code 042917");
    engine->tell(MPEvent::InviteExpired);
    EXPECT_EQ(popup->getStage(), FriendMatchPopup::Stage::Expired);
    EXPECT_EQ(textOf("status"), "This code has expired");
    EXPECT_NE(find("new_code"), nullptr);
    // Closing withdraws the code: the line goes, and the lobby hears nothing of it.
    releaseKey(KeyCode::Back);
    advance(0.7f);
    EXPECT_EQ(popupOnScreen<FriendMatchPopup>(), nullptr);
    EXPECT_FALSE(engine->isConnected());
    EXPECT_EQ(runningTag(), MPMainScene::kSceneTag);
}

TEST_F(FriendPopupTest, PairedFriendsGoThroughTheMatchingScreenIntoTheMatch) {
    ASSERT_TRUE(tapName("enter_code"));
    PlistValue data = PlistValue::makeDict();
    data.set("game_opponent_name", PlistValue(std::string("Pal")));
    data.set("game_opponent_country", PlistValue(std::string("NZ")));
    data.set("game_opponent_avatar", PlistValue(3LL));
    data.set("game_opponent_color", PlistValue(1LL));
    data.set("game_grid_size_col", PlistValue(3LL));
    data.set("game_grid_size_row", PlistValue(3LL));
    data.set("game_type", PlistValue(1LL));
    engine->gameData = data;
    engine->tell(MPEvent::OpponentFound);
    advance(0.7f);
    auto* matching = dynamic_cast<MPMatchingScene*>(running());
    ASSERT_NE(matching, nullptr);
    EXPECT_EQ(matching->getNameLabel()->getString(), "Pal [NZ]") << "the opponent shows at once";
    advance(3.1f);
    EXPECT_EQ(runningTag(), MPGameScene::kSceneTag);
}

}  // namespace
