// Changing screens: every screen is reached through the one table, the ones still to come say so
// and leave the running screen alone, and start-up and the match's way out take their routes.
#include "app/services/Navigation.h"

#include <gtest/gtest.h>

#include "board/GameScene.h"
#include "board/HelpScene.h"
#include "challenges/ChallengeManager.h"
#include "challenges/ChallengesScene.h"
#include "menus/CreditsScene.h"
#include "menus/HomeScene.h"
#include "menus/MenuTestSupport.h"
#include "online/MPGameScene.h"
#include "online/MPMainScene.h"
#include "online/MPMatchingScene.h"

using namespace platform;
using Navigation::Screen;
using testing_support::matchConfig;
using testing_support::passAndPlay;

namespace {

// As a plain function for each class it fits the function pointer in the table below. dynamic_cast
// also accepts a class derived from S, and a null scene gives false.
template <class S>
bool isA(Scene* scene) {
    return dynamic_cast<S*>(scene) != nullptr;
}

class NavigationTest : public testing_support::MenuTest {
protected:
    // The start match is kept outside any one test. Left set, it would send a later leaveSplash()
    // to a match instead of home.
    void TearDown() override {
        Navigation::setStartMatch(std::nullopt);
        MenuTest::TearDown();
    }
    // A failed ASSERT in here leaves only this helper, and the calling test goes on. Tag 1 is the
    // home screen.
    void showHome() {
        show(Navigation::createScreen(Screen::Home));
        ASSERT_EQ(runningTag(), 1);
    }
};

// The tag alone would not tell two swapped rows apart: the table stamps it on whatever its
// factory built, so each row also names the screen's class.
TEST_F(NavigationTest, EveryScreenIsBuiltThroughTheTableWithItsTagOrSaysItIsNotThereYet) {
    const struct {
        Screen screen;
        int tag;
        bool built;
        // A pushed screen lies on top of the old one, which comes back when it leaves. The others
        // take the old one's place.
        bool pushed;
        bool (*isTheScreen)(Scene*);
    } cases[] = {
        {Screen::Home, 1, true, false, isA<HomeScene>},
        {Screen::Help, 2, true, true, isA<HelpScene>},
        {Screen::Credits, 3, true, true, isA<CreditsScene>},
        {Screen::Challenges, 4, true, false, isA<ChallengesScene>},
        {Screen::LocalMatch, 5, true, false, isA<GameScene>},
        {Screen::Lobby, 6, true, false, isA<MPMainScene>},
        {Screen::Matching, 7, true, false, isA<MPMatchingScene>},
        {Screen::OnlineMatch, 8, true, false, isA<MPGameScene>},
    };
    // Fails as soon as a screen is added to the navigation without a row here.
    ASSERT_EQ(Navigation::allScreens().size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(Navigation::screenName(c.screen));
        EXPECT_EQ(Navigation::sceneTag(c.screen), c.tag);
        EXPECT_EQ(Navigation::isBuilt(c.screen), c.built);
        EXPECT_EQ(Navigation::isPushed(c.screen), c.pushed);
        showHome();
        Scene* home = running();
        // The number of scenes tells the two ways apart: a push adds one, a replacement leaves it
        // as it was.
        const size_t stacked = director->getSceneCount();
        ::testing::internal::CaptureStderr();
        // A local match cannot be opened by its name alone because it needs a config, so it goes
        // through startMatch().
        if (c.screen == Screen::LocalMatch)
            Navigation::startMatch(passAndPlay(3, 3, 2));
        else
            Navigation::go(c.screen);
        // The change of scene takes effect in the next frame, so running() must not be read before
        // it. The capture stays open until then as well.
        frames(1);
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (c.built) {
            EXPECT_EQ(runningTag(), c.tag);
            EXPECT_TRUE(c.isTheScreen(running()));
            EXPECT_EQ(director->getSceneCount(), stacked + (c.pushed ? 1u : 0u));
        } else {
            EXPECT_EQ(running(), home);
            EXPECT_NE(said.find("not part of the game yet"), std::string::npos) << said;
        }
    }
}

// The same pointer comes back, not a new home screen: the one below was kept with its state.
TEST_F(NavigationTest, APushedScreenComesOffAgainUncoveringTheOneBelow) {
    showHome();
    Scene* home = running();
    Navigation::go(Screen::Credits);
    frames(1);
    ASSERT_EQ(runningTag(), 3);
    Navigation::back();
    frames(1);
    EXPECT_EQ(running(), home);
}

// Where a match leads on leaving depends on the mode in the config handed to leaveMatch(): home
// for pass-and-play, the challenges screen for a challenge.
TEST_F(NavigationTest, AMatchLeadsBackToTheMenuItCameFrom) {
    showHome();
    Navigation::startMatch(matchConfig(3, 3, {PlayerType::Human, PlayerType::Bot}, GameMode::QuickPlay));
    frames(1);
    ASSERT_EQ(runningTag(), 5);
    Navigation::leaveMatch(passAndPlay(3, 3, 2));
    frames(1);
    EXPECT_EQ(runningTag(), 1);

    // A challenge goes back to the challenges screen.
    Navigation::startMatch(matchConfig(3, 3, {PlayerType::Human, PlayerType::Bot}, GameMode::Challenge));
    frames(1);
    ASSERT_EQ(runningTag(), 5);
    Navigation::leaveMatch(matchConfig(3, 3, {PlayerType::Human, PlayerType::Bot}, GameMode::Challenge));
    frames(1);
    EXPECT_EQ(runningTag(), 4);
}

TEST_F(NavigationTest, AChallengeStartsAsTheCatalogueSetsItUpAndOnlyIfItExists) {
    showHome();
    Scene* home = running();
    // The two indices just outside the valid range, which runs from 0 to the total less one.
    for (int missing : {-1, ChallengeManager::getInstance()->getTotalChallenges()}) {
        EXPECT_FALSE(Navigation::startChallenge(missing)) << missing;
        frames(1);
        // A refused start must leave the running screen alone, even after a frame in which a
        // waiting change would have been carried out.
        EXPECT_EQ(running(), home);
    }
    ASSERT_TRUE(Navigation::startChallenge(0));
    frames(1);
    auto* match = dynamic_cast<GameScene*>(running());
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->getConfig().challengeIndex, 0);
    EXPECT_EQ(match->getConfig().mode, GameMode::Challenge);
    // One seat for the player and one for each bot the catalogue lists for this challenge.
    EXPECT_EQ(match->getConfig().players.size(), 1u + ChallengeManager::getInstance()->getBotsCount(0));
}

TEST_F(NavigationTest, TheSplashLeadsHomeOrToTheMatchAskedForAtStartUp) {
    // An empty scene is enough here, since leaveSplash() needs some running scene but not the
    // splash itself.
    show(Scene::create());
    Navigation::leaveSplash();
    frames(1);
    EXPECT_EQ(runningTag(), 1);

    // With a start match set, the same call goes straight to the board. The config has 4 rows, 3
    // columns and 3 players, and the checks below show that it arrives unchanged.
    Navigation::setStartMatch(passAndPlay(4, 3, 3));
    Navigation::leaveSplash();
    frames(1);
    ASSERT_EQ(runningTag(), 5);
    auto* match = dynamic_cast<GameScene*>(running());
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->getConfig().rows, 4);
    EXPECT_EQ(match->getPlayerCount(), 3);
}

} // namespace
