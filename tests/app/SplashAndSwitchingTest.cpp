// Start-up and screen switching: the splash's launch count, sheet and hand-over, and loadScene's
// replace and push at the next frame.
#include "app/SplashScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/services/GameManager.h"
#include "app/services/Navigation.h"
#include "app/ScreenTestSupport.h"
#include "platform/host/Device.h"
#include "platform/host/HostBridge.h"
#include "platform/render/TextureCache.h"
#include "platform/scene/Scene.h"
#include "platform/storage/KeyValueStore.h"

using namespace platform;

namespace {

using Log = std::vector<std::string>;

// A screen that logs when it enters, leaves and is destroyed.
class LoggedScene : public Scene {
public:
    // The log is attached only after init(), so it must be set before the scene enters, leaves or
    // is destroyed; each of those writes to it. The log must outlive the scene.
    static Ref<LoggedScene> create(const std::string& name, Log* log) {
        Ref<LoggedScene> s(new LoggedScene());
        s->init();
        s->setName(name);
        s->log = log;
        return s;
    }
    void onEnter() override {
        Scene::onEnter();
        log->push_back(getName() + ".enter");
    }
    void onExit() override {
        // Logged before the base class leaves, while entering is logged after the base class has
        // entered, so both entries are written while the scene is still active.
        log->push_back(getName() + ".exit");
        Scene::onExit();
    }
    ~LoggedScene() override { log->push_back(getName() + ".destroyed"); }
    Log* log = nullptr;
};

class SwitchingTest : public testing_support::ScreenTest {
protected:
    // The start match is static state that would carry over into the next test. The base class
    // then resets the Director while log still exists, so scenes released there can still write to
    // it.
    void TearDown() override {
        Navigation::setStartMatch(std::nullopt);
        ScreenTest::TearDown();
    }
    Log log;
};

TEST_F(SwitchingTest, ReplaceReleasesTheOldScreenAtTheNextFrame) {
    show(LoggedScene::create("home", &log));
    log.clear();
    GameManager::getInstance()->loadScene(LoggedScene::create("match", &log), false);
    EXPECT_EQ(director->getRunningScene()->getName(), "home") << "nothing changes before the next frame";
    EXPECT_TRUE(log.empty());
    frames(1);
    EXPECT_EQ(director->getRunningScene()->getName(), "match");
    // The new screen enters before the old one is destroyed. The test keeps no reference to
    // "home", so it goes as soon as the Director lets go of it.
    EXPECT_EQ(log, (Log{"home.exit", "match.enter", "home.destroyed"}));
    EXPECT_EQ(director->getSceneCount(), 1u);
}

TEST_F(SwitchingTest, PushKeepsTheOldScreenUnderneathUntilPopped) {
    // Kept in a Ref so that the pointer can be compared after the pop.
    Ref<LoggedScene> home = LoggedScene::create("home", &log);
    show(home);
    log.clear();
    GameManager::getInstance()->loadScene(LoggedScene::create("help", &log), true);
    frames(1);
    EXPECT_EQ(director->getRunningScene()->getName(), "help");
    EXPECT_EQ(director->getSceneCount(), 2u);
    director->popScene();
    frames(1);
    EXPECT_EQ(director->getRunningScene(), home.get());
    // "home" leaves and enters again but is never destroyed, while the popped "help" is destroyed
    // only after "home" is back.
    EXPECT_EQ(log, (Log{"home.exit", "help.enter", "help.exit", "home.enter", "help.destroyed"}));
}

TEST_F(SwitchingTest, NoScreenKeepsTheCurrentOneAndSaysSo) {
    Ref<LoggedScene> home = LoggedScene::create("home", &log);
    show(home);
    // A missing screen must be refused in both modes: neither a replace nor a push may change the
    // running scene or the scene count.
    for (bool push : {false, true}) {
        ::testing::internal::CaptureStderr();
        GameManager::getInstance()->loadScene(nullptr, push);
        frames(1);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("could not be built"), std::string::npos) << said;
        EXPECT_EQ(director->getRunningScene(), home.get());
        EXPECT_EQ(director->getSceneCount(), 1u);
    }
}

TEST_F(SwitchingTest, SplashCountsTheLaunchAndHandsOverOnceTheSheetIsIn) {
    // Each home screen that appears counts itself.
    const int entersBefore = GameManager::getInstance()->getHomeScreenEnterCount();
    // The counter belongs to a singleton and keeps growing across tests, so only the difference
    // from the start is meaningful.
    const auto homesShown = [&] { return GameManager::getInstance()->getHomeScreenEnterCount() - entersBefore; };
    const int sessions = GameManager::getInstance()->getUserSession();
    show(SplashScene::createScene());
    EXPECT_EQ(GameManager::getInstance()->getUserSession(), sessions + 1);

    // The loader thread's answer comes on a frame; then 0.1 s passes before the hand-over.
    for (int i = 0; i < 600 && homesShown() == 0; ++i) {
        // Lets the loader thread finish, then runs one frame to deliver its answer. The limit of
        // 600 turns makes a hand-over that never comes fail the test instead of hanging it.
        TextureCache::getInstance().waitUntilIdle();
        frames(1);
    }
    EXPECT_EQ(homesShown(), 1);
    EXPECT_EQ(director->getRunningScene()->getTag(), Navigation::sceneTag(Navigation::Screen::Home));
    // The hand-over is expected even without the art; only the check of a frame from the sheet
    // depends on it.
    if (hasSheet) {
        EXPECT_TRUE(SpriteFrameCache::getInstance().hasSpriteFrame("round_rect_2.png"));
    }
}

TEST_F(SwitchingTest, SecondSheetCompletionDoesNothing) {
    // Each home screen that appears counts itself.
    const int entersBefore = GameManager::getInstance()->getHomeScreenEnterCount();
    const auto homesShown = [&] { return GameManager::getInstance()->getHomeScreenEnterCount() - entersBefore; };
    // Built by hand inside a plain scene, so that the test holds the splash itself and can call
    // its completion directly.
    Ref<SplashScene> splash = SplashScene::create();
    Ref<Scene> scene = Scene::create();
    scene->addChild(splash);
    show(scene);
    Texture* sheet = TextureCache::getInstance().addImage("pListFiles/game-assets-1.png");
    ASSERT_NE(sheet, nullptr) << "the game's sheet is not in the assets";

    splash->textureLoadedCallBack(sheet);
    advance(0.05f);
    splash->textureLoadedCallBack(sheet);  // e.g. the asynchronous load answering as well
    // 0.05 + 0.06 = 0.11 s have passed since the first completion, but only 0.06 s since the
    // second. A repeat that restarted the wait would still show no home screen here.
    advance(0.06f);
    EXPECT_EQ(homesShown(), 1) << "the hand-over keeps its 0.1 s from the first completion";
    splash->textureLoadedCallBack(sheet);
    advance(0.2f);
    EXPECT_EQ(homesShown(), 1);
    // At least 3 and not exactly 3, because the splash's own asynchronous load may answer as well.
    EXPECT_GE(splash->getTextureLoadedCount(), 3);
}

TEST_F(SwitchingTest, SheetThatCannotBeLoadedIsReportedAndTheGameGoesOn) {
    // Each home screen that appears counts itself.
    const int entersBefore = GameManager::getInstance()->getHomeScreenEnterCount();
    const auto homesShown = [&] { return GameManager::getInstance()->getHomeScreenEnterCount() - entersBefore; };
    Ref<SplashScene> splash = SplashScene::create();
    Ref<Scene> scene = Scene::create();
    scene->addChild(splash);
    // Box records are kept device-wide, so older ones must go before this test counts its own.
    Device::clearRecords();
    // The failed answer comes before the splash has entered. Exactly one box is expected after
    // show(), so the loader's own answer must not add a second.
    splash->textureLoadedCallBack(nullptr);  // the first answer, before the loader's own
    show(scene);
    const auto boxes = Device::getShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error!");
    EXPECT_NE(boxes[0].text.find("game-assets-1.plist"), std::string::npos) << boxes[0].text;
    // Past the 0.1 s wait, the home screen must appear although the sheet was reported as missing.
    advance(0.2f);
    EXPECT_EQ(homesShown(), 1);
}

TEST_F(SwitchingTest, BackKeyOnTheSplashEndsTheApp) {
    show(SplashScene::createScene());
    // Sends a press followed by a release; the end of the app is checked one frame later.
    releaseKey(KeyCode::Back);
    frames(1);
    EXPECT_TRUE(director->isEnded());
}

TEST_F(SwitchingTest, LaunchSetsTheViewUpConnectsTheHostAndRunsTheSplashFirst) {
    // Set to 1 so that the factor of 2 checked below can only come from the launch.
    director->setContentScaleFactor(1);
    HostBridge::setInstance(nullptr);  // the desktop host, as the program has it
    KeyValueStore& store = KeyValueStore::getInstance();
    store.deleteValueForKey("player_id");
    ::AppDelegate app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    // One frame both delivers the host's answer and makes the splash scene the running one.
    frames(1);
    EXPECT_EQ(store.getStringForKey("player_id").size(), 32u) << "the host's user id arrives and is stored";
    EXPECT_FLOAT_EQ(director->getContentScaleFactor(), 2);
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60);
    // The fixture's frame is 800 x 1280, and the launch must keep the full 800 of the width
    // visible.
    EXPECT_FLOAT_EQ(director->getVisibleSize().width, 800);
    ASSERT_NE(director->getRunningScene(), nullptr);
    // These two checks must stop the test on failure, since the next line dereferences the scene
    // and its first child.
    ASSERT_EQ(director->getRunningScene()->getChildrenCount(), 1u);
    EXPECT_NE(dynamic_cast<SplashScene*>(director->getRunningScene()->getChildren()[0].get()), nullptr);
}

} // namespace
