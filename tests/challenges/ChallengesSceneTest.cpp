// The challenges screen over a small catalogue, driven like a player: what each row shows, the
// entry animation, locked and unlocked taps, the way back; and the end-of-match popup's unlock.
#include "challenges/ChallengesScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/ServicesTestSupport.h"
#include "challenges/ChallengeLockedPopup.h"
#include "challenges/ChallengeManager.h"
#include "menus/GameCompletePopup.h"
#include "menus/MenuTestSupport.h"
#include "platform/render/Sprite.h"
#include "platform/scene/RenderQueue.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/storage/KeyValueStore.h"
#include "ui/CLabel.h"

using namespace platform;

namespace {

constexpr PlayerType H = PlayerType::Human;
constexpr PlayerType B = PlayerType::Bot;
using Sounds = std::vector<std::string>;

// Three rows are enough to show an open, a newest and a locked challenge at once, with one, two
// and three seats taken by bots.
constexpr const char* kThree = R"([
  {"title": "One", "grid-size": [3, 3], "bots": [0]},
  {"title": "Two", "grid-size": [5, 7], "bots": [0, 2]},
  {"title": "Three", "grid-size": [4, 6], "bots": [1, 1, 2]}
])";

// The scene finds its catalogue and progress through the global ChallengeManager and
// KeyValueStore, so a test sets both first and calls open() afterwards.
class ChallengesSceneTest : public testing_support::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        useCatalogue(kThree);
    }
    // The global manager was built on the global store, so it is dropped before the base class
    // takes its own set-up down.
    void TearDown() override {
        ChallengeManager::setInstance(nullptr);
        MenuTest::TearDown();
    }
    // Truncates the file and replaces the global manager, which takes ownership of the new one. A
    // test can call this again to swap the catalogue, as long as it does so before open().
    void useCatalogue(const char* text) {
        const std::string path = dir.file("challenges.json");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        ChallengeManager::setInstance(std::make_unique<ChallengeManager>(KeyValueStore::getInstance(), path));
    }
    // The value is the index of the newest open challenge: 0 opens only the first row, and 3 means
    // this catalogue is finished.
    static void setProgress(int value) {
        KeyValueStore::getInstance().setIntegerForKey(ChallengeManager::kProgressKey, value);
    }
    ChallengesScene* open() {
        Ref<ChallengesScene> built = ChallengesScene::createScene();
        EXPECT_TRUE(built);
        // A plain pointer: the local Ref ends with this function, so the scene lives on only
        // through what show() holds. Do not use it once another scene has taken over.
        list = built.get();
        show(built);
        return list;
    }
    // The row buttons in list order.
    std::vector<Node*> rows() const {
        std::vector<Node*> found;
        for (const Ref<Node>& child : list->getScrollView()->getInnerContainer()->getChildren())
            if (child->getName() == "story") found.push_back(child.get());
        // All row buttons share the name "story" and carry their challenge index as the tag.
        // Sorting by tag makes rows()[i] challenge i + 1 whatever order the children are held in.
        std::sort(found.begin(), found.end(), [](Node* a, Node* b) { return a->getTag() < b->getTag(); });
        return found;
    }
    static std::string text(Node* row, const char* name) {
        auto* label = dynamic_cast<CLabel*>(row->getChildByName(name));
        // A missing label and a node of another type both give "(none)", so a wrong row fails a
        // comparison instead of crashing the test.
        return label ? label->getString() : "(none)";
    }
    // What a seat circle holds: the bot's picture frame, or "empty" with its opacity.
    static std::string seat(Node* row, int seatNumber) {
        // Seat circles are numbered from 1, so callers that count from 0 add one.
        Node* circle = row->getChildByName("seat-" + std::to_string(seatNumber));
        if (!circle) return "(none)";
        // The frame name carries the bot's difficulty: a bot of difficulty 2 shows bot_2.png.
        if (auto* bot = dynamic_cast<Sprite*>(circle->getChildByName("bot"))) return bot->getSpriteFrameName();
        return "empty " + std::to_string(circle->getOpacity());
    }

    testing_support::TempDir dir;
    ChallengesScene* list = nullptr;
};

TEST_F(ChallengesSceneTest, EachRowShowsNumberBoardBotsAndWhetherItIsLocked) {
    // Progress 1 opens indexes 0 and 1, so the first two rows carry the arrow and the third the
    // lock.
    setProgress(1);
    open();
    const std::vector<Node*> r = rows();
    ASSERT_EQ(r.size(), 3u);
    const struct {
        const char* number;
        const char* board;  // rows x columns
        const char* mark;
        std::string seats[3];
    } expected[] = {
        {"CHALLENGE 1", "3 x 3", "arrow", {"bot_0.png", "empty 60", "empty 60"}},
        {"CHALLENGE 2", "7 x 5", "arrow", {"bot_0.png", "bot_2.png", "empty 60"}},
        {"CHALLENGE 3", "6 x 4", "lock", {"bot_1.png", "bot_1.png", "bot_2.png"}},
    };
    for (size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(r[i]->getTag(), static_cast<int>(i));
        EXPECT_EQ(text(r[i], "number"), expected[i].number);
        // The board is written rows first, the reverse of the file: [5, 7] in the catalogue reads
        // "7 x 5" on the row.
        EXPECT_EQ(text(r[i], "board-size"), expected[i].board);
        EXPECT_NE(r[i]->getChildByName(expected[i].mark), nullptr);
        for (int s = 0; s < 3; ++s) EXPECT_EQ(seat(r[i], s + 1), expected[i].seats[s]) << "seat " << s + 1;
    }

    // The rows hang 180 apart from under the top bar, at the top of the scrolling content, and
    // rise 50 into place while fading in, all together after 0.1 s.
    const float top = list->getScrollView()->getInnerContainerSize().height;
    // Still inside the 0.1 s wait, so the row is fully transparent and 50 below its final place.
    advance(0.05f);
    EXPECT_EQ(r[0]->getOpacity(), 0);
    EXPECT_FLOAT_EQ(r[0]->getPositionY(), top - list->getTopBarHeight() - 90 - 50);
    // 0.35 s have passed in total, by which time the entry has ended. The third row then rests 90
    // + 2 * 180 = 450 below the top bar.
    advance(0.3f);
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i]->getOpacity(), 255);
        EXPECT_FLOAT_EQ(r[i]->getPositionY(), top - list->getTopBarHeight() - 90 - 180.0f * i);
    }
    EXPECT_EQ(list->getTopBar()->getParent(), list->getScrollView()->getInnerContainer())
        << "the top bar scrolls with the list";
}

TEST_F(ChallengesSceneTest, ALockedRowOpensThePopupNamingItAndEitherCloseLeavesTheListAsItWas) {
    open();  // first run: only challenge 1 is open
    advance(0.5f);
    takeSounds();
    // Both ways of closing run on the same open scene, so the second pass also shows that the
    // first left the list usable.
    for (const char* closer : {"close2", "close"}) {
        SCOPED_TRACE(closer);
        tap(centreOf(rows()[2]));
        auto* popup = popupOnScreen<ChallengeLockedPopup>();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(static_cast<CLabel*>(popup->getChildByName("title"))->getString(), "CHALLENGE 3\nLOCKED!");
        EXPECT_EQ(static_cast<CLabel*>(popup->getChildByName("message"))->getString(),
                  "Complete all previous challenges\nto unlock challenge 3.");
        advance(0.7f);
        // Nothing of the list (the row dividers included) draws over the popup.
        RenderQueue queue;
        // Commands are listed in drawing order, so a higher index is painted later and lies on
        // top.
        director->buildRenderQueue(queue);
        size_t popupAt = 0, lastRowPart = 0;
        for (size_t i = 0; i < queue.commands().size(); ++i) {
            Node* node = queue.commands()[i].node;
            // If the popup drew nothing, popupAt would stay 0 and the check below would fail,
            // since no unsigned index is less than 0.
            if (node == popup) popupAt = i;
            // Climbs through the parents so that any part of a row counts, however deeply it is
            // nested, and not just the button itself.
            for (Node* n = node; n; n = n->getParent())
                if (n->getName() == "story") lastRowPart = i;
        }
        EXPECT_LT(lastRowPart, popupAt);
        ASSERT_TRUE(tapName(closer));
        advance(0.7f);
        EXPECT_EQ(popupOnScreen<ChallengeLockedPopup>(), nullptr);
        EXPECT_EQ(running(), list);
    }
}

TEST_F(ChallengesSceneTest, AnUnlockedRowStartsItsChallengeWithTheCataloguesBots) {
    // Progress 2 makes index 2 the newest, so tapping index 1 also shows that an older open
    // challenge can be played again.
    setProgress(2);
    open();
    advance(0.5f);
    // Drops the sounds made so far, so the list checked after the tap holds that tap's click
    // alone.
    takeSounds();
    tap(centreOf(rows()[1]));
    EXPECT_EQ(takeSounds(), (Sounds{"click.mp3"}));
    // The new scene takes over on the next frame, not during the tap.
    frames(1);
    auto* match = dynamic_cast<GameScene*>(running());
    ASSERT_NE(match, nullptr);
    const GameConfig& config = match->getConfig();
    EXPECT_EQ(config.rows, 7);
    EXPECT_EQ(config.cols, 5);
    EXPECT_EQ(config.players, (std::vector<PlayerType>{H, B, B}));
    EXPECT_EQ(config.mode, GameMode::Challenge);
    EXPECT_EQ(config.challengeIndex, 1);
    // Player 0 is the human, so the catalogue's bots [0, 2] are found at players 1 and 2.
    EXPECT_EQ(match->getPlayers()[1].difficulty, 0);
    EXPECT_EQ(match->getPlayers()[2].difficulty, 2);
}

TEST_F(ChallengesSceneTest, BackLeadsHomeOnlyWhileInteractionIsOn) {
    open();
    advance(0.5f);
    // With interaction off the Back key must do nothing, so the list has to be still running a
    // frame later.
    GameManager::getInstance()->setUserIntractionEnabled(false);
    releaseKey(KeyCode::Back);
    frames(1);
    EXPECT_EQ(running(), list);
    GameManager::getInstance()->setUserIntractionEnabled(true);
    releaseKey(KeyCode::Back);
    frames(1);
    EXPECT_EQ(runningTag(), 1);
}

TEST_F(ChallengesSceneTest, AnEmptyCatalogueShowsTheTopBarAndTitleOnly) {
    // Text that cannot be parsed leaves the manager with no challenges, which is how the screen
    // comes to be built without rows.
    useCatalogue("not json");
    open();
    EXPECT_TRUE(rows().empty());
    Node* inner = list->getScrollView()->getInnerContainer();
    // Exactly one child means that no row, divider or placeholder was added beside the top bar;
    // the title hangs from the bar itself.
    ASSERT_EQ(inner->getChildrenCount(), 1u);
    EXPECT_EQ(inner->getChildren().front(), list->getTopBar());
    EXPECT_NE(list->getTopBar()->getChildByName("title"), nullptr);
}

TEST_F(ChallengesSceneTest, WinningTheNewestChallengeAnnouncesTheNextUnlessItWasTheLast) {
    // Seat 0 is the human, so {6, 3} is a win, {3, 6} a loss and {4, 4} a tie, which does not
    // count as a win. The last case moves progress from 2 to 3 with nothing left to announce, and
    // offers the rating instead.
    const struct {
        const char* what;
        int progress, index;
        std::vector<int> scores;
        const char* unlocked;  // the popup's line, null for none
        int storedAfter;
        bool rateOffered;
    } cases[] = {
        {"first win of challenge 1", 0, 0, {6, 3}, "CHALLENGE 2 UNLOCKED!", 1, false},
        {"challenge 1 again", 1, 0, {6, 3}, nullptr, 1, false},
        {"challenge 1 lost", 0, 0, {3, 6}, nullptr, 0, false},
        {"challenge 1 tied", 0, 0, {4, 4}, nullptr, 0, false},
        {"the last challenge", 2, 2, {9, 3, 3, 3}, nullptr, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setProgress(c.progress);
        GameConfig config = ChallengeManager::getInstance()->getGameConfig(c.index);
        ASSERT_TRUE(start(config));
        // Reset after the match has started, so a true value at the end can only come from
        // building the popup. The recorded calls are cleared for the same reason.
        GameManager::getInstance()->setShowRateApp(false);
        calls.clear();
        std::vector<Player> seats = scene->getPlayers();
        // Each case needs at least as many scores as the challenge has seats: two for challenge 1,
        // four for the last with its three bots.
        for (size_t i = 0; i < seats.size(); ++i) seats[i].score = c.scores[i];
        // Creating the popup is what records the win; it is never put on screen here, yet
        // progress, the announcement and the rating flag are already settled.
        Ref<GameCompletePopup> popup = GameCompletePopup::createPopup(scene, config, seats);
        ASSERT_TRUE(popup);
        auto* line = dynamic_cast<CLabel*>(popup->getChildByName("unlocked"));
        EXPECT_EQ(line ? line->getString() : "(none)", c.unlocked ? c.unlocked : "(none)");
        const bool announced =
            std::find(calls.begin(), calls.end(), "challenge_unlocked {\"challenge\":2}") != calls.end();
        // The event counts challenges from 1, so opening index 1 is reported as challenge 2, the
        // same number as in the popup's line.
        EXPECT_EQ(announced, c.unlocked != nullptr);
        EXPECT_EQ(KeyValueStore::getInstance().getIntegerForKey(ChallengeManager::kProgressKey), c.storedAfter);
        EXPECT_EQ(GameManager::getInstance()->getShowRateApp(), c.rateOffered);
    }
}

}  // namespace
