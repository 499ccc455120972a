// The home screen and its set-up popups, driven like a player: the match each set-up starts, the
// pagers' ends, the stored difficulty, the back key over a popup, the rate-app offers and the
// theme switch.
#include "menus/HomeScene.h"
#include "menus/QuitGamePopup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "menus/MenuTestSupport.h"
#include "menus/PassNPlayPopup.h"
#include "menus/QuickPlayPopup.h"
#include "menus/RateAppPopup.h"
#include "platform/render/Sprite.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageView.h"
#include "ui/CButton.h"
#include "ui/CLabel.h"

using namespace platform;

namespace {

using Sounds = std::vector<std::string>;

// Drives the home screen through named taps, touches and key releases, moving time forward by hand
// between them. A test sets the frame size, launch count or host first, because the screen takes
// them into account as it opens, then calls openHome, acts, and reads the outcome from the running
// scene, the popup on it, the recorded sounds and the recorded host calls. Animations take time,
// so the waits between steps are part of each test. The sound record is emptied whenever it is
// read, so each check covers only what came since the last one.
class HomeTest : public testing_support::MenuTest {
protected:
    // May be called more than once in a test: each call builds and shows another home screen and
    // moves the home pointer to it. The check on the built scene is an EXPECT because an ASSERT
    // cannot stand in a function that returns a value.
    HomeScene* openHome() {
        Ref<HomeScene> built = HomeScene::createScene();
        EXPECT_TRUE(built);
        home = built.get();
        show(built);
        advance(0.6f);  // every intro has finished
        takeSounds();
        return home;
    }
    // Relies on every page having its label as first child; the cast is unchecked, so a page built
    // in another way must not be passed here.
    static std::vector<std::string> pageTexts(const OptionPager& pager) {
        std::vector<std::string> texts;
        for (const Ref<Node>& page : pager.view()->getPages())
            texts.push_back(static_cast<CLabel*>(page->getChildren().front().get())->getString());
        return texts;
    }
    // Null while any other kind of scene runs, which is how the tests tell that a match has
    // started.
    GameScene* runningMatch() const { return dynamic_cast<GameScene*>(running()); }
    // The set-up popup of the button; pass-and-play sits in the online lobby, one tap further.
    bool openSetup(const std::string& opener) {
        if (!tapName(opener)) return false;
        if (opener != "multiplayer") return true;
        advance(0.1f);
        EXPECT_EQ(runningTag(), Navigation::sceneTag(Navigation::Screen::Lobby));
        return tapName("pass_n_play");
    }

    // Not an owner: the scene shown is kept alive elsewhere, and after a theme switch this still
    // names the earlier screen.
    HomeScene* home = nullptr;
};

TEST_F(HomeTest, QuickPlayStartsTheChosenMatchAndRemembersTheDifficulty) {
    director->setFrameSize(800, 1600);  // height class 4
    openHome();
    ASSERT_TRUE(tapName("quick_play"));
    EXPECT_EQ(takeSounds(), (Sounds{"popup.mp3"})) << "no click: the popup's own sound";
    advance(0.7f);
    QuickPlayPopup* popup = popupOnScreen<QuickPlayPopup>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(pageTexts(popup->gridSizePager()), (std::vector<std::string>{"6 x 4", "7 x 5", "8 x 5"}));
    EXPECT_EQ(pageTexts(popup->botsPager()), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(pageTexts(popup->difficultyPager()), (std::vector<std::string>{"Easy", "Medium", "Hard", "Expert"}));
    EXPECT_EQ(popup->difficultyPager().currentPage(), 0) << "nothing stored: Easy";

    // From the first pages, one tap leads to 7 x 5, two taps to 3 bots and two to Hard, which are
    // the values the match must start with.
    for (const char* arrow : {"next_grid_size", "next_total_bots", "next_total_bots", "next_difficulty", "next_difficulty"})
        ASSERT_TRUE(tapName(arrow)) << arrow;
    ASSERT_TRUE(tapName("play"));
    // The two waits bracket the start of the match: at 0.55 s home still runs, at 0.65 s the match
    // does.
    advance(0.55f);
    EXPECT_EQ(runningTag(), 1) << "the match waits for the popup to fly out";
    advance(0.1f);
    ASSERT_NE(runningMatch(), nullptr);
    const GameConfig& config = runningMatch()->getConfig();
    EXPECT_EQ(config.rows, 7);
    EXPECT_EQ(config.cols, 5);
    // The person comes first, followed by the three bots chosen.
    EXPECT_EQ(config.players, (std::vector<PlayerType>{PlayerType::Human, PlayerType::Bot, PlayerType::Bot, PlayerType::Bot}));
    EXPECT_EQ(config.mode, GameMode::QuickPlay);
    // Difficulty travels as the page index, so Hard, the third of the four pages, is 2 both in the
    // match and in the store.
    EXPECT_EQ(config.difficulty, 2);
    EXPECT_EQ(GameManager::getInstance()->getLastSelectedDifficulty(), 2);

    // A new home screen and popup show what is kept between set-ups: the difficulty is, while the
    // number of bots starts at the first page again.
    openHome();
    ASSERT_TRUE(tapName("quick_play"));
    EXPECT_EQ(popupOnScreen<QuickPlayPopup>()->difficultyPager().currentPage(), 2) << "Hard again";
    EXPECT_EQ(popupOnScreen<QuickPlayPopup>()->botsPager().currentPage(), 0);
}

TEST_F(HomeTest, ASwipedPagerChoosesThePageTheMatchStartsWith) {
    director->setFrameSize(800, 1600);  // height class 4
    openHome();
    ASSERT_TRUE(tapName("quick_play"));
    advance(0.7f);
    QuickPlayPopup* popup = popupOnScreen<QuickPlayPopup>();
    ASSERT_NE(popup, nullptr);
    // A finger drawn leftwards across the grid-size pager, in steps as a real drag arrives.
    const Vec2 from = centreOf(popup->gridSizePager().view());
    events()->dispatchTouch(TouchPhase::Began, from);
    // Ten moves of 20 units end 200 to the left of the centre, the same point where the finger
    // lifts.
    for (int step = 1; step <= 10; ++step) events()->dispatchTouch(TouchPhase::Moved, from - Vec2(20.0f * step, 0));
    events()->dispatchTouch(TouchPhase::Ended, from - Vec2(200, 0));
    advance(0.5f);
    EXPECT_EQ(popup->gridSizePager().currentPage(), 1);
    EXPECT_EQ(popup->botsPager().currentPage(), 0) << "only the pager under the finger moves";

    // The match must take its grid from the swiped page just as it does from one reached by an
    // arrow.
    ASSERT_TRUE(tapName("play"));
    advance(0.65f);
    ASSERT_NE(runningMatch(), nullptr);
    EXPECT_EQ(runningMatch()->getConfig().rows, 7);
    EXPECT_EQ(runningMatch()->getConfig().cols, 5);
}

TEST_F(HomeTest, AStoredDifficultyOutsideThePagesOpensOnTheNearestPage) {
    const int last = static_cast<int>(QuickPlayPopup::difficultyPages().size()) - 1;
    openHome();
    // Values inside the range are kept, those outside go to the nearer end: -3 opens page 0 and 99
    // opens the last page.
    for (const auto& [stored, page] : {std::pair{-3, 0}, std::pair{1, 1}, std::pair{3, 3}, std::pair{99, last}}) {
        GameManager::getInstance()->setLastSelectedDifficulty(stored);
        // The popup is only created, never shown, so the page has to be settled by the time
        // createPopup returns.
        Ref<QuickPlayPopup> popup = QuickPlayPopup::createPopup(home);
        ASSERT_TRUE(popup);
        EXPECT_EQ(popup->difficultyPager().currentPage(), page) << stored;
    }
}

TEST_F(HomeTest, PassAndPlayStartsAMatchOfPeopleOnly) {
    director->setFrameSize(800, 1733);  // height class 5
    openHome();
    ASSERT_TRUE(openSetup("multiplayer"));
    // The click belongs to the button that leads to the lobby, the popup sound to the
    // pass-and-play button there.
    EXPECT_EQ(takeSounds(), (Sounds{"click.mp3", "popup.mp3"}));
    advance(0.7f);
    PassNPlayPopup* popup = popupOnScreen<PassNPlayPopup>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(pageTexts(popup->gridSizePager()), (std::vector<std::string>{"8 x 4", "9 x 5", "10 x 5"}));
    // Two taps on each pager lead to its third page: 10 x 5, and four players.
    for (const char* arrow : {"next_grid_size", "next_grid_size", "next_total_players", "next_total_players"})
        ASSERT_TRUE(tapName(arrow)) << arrow;
    ASSERT_TRUE(tapName("play"));
    advance(0.65f);
    ASSERT_NE(runningMatch(), nullptr);
    const GameConfig& config = runningMatch()->getConfig();
    EXPECT_EQ(config.rows, 10);
    EXPECT_EQ(config.cols, 5);
    EXPECT_EQ(config.players, std::vector<PlayerType>(4, PlayerType::Human));
    EXPECT_EQ(config.mode, GameMode::PassAndPlay);
}

TEST_F(HomeTest, PagerArrowsAtEitherEndDoNothingAndPlayNothing) {
    struct Case {
        const char* opener;
        const char* pager;  // the arrows' stem
        int pages;
    };
    const int difficulties = static_cast<int>(QuickPlayPopup::difficultyPages().size());
    for (const Case& c : {Case{"quick_play", "difficulty", difficulties}, Case{"quick_play", "grid_size", 3},
                          Case{"quick_play", "total_bots", 3}, Case{"multiplayer", "grid_size", 3},
                          Case{"multiplayer", "total_players", 3}}) {
        SCOPED_TRACE(std::string(c.opener) + " " + c.pager);
        openHome();
        ASSERT_TRUE(openSetup(c.opener));
        advance(0.7f);
        takeSounds();
        // The pager carries the bare stem as its name and its arrows add a prefix: "difficulty"
        // goes with "prev_difficulty" and "next_difficulty". Renaming one of them in a popup
        // breaks this lookup.
        PageView* view = dynamic_cast<PageView*>(popupOnScreen<CPopup>()->getChildByName(c.pager));
        ASSERT_NE(view, nullptr);
        const std::string prev = std::string("prev_") + c.pager, next = std::string("next_") + c.pager;
        // An arrow leading nowhere looks spent: faint beside the full one.
        const Node* prevArrow = popupOnScreen<CPopup>()->getChildByName(prev);
        const Node* nextArrow = popupOnScreen<CPopup>()->getChildByName(next);
        ASSERT_TRUE(prevArrow && nextArrow);
        // Gives whether the previous and the next arrow are faint, in that order, read afresh on
        // each call; below 128, about half of full opacity, counts as faint.
        auto faint = [&] { return std::pair(prevArrow->getOpacity() < 128, nextArrow->getOpacity() < 128); };
        // The popup has just opened on its first page, so this tap has nowhere to go.
        ASSERT_TRUE(tapName(prev));
        EXPECT_EQ(view->getCurrentPageIndex(), 0);
        EXPECT_TRUE(takeSounds().empty());
        EXPECT_EQ(faint(), std::pair(true, false));
        // One tap fewer than there are pages reaches the end: four pages take three taps and give
        // three clicks.
        for (int i = 1; i < c.pages; ++i) ASSERT_TRUE(tapName(next));
        EXPECT_EQ(takeSounds(), Sounds(static_cast<size_t>(c.pages - 1), "click.mp3"));
        ASSERT_TRUE(tapName(next));
        EXPECT_EQ(view->getCurrentPageIndex(), c.pages - 1);
        EXPECT_TRUE(takeSounds().empty());
        EXPECT_EQ(faint(), std::pair(false, true));
        // One step back from the last page is a middle page only when there are at least three
        // pages, so a shorter pager would need another check here.
        ASSERT_TRUE(tapName(prev));
        EXPECT_EQ(faint(), std::pair(false, false)) << "a middle page leads both ways";
    }
}

TEST_F(HomeTest, TheCornerButtonAndTheBackKeyCloseOnlyThePopup) {
    openHome();
    ASSERT_TRUE(tapName("quick_play"));
    advance(0.7f);
    ASSERT_TRUE(tapName("close"));
    advance(1.0f);
    EXPECT_EQ(running(), home) << "closing starts nothing";
    EXPECT_EQ(popupOnScreen<CPopup>(), nullptr);

    ASSERT_TRUE(tapName("quick_play"));
    advance(0.7f);
    releaseKey(KeyCode::Back);
    advance(1.0f);
    EXPECT_EQ(running(), home);
    EXPECT_EQ(popupOnScreen<CPopup>(), nullptr);
    EXPECT_FALSE(director->isEnded());

    // The gate is held by the shared game manager, so it is opened again below; otherwise the back
    // keys that follow would be ignored.
    GameManager::getInstance()->setUserIntractionEnabled(false);
    releaseKey(KeyCode::Back);
    frames(1);
    EXPECT_FALSE(director->isEnded()) << "the gate holds the back key too";
    GameManager::getInstance()->setUserIntractionEnabled(true);
    // Back on the home screen asks first: NO, the back key and the corner keep the game; YES ends it.
    for (const char* keep : {"no", "back-key", "close"}) {
        SCOPED_TRACE(keep);
        releaseKey(KeyCode::Back);
        advance(0.7f);
        ASSERT_NE(popupOnScreen<QuitGamePopup>(), nullptr);
        // "back-key" is no button's name but a marker for releasing the key a second time, now
        // with the popup open.
        if (std::string(keep) == "back-key")
            releaseKey(KeyCode::Back);
        else
            ASSERT_TRUE(tapName(keep));
        advance(1.0f);
        EXPECT_EQ(popupOnScreen<CPopup>(), nullptr);
        EXPECT_FALSE(director->isEnded());
    }
    releaseKey(KeyCode::Back);
    advance(0.7f);
    ASSERT_TRUE(tapName("yes"));
    advance(1.0f);
    EXPECT_TRUE(director->isEnded());
}

TEST_F(HomeTest, TheRatePopupIsOfferedOnTheThirdAndSeventhLaunchOnlyAndNeverAfterRating) {
    for (int launch = 1; launch <= 8; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        setLaunchCount(launch);
        // Setting the enter count to zero makes the next home screen count as the first of a run,
        // so eight launches fit in one test.
        GameManager::getInstance()->setHomeScreenEnterCount(0);
        openHome();
        advance(0.2f);
        EXPECT_EQ(popupOnScreen<RateAppPopup>() != nullptr, launch == 3 || launch == 7);
        // The very first home screen of all pushes the help screen instead.
        EXPECT_EQ(runningTag(), launch == 1 ? 2 : 1);
        // The enter count is not reset here, so this is the second home screen of the same run.
        openHome();
        EXPECT_EQ(popupOnScreen<RateAppPopup>(), nullptr) << "only on the first home screen of the run";
    }

    // The loop never tapped the rating button, so the third launch still offers the popup.
    setLaunchCount(3);
    GameManager::getInstance()->setHomeScreenEnterCount(0);
    openHome();
    advance(0.7f);
    ASSERT_TRUE(tapName("rate_app"));
    ASSERT_TRUE(tapName("rate_app"));
    // Each tap records the event first and then the request to the host, and a second tap repeats
    // both.
    EXPECT_EQ(calls, (std::vector<std::string>{"rate_app {\"triggered_by\":\"home_screen\"}", "host:rate",
                                               "rate_app {\"triggered_by\":\"home_screen\"}", "host:rate"}));
    EXPECT_EQ(takeSounds(), (Sounds{"click.mp3", "click.mp3"}));
    EXPECT_NE(popupOnScreen<RateAppPopup>(), nullptr) << "it stays open";

    // Launch count and enter count are again those that brought the offer above; only the rating
    // given in between can hold it back.
    GameManager::getInstance()->setHomeScreenEnterCount(0);
    openHome();
    EXPECT_EQ(popupOnScreen<RateAppPopup>(), nullptr) << "never again by itself";
    ASSERT_TRUE(tapName("rate_app"));
    EXPECT_NE(popupOnScreen<RateAppPopup>(), nullptr) << "the home screen's button still opens it";
}

TEST_F(HomeTest, TheThemeButtonRebuildsTheScreenInTheOtherThemeAndTheChoiceSurvivesARestart) {
    openHome();
    HomeScene* light = home;
    // Looks the button up in the running scene on every call, since the switch replaces the scene
    // and the button with it.
    auto themeIcon = [this] {
        auto* button = dynamic_cast<CButton*>(running()->getChildByName("theme"));
        return static_cast<Sprite*>(button->getVtrChildren().front().get())->getSpriteFrameName();
    };
    EXPECT_EQ(themeIcon(), "light_off.png");
    ASSERT_TRUE(tapName("theme"));
    frames(1);
    ASSERT_NE(running(), light);
    EXPECT_EQ(runningTag(), 1);
    EXPECT_EQ(static_cast<BaseScene*>(running())->getColorTheme(), ColorTheme::Dark);
    EXPECT_EQ(themeIcon(), "light_on.png");
    EXPECT_EQ(calls, (std::vector<std::string>{"theme_changed {\"color\":\"dark\"}"}));
    EXPECT_EQ(takeSounds(), (Sounds{"click.mp3"}));

    // A second store on the same path reads what is in the file, so the choice must have been
    // written by now, without waiting for the first store to close.
    KeyValueStore reopened(KeyValueStore::getInstance().getPath());
    EXPECT_EQ(GameManager(reopened).getColorTheme(), ColorTheme::Dark) << "the next launch starts dark";

    // Gives the rebuilt screen the same time as openHome does for its intros before the next tap.
    advance(0.6f);
    ASSERT_TRUE(tapName("theme"));
    frames(1);
    EXPECT_EQ(static_cast<BaseScene*>(running())->getColorTheme(), ColorTheme::Light);
    EXPECT_EQ(calls.back(), "theme_changed {\"color\":\"light\"}");
}

TEST_F(HomeTest, WithoutAPageToOpenRatingAndMoreAppsAreNotOffered) {
    // Set before the screen is built, because the buttons are left out at that point. The cast to
    // a reference throws if the test host is not the one installed.
    dynamic_cast<testing_support::RecordingHost&>(platform::HostBridge::getInstance()).appPages = false;
    setLaunchCount(3);
    GameManager::getInstance()->setHomeScreenEnterCount(0);
    openHome();
    advance(0.7f);
    EXPECT_EQ(popupOnScreen<RateAppPopup>(), nullptr) << "the third launch offers no rating";
    EXPECT_EQ(running()->getChildByName("rate_app"), nullptr);
    EXPECT_EQ(running()->getChildByName("more_apps"), nullptr);
    // The three left stand centred under the large buttons.
    float xs = 0;
    for (const char* name : {"help", "share", "theme"}) {
        const Node* button = running()->getChildByName(name);
        ASSERT_NE(button, nullptr) << name;
        xs += button->getPositionX();
    }
    // The mean of the three positions is the middle of the row: buttons at 100, 200 and 300 would
    // give 200, which must be where the large button stands.
    EXPECT_NEAR(xs / 3, home->getLayer()->getChildByName("quick_play")->getPositionX(), 0.5f);
    ASSERT_TRUE(tapName("share"));
    EXPECT_EQ(calls, (std::vector<std::string>{"share_app ", "host:share"}));
}

TEST_F(HomeTest, ShareAndMoreAppsGoToTheHostAndTheScreenButtonsOpenTheirScreens) {
    openHome();
    ASSERT_TRUE(tapName("share"));
    ASSERT_TRUE(tapName("more_apps"));
    // An event without parameters is recorded with an empty text after its name, hence the
    // trailing space.
    EXPECT_EQ(calls, (std::vector<std::string>{"share_app ", "host:share", "more_apps ", "host:more_apps"}));
    EXPECT_EQ(takeSounds(), (Sounds{"click.mp3", "click.mp3"}));

    ASSERT_TRUE(tapName("help"));
    EXPECT_EQ(takeSounds(), (Sounds{"click.mp3"}));
    EXPECT_EQ(calls.back(), "help ");
    frames(1);
    EXPECT_EQ(runningTag(), 2);
    // Help lies on top of home, so going back must bring up the very same scene and not a new one.
    Navigation::back();
    frames(1);
    EXPECT_EQ(running(), home);

    ASSERT_TRUE(tapName("challenges"));
    EXPECT_EQ(takeSounds(), (Sounds{"click.mp3"}));
    frames(1);
    EXPECT_EQ(runningTag(), 4);
    // Two calls each from share and more apps and one from help make five; opening the challenges
    // adds none.
    EXPECT_EQ(calls.size(), 5u);
}

TEST_F(HomeTest, OnASquatScreenTheMainLayerIsSmallerAndComesBackToThatSizeAfterAPopup) {
    director->setFrameSize(800, 1000);  // height class 1
    openHome();
    EXPECT_FLOAT_EQ(home->getLayer()->getScale(), 0.9f);
    ASSERT_TRUE(tapName("quick_play"));
    advance(0.7f);
    // The popup shrinks the layer relative to its own scale: 0.9 times 0.95 is 0.855. Closing must
    // return it to 0.9, where a fixed return to 1 would make it too large for this screen.
    EXPECT_FLOAT_EQ(home->getLayer()->getScale(), 0.9f * 0.95f);
    releaseKey(KeyCode::Back);
    advance(1.0f);
    EXPECT_FLOAT_EQ(home->getLayer()->getScale(), 0.9f);
}

} // namespace
