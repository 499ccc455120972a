// The help page: its sample plays a whole match by itself, pauses on the result, and starts again
// with new choices, whatever the player touches; its buttons; and where back leads.
#include "board/HelpScene.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/services/Navigation.h"
#include "challenges/ChallengeManager.h"
#include "menus/MenuTestSupport.h"
#include "platform/render/Sprite.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/ScrollView.h"
#include "ui/CLabel.h"

using namespace platform;

namespace {

using Sounds = std::vector<std::string>;

// Fixture for the help page tests. `openOverHome` puts the page on top of Home and fills `help`,
// which the counting helpers below read, so it or an equivalent setup must run before them.
class HelpSceneTest : public testing_support::MenuTest {
protected:
    void TearDown() override {
        // Cleared here as well as inside the test that installs a manager, so one left by a test
        // that stops early cannot reach the next test.
        ChallengeManager::setInstance(nullptr);
        MenuTest::TearDown();
    }
    // Home first, then the help page pushed over it.
    HelpScene* openOverHome() {
        show(Navigation::createScreen(Navigation::Screen::Home));
        Navigation::go(Navigation::Screen::Help);
        // The page change takes effect on a frame, so `running()` is read only after one has
        // passed.
        frames(1);
        help = dynamic_cast<HelpScene*>(running());
        EXPECT_NE(help, nullptr);
        // Reading the sounds also empties the record, so later checks see only what the test
        // itself caused.
        takeSounds();
        return help;
    }
    int drawnEdges() const {
        // Derived from what is left undrawn: with 35 edges and 34 still undrawn, the answer is 1.
        return help->getBoard().getGeometry().edgeCount() -
               static_cast<int>(help->getBoard().getUndrawnEdges().size());
    }
    // Each hexagon counts for one seat, so on the sample's 8 hexagons a sum of 8 means the match
    // is over.
    int scoreSum() const { return help->getPlayers()[0].score + help->getPlayers()[1].score; }
    // Plays the sample until it is complete (or the clock has run far too long); the edge ids in
    // the order they were drawn.
    std::vector<int> playOneSample() {
        // Edges drawn before the call are not in the result. If the clock runs out the list is
        // partial, so callers check `scoreSum()` afterwards.
        std::vector<int> order;
        // A copy, because it has to keep last frame's state while the board's own list shrinks.
        std::vector<ConnectingEdge*> before = help->getBoard().getUndrawnEdges();
        // 3600 frames is a minute of play at 60 frames a second, enough to end a stalled sample
        // instead of hanging.
        for (int frame = 0; frame < 60 * 60 && scoreSum() < 8; ++frame) {
            frames(1);
            const std::vector<ConnectingEdge*>& now = help->getBoard().getUndrawnEdges();
            // An edge missing from the new list was drawn in this frame. The loop condition is
            // tested after this, so the edge that wins the last hexagon is recorded too.
            for (ConnectingEdge* e : before)
                if (std::find(now.begin(), now.end(), e) == now.end()) order.push_back(e->getEdgeId());
            before = now;
        }
        return order;
    }

    HelpScene* help = nullptr;
};

TEST_F(HelpSceneTest, TheSamplePlaysAWholeMatchPausesTwoSecondsAndStartsAfreshIgnoringTouches) {
    openOverHome();
    // Kept across the restart further down, so the test relies on the page refilling the same
    // board view and not replacing it.
    const BoardView* board = &help->getBoard();
    ASSERT_EQ(board->getGeometry().hexCount(), 8);
    ASSERT_EQ(board->getEdgeCount(), 35);

    // The first move comes a second after the page is built, whatever is tapped meanwhile.
    advance(0.9f);
    for (ConnectingEdge* edge : board->getUndrawnEdges()) {
        const Size s = edge->getContentSize();
        // The middle of the edge in world coordinates, the spot where a tap would draw it on a
        // playable board.
        tap(edge->convertToWorldSpace(Vec2(s.width / 2, s.height / 2)));
    }
    EXPECT_EQ(drawnEdges(), 0);
    // Brings the total to 1.05 s, just past the one-second delay, so exactly one move has been
    // made.
    advance(0.15f);
    EXPECT_EQ(drawnEdges(), 1);

    const std::vector<int> first = playOneSample();
    ASSERT_EQ(scoreSum(), 8);
    // 34 recorded moves plus the one made before recording give 35.
    EXPECT_EQ(first.size() + 1, 35u) << "every edge once (the first before the recording)";
    const std::vector<Color3B> seatColors = {Color3B(247, 155, 142), Color3B(122, 201, 244)};
    // A hexagon in any other colour would be one that nobody won.
    for (Sprite* hex : board->getHexSprites())
        EXPECT_TRUE(hex->getColor() == seatColors[0] || hex->getColor() == seatColors[1]);

    advance(1.9f);
    EXPECT_EQ(help->getSamplesPlayed(), 0) << "the result stays for 2 s";
    EXPECT_EQ(scoreSum(), 8);
    // 1.9 s and 0.2 s straddle the two-second pause. The sample is counted when the board
    // restarts, not when the last hexagon is won.
    advance(0.2f);
    EXPECT_EQ(help->getSamplesPlayed(), 1);
    EXPECT_EQ(scoreSum(), 0);
    EXPECT_EQ(help->getCurrentPlayer()->index, 0);
    EXPECT_EQ(board->getUndrawnEdges().size(), 35u);
    EXPECT_EQ(board->getHexSprites().size(), 8u);
    const BoardGeometry& g = board->getGeometry();
    // Each edge accounts for two children, its guide line and itself, so 35 edges give 70.
    // Leftovers from the first match would raise the total.
    EXPECT_EQ(help->getBoardLayer()->getChildrenCount(), static_cast<size_t>(g.hexCount() + g.dotCount() + 2 * g.edgeCount()))
        << "hexagons, dots, guide lines and edges once: the old board is gone, not kept beside the new";

    advance(1.0f);
    const std::vector<int> second = playOneSample();
    EXPECT_EQ(scoreSum(), 8);
    EXPECT_NE(second, first) << "the replay makes its own choices";
    EXPECT_TRUE(takeSounds().empty()) << "the sample is silent";
}

TEST_F(HelpSceneTest, ThePageScrollsUnderAFixedTopBarByWheelAndKeepsItsPlaceOnAResize) {
    openOverHome();
    ScrollView* page = help->getScrollView();
    EXPECT_NE(help->getTopBar()->getParent(), page->getInnerContainer()) << "back stays in reach";
    EXPECT_FLOAT_EQ(page->getInnerContainerSize().height, 1600 + help->getBottomMargin());
    EXPECT_FLOAT_EQ(page->getContentSize().height, help->getVisibleSize().height - help->getTopBarHeight());
    bool rulesFound = false;
    // The flag stays false both when the label is missing and when its text differs.
    for (const Ref<Node>& child : page->getInnerContainer()->getChildren())
        if (auto* label = dynamic_cast<CLabel*>(child.get()); label && label->getName() == "rules")
            rulesFound = label->getString() == HelpScene::kRulesText;
    EXPECT_TRUE(rulesFound);

    // Two notches down over the page, one up, and far past the end.
    const float top = page->getInnerContainerPosition().y;
    const Vec2 over(400, 400);
    const float barY = help->getTopBar()->getPositionY();
    director->getEventDispatcher()->dispatchScroll(over, Vec2(0, 100));
    director->getEventDispatcher()->dispatchScroll(over, Vec2(0, 100));
    director->getEventDispatcher()->dispatchScroll(over, Vec2(0, -100));
    // The container's y grows as the page moves down: 100 + 100 - 100 leaves it 100 above its
    // starting value.
    EXPECT_FLOAT_EQ(page->getInnerContainerPosition().y, top + 100);
    EXPECT_FLOAT_EQ(help->getTopBar()->getPositionY(), barY);
    director->getEventDispatcher()->dispatchScroll(over, Vec2(0, 100000));
    EXPECT_FLOAT_EQ(page->getInnerContainerPosition().y, 0) << "the bottom of the page, no further";
    // Stops at the top again, which also gives the 300-unit scroll below a known start.
    director->getEventDispatcher()->dispatchScroll(over, Vec2(0, -100000));
    EXPECT_FLOAT_EQ(page->getInnerContainerPosition().y, top);
    // Over the top bar the wheel does nothing to the page.
    director->getEventDispatcher()->dispatchScroll(Vec2(400, help->getVisibleSize().height - 10), Vec2(0, 100));
    EXPECT_FLOAT_EQ(page->getInnerContainerPosition().y, top);

    // 300 units down, then a taller and a shorter window: still 300 units from the top, the
    // rules text where it was on the page.
    director->getEventDispatcher()->dispatchScroll(over, Vec2(0, 300));
    // At the top of the page y equals view height minus content height, so y alone shifts with the
    // window. With a view of 900 and content of 1700 the top is -800; after scrolling 300, y is
    // -500 and the result is 300.
    auto fromTop = [&] { return page->getInnerContainerPosition().y - (page->getContentSize().height - page->getInnerContainerSize().height); };
    Node* rules = page->getInnerContainer()->getChildByName("rules");
    ASSERT_NE(rules, nullptr);
    // Positions count from the container's bottom edge, so the distance is taken from its height
    // to stay comparable if that height changes.
    auto rulesFromTop = [&] { return page->getInnerContainerSize().height - rules->getPositionY(); };
    const float rulesBefore = rulesFromTop();
    for (float height : {1600.0f, 1000.0f}) {
        director->setFrameSize(800, height);
        frames(1);
        EXPECT_FLOAT_EQ(page->getContentSize().height, help->getVisibleSize().height - help->getTopBarHeight());
        EXPECT_FLOAT_EQ(fromTop(), 300) << height;
        EXPECT_FLOAT_EQ(rulesFromTop(), rulesBefore) << height;
    }
}

TEST_F(HelpSceneTest, SupportOpensThePageAndCreditsGoOnTopOfHelp) {
    openOverHome();
    advance(0.5f);
    help->getScrollView()->jumpToBottom();  // the support section is below the first screenful
    frames(1);
    // Drops calls made while the page opened, so the exact comparison below holds just the support
    // request.
    calls.clear();
    ASSERT_TRUE(tapName("contact_support"));
    EXPECT_EQ(takeSounds(), (Sounds{"click.mp3"}));
    EXPECT_EQ(calls, std::vector<std::string>{"host:support"});
    ASSERT_TRUE(tapName("credits"));
    EXPECT_EQ(takeSounds(), (Sounds{"click.mp3"}));
    frames(1);
    EXPECT_EQ(runningTag(), 3);
    Navigation::back();
    frames(1);
    // The same object as before: Help stayed underneath Credits and was not built anew.
    EXPECT_EQ(running(), help);
}

TEST_F(HelpSceneTest, BackStartsTheFirstChallengeOnlyOnTheFirstVisitOfTheFirstLaunch) {
    // `landsOn` is the tag of the scene running after back: 5 is the match screen, 1 the outcome
    // in the other cases.
    struct Case {
        const char* what;
        int launch, homeEnters;
        bool emptyCatalogue;
        int landsOn;
    };
    // Each later row changes one condition of the first, so a failure points to the condition that
    // was ignored.
    for (const Case& c : {Case{"first launch", 1, 1, false, 5}, Case{"first launch, second visit", 1, 2, false, 1},
                          Case{"second launch", 2, 1, false, 1}, Case{"no challenges at all", 1, 1, true, 1}}) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir dir;
        if (c.emptyCatalogue) {
            // Nothing creates `absent.json` in the fresh folder, so this manager has no challenges
            // to offer.
            ChallengeManager::setInstance(
                std::make_unique<ChallengeManager>(KeyValueStore::getInstance(), dir.file("absent.json")));
        }
        setLaunchCount(c.launch);
        openOverHome();
        // Set after the page is open, to override whatever opening Home did to the count. The
        // first two rows differ only here, so back has to read the count when it is pressed.
        GameManager::getInstance()->setHomeScreenEnterCount(c.homeEnters);
        releaseKey(KeyCode::Back);
        EXPECT_EQ(takeSounds(), (Sounds{"click.mp3"}));
        frames(1);
        EXPECT_EQ(runningTag(), c.landsOn);
        if (c.landsOn == 5) {
            const GameConfig& config = static_cast<GameScene*>(running())->getConfig();
            EXPECT_EQ(config.challengeIndex, 0);
            EXPECT_EQ(config.mode, GameMode::Challenge);
        }
        // Done before `dir` goes out of scope, and so that the next row does not inherit the empty
        // catalogue.
        ChallengeManager::setInstance(nullptr);
    }
}

TEST_F(HelpSceneTest, TheFirstVisitsBackSaysItLeadsToTheFirstChallenge) {
    for (int launch : {1, 2}) {
        SCOPED_TRACE(launch);
        setLaunchCount(launch);
        show(Navigation::createScreen(Navigation::Screen::Home));
        // Set between Home and Help, unlike in the test above, because the label is checked
        // without pressing back and the count must be in place when Help is built.
        GameManager::getInstance()->setHomeScreenEnterCount(1);
        Navigation::go(Navigation::Screen::Help);
        frames(1);
        help = dynamic_cast<HelpScene*>(running());
        ASSERT_NE(help, nullptr);
        // A missing child also gives null through the cast, so `says` tells directly whether the
        // label exists.
        const auto* says = dynamic_cast<const CLabel*>(help->getTopBar()->getChildByName("back-to"));
        EXPECT_EQ(says != nullptr, launch == 1);
        if (says) {
            EXPECT_EQ(says->getString(), "PLAY YOUR FIRST CHALLENGE");
        }
        // The label and the title take turns: when the label is there, the title is hidden.
        EXPECT_EQ(help->getTopBar()->getChildByName("title")->isVisible(), launch != 1);
    }
}

}  // namespace
