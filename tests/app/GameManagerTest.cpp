/*
 * Checks the manager that holds the game's settings and counters, picks its look and sends its
 * notifications. Each test makes its own manager over a store file of its own, so stored values
 * cannot leak between tests. Values are set through one manager or written straight into the
 * store, then read back, in places through a second manager that plays the part of the next run.
 * The director and its event dispatcher are shared by the whole program, so tests that change them
 * put them back.
 */
#include "app/services/GameManager.h"
#include "app/ServicesTestSupport.h"
#include "platform/scene/Director.h"
#include "platform/scene/EventDispatcher.h"

#include <gtest/gtest.h>

using testing_support::StoreFile;

// The first manager lives in an inner block and is gone before the file is opened again. The
// second one can therefore know only what reached the file.
TEST(GameManagerSettings, StoredValuesSurviveARestartAndMemoryValuesDoNot) {
    StoreFile file;
    {
        GameManager gm(*file.store);
        EXPECT_EQ(gm.getColorTheme(), ColorTheme::Light);
        EXPECT_EQ(gm.getUserSession(), 0);
        gm.incrUserSession();
        EXPECT_EQ(gm.getUserSession(), 1) << "the first run counts itself";
        gm.setColorTheme(ColorTheme::Dark);
        gm.setQuickDrawEnabled(true);
        gm.setRateAppBtnClicked(true);
        gm.incrBotPuzzleCompleteCount();
        gm.incrBotPuzzleCompleteCount();
        gm.setLastSelectedDifficulty(2);
        gm.setShowRateApp(true);
        gm.setHomeScreenEnterCount(3);
        gm.setGameScreenExitCount(5);
        gm.setUserIntractionEnabled(false);
    }
    // Every setter flushed on its own: a fresh store over the same file sees all of it.
    GameManager next(file.restart());
    // Counts on from the stored 1, so the result is 2. A counter kept in memory only would give 1
    // again.
    next.incrUserSession();
    EXPECT_EQ(next.getUserSession(), 2);
    EXPECT_EQ(next.getColorTheme(), ColorTheme::Dark);
    EXPECT_TRUE(next.isQuickDrawEnabled());
    EXPECT_TRUE(next.isRateAppBtnClicked());
    EXPECT_EQ(next.getBotPuzzleCompleteCount(), 2);
    EXPECT_EQ(next.getLastSelectedDifficulty(), 2);
    // From here on the values live in memory only: the new manager shows its defaults, not the
    // true, 3, 5 and false set before.
    EXPECT_FALSE(next.getShowRateApp());
    EXPECT_EQ(next.getHomeScreenEnterCount(), 0);
    EXPECT_EQ(next.getGameScreenExitCount(), 0);
    EXPECT_TRUE(next.getUserIntractionEnabled());
}

// The counters stop at the largest int, since adding one more would overflow. The puzzle counter
// starts one below it: the first call reaches 2147483647 and the second changes nothing.
TEST(GameManagerSettings, CountersAtTheTopOfTheirRangeStayThere) {
    StoreFile file;
    file.store->setIntegerForKey("session_count", 2147483647);
    file.store->setIntegerForKey("bot_puzzle_complete_count", 2147483646);
    GameManager gm(*file.store);
    gm.incrUserSession();
    gm.incrBotPuzzleCompleteCount();
    gm.incrBotPuzzleCompleteCount();
    EXPECT_EQ(gm.getUserSession(), 2147483647);
    EXPECT_EQ(gm.getBotPuzzleCompleteCount(), 2147483647);
}

TEST(GameManagerSettings, ThemeIsReadOnceAndOddStoredValuesMeanLight) {
    StoreFile file;
    // 5 is no theme. A stored number is checked before it becomes a ColorTheme, with Light as the
    // fallback.
    file.store->setIntegerForKey("color_theme", 5);
    GameManager gm(*file.store);
    EXPECT_EQ(gm.getColorTheme(), ColorTheme::Light);
    file.store->setIntegerForKey("color_theme", 1);
    EXPECT_EQ(gm.getColorTheme(), ColorTheme::Light) << "read when the manager is made, not later";
    // A manager made after the store was changed does see the 1, so the value was written and only
    // the older manager kept its own copy.
    EXPECT_EQ(GameManager(*file.store).getColorTheme(), ColorTheme::Dark);
}

// A ratio exactly on a boundary belongs to the class above it: 1184 / 800 = 1.48 is class 2, while
// 1183.9 / 800 = 1.479875 is still class 1.
TEST(GameManagerLook, ScreenHeightClassBoundariesFallIntoTheHigherClass) {
    // Visible heights for a width of 800, as the view computes them from window sizes.
    const struct { float height; int type; } cases[] = {
        {1066.67f, 1},  // 4:3
        {1183.9f, 1},  {1184, 2},   // 1.48
        {1200, 2},                  // 3:2
        {1295.9f, 2},  {1296, 3},   // 1.62
        {1422.22f, 3},              // 16:9
        {1583.9f, 3},  {1584, 4},   // 1.98
        {1600, 4},                  // 2:1
        {1679.9f, 4},  {1680, 5},   // 2.1
        {1733.33f, 5},              // 19.5:9
    };
    for (const auto& c : cases)
        EXPECT_EQ(GameManager::screenHeightTypeForRatio(c.height / 800.0f), c.type) << c.height;

    // And from a real view: 1080 x 2268 pixels is exactly 2.1.
    StoreFile file;
    GameManager gm(*file.store);
    auto* director = platform::Director::getInstance();
    const platform::Size saved = director->getFrameSize();
    director->setFrameSize(1080, 2268);
    EXPECT_EQ(gm.getScreenHeightType(), 5);
    // 2048 / 1536 = 1.33, the lowest class. The same manager gives both answers, so the class
    // follows the present frame and is not kept from the first call.
    director->setFrameSize(1536, 2048);
    EXPECT_EQ(gm.getScreenHeightType(), 1);
    director->setFrameSize(saved.width, saved.height);
}

TEST(GameManagerLook, PlayerColourTablesAndOutOfRangeSeats) {
    StoreFile file;
    GameManager gm(*file.store);
    // Wrapping must work for negative indices too, where the C++ remainder is negative: -1 % 4 is
    // -1, yet the seat has to be 3. The smallest int is written as a subtraction because its
    // digits alone do not fit an int.
    const struct { int index; platform::Color3B normal, strong; } seats[] = {
        {0, {247, 155, 142}, {244, 113, 94}},
        {1, {122, 201, 244}, {31, 164, 237}},
        {2, {255, 210, 0}, {255, 168, 0}},
        {3, {121, 200, 121}, {79, 183, 79}},
        // Indices from the network outside 0..3 wrap onto the four seats.
        {4, {247, 155, 142}, {244, 113, 94}},
        {7, {121, 200, 121}, {79, 183, 79}},
        {-1, {121, 200, 121}, {79, 183, 79}},
        {-2147483647 - 1, {247, 155, 142}, {244, 113, 94}},
        {2147483647, {121, 200, 121}, {79, 183, 79}},
    };
    for (const auto& s : seats) {
        EXPECT_EQ(gm.getPlayerColor(s.index, false), s.normal.packed()) << s.index;
        EXPECT_EQ(gm.getPlayerColor(s.index, true), s.strong.packed()) << s.index;
    }
}

TEST(GameManagerFrame, NotificationsReachListenersAndOverlongNamesAreRefused) {
    auto* dispatcher = platform::Director::getInstance()->getEventDispatcher();
    std::vector<std::string> heard;
    // All notifications travel as one event, "custom_event", and the name itself is the payload.
    auto* listener = dispatcher->addCustomEventListener(
        "custom_event", [&](platform::EventCustom& e) { heard.push_back(e.getPayload()); });
    StoreFile file;
    GameManager gm(*file.store);
    gm.triggerNotification("avatar_change");
    gm.triggerNotification(std::string(29, 'n'));
    ::testing::internal::CaptureStderr();
    // One character past the limit: the name is dropped with a message on stderr and is not cut to
    // fit. The list of heard names below shows that no shortened form arrived.
    gm.triggerNotification(std::string(30, 'x'));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("longer than 29"), std::string::npos);
    // The listener writes into a local vector, while the dispatcher outlives the test, so it must
    // be removed before the vector goes.
    dispatcher->removeEventListener(listener);
    EXPECT_EQ(heard, (std::vector<std::string>{"avatar_change", std::string(29, 'n')}));
}
