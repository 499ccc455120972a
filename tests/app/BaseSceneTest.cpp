// The common screen base: its layout per height class, the top bar's slide-in, the listeners
// while showing and covered, the back-key rule with and without a popup, and notifications.
#include "app/screen/BaseScene.h"

#include <gtest/gtest.h>

#include "ui/CLabel.h"
#include "ui/Toast.h"

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/ScreenTestSupport.h"
#include "platform/render/RendererImpl.h"
#include "platform/storage/FileSystem.h"
#include "platform/ui/ImageView.h"
#include "ui/CPopup.h"

using namespace platform;

namespace {

using Log = std::vector<std::string>;

// A screen that writes what reaches it into a log.
class LoggingScreen : public BaseScene {
public:
    // The log is attached only after init() succeeds. The two overrides below use it without a
    // null check, so nothing that init() sets off may reach them. A failed init() gives a null
    // Ref, which the tests catch with their own assertions or would trip over at once.
    static Ref<LoggingScreen> createScene(Log* log) {
        Ref<LoggingScreen> s(new LoggingScreen());
        if (!s->init()) return nullptr;
        s->log = log;
        return s;
    }
    void onNewCustomEvent(const std::string& name) override { log->push_back("screen:" + name); }
    void onBackButtonPressed() override { log->push_back("screen:back"); }
    Log* log = nullptr;
};

// A popup that writes what reaches it into the log.
class LoggingPopup : public CPopup {
public:
    // The tests drop the returned Ref at the end of the statement and still expect the popup to
    // hear events, so init() has to leave the popup held by the scene's overlay. As with the
    // screen, the log is set only after init() has succeeded.
    static Ref<LoggingPopup> create(BaseScene* scene, Log* log) {
        Ref<LoggingPopup> p(new LoggingPopup());
        if (!p->init(scene, 400, 300)) return nullptr;
        p->log = log;
        return p;
    }
    // Writes its entry and then lets the base class close the popup, so the log proves that hide()
    // was the route taken while the real closing still happens.
    void hide() override {
        log->push_back("popup:hide");
        CPopup::hide();
    }
    void onNewCustomEvent(const std::string& name) override { log->push_back("popup:" + name); }
    Log* log = nullptr;
};

// One log is shared by the screens and popups of a test, so the order of its entries shows who
// heard an event first. They hold it by plain pointer and do not own it.
class BaseSceneTest : public testing_support::ScreenTest {
protected:
    Log log;
};

// The class comes from visible height divided by width: 1280 / 800 = 1.6 is class 2, while 1422 /
// 800 = 1.78 is class 3. Classes 1 to 3 have fixed bar heights and margins. Classes 4 and 5 take
// 11% and 12% of the height.
TEST_F(BaseSceneTest, TopBarFollowsTheScreenHeightClass) {
    struct Case {
        float frameHeight;  // on an 800-wide frame, so also the visible height
        int heightType;
        // centerFraction is measured up from the bar's bottom edge, so 0.33 puts the bar's items
        // in its lower part on the tall screens, and 0.5 puts them in the middle.
        float topBarHeight, bottomMargin, centerFraction;
    };
    const Case cases[] = {
        {600, 1, 116, 120, 0.5f},                     // 4:3
        {1200, 2, 116, 116, 0.5f},                    // 3:2
        {1280, 2, 116, 116, 0.5f},                    // 16:10 is still below 1.62
        {1422, 3, 124, 150, 0.5f},                    // 16:9
        {1600, 4, 0.11f * 1600, 0.12f * 1600, 0.33f},  // 2:1
        {1733, 5, 0.11f * 1733, 0.12f * 1733, 0.33f},  // 19.5:9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("frame height " + std::to_string(c.frameHeight));
        // The frame size is set before the screen is made, because the layout is read straight
        // after creation, without the screen ever being shown.
        director->setFrameSize(800, c.frameHeight);
        Ref<LoggingScreen> screen = LoggingScreen::createScene(&log);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->getScreenHeightType(), c.heightType);
        EXPECT_FLOAT_EQ(screen->getVisibleSize().height, c.frameHeight);
        EXPECT_FLOAT_EQ(screen->getTopBarHeight(), c.topBarHeight);
        EXPECT_FLOAT_EQ(screen->getBottomMargin(), c.bottomMargin);
        const Rect bar = screen->getTopBar()->getBoundingBox();
        EXPECT_FLOAT_EQ(bar.getMaxY(), c.frameHeight);
        EXPECT_FLOAT_EQ(bar.size.width, 800);
        EXPECT_FLOAT_EQ(bar.size.height, c.topBarHeight);
        // The same line is given in two coordinate systems: from the bottom of the screen here and
        // from the bottom of the bar in the next check. At a height of 1600 the bar is 176 high,
        // so its items sit at 176 * 0.33 = 58.08 within the bar and at 1600 - 176 * 0.67 = 1482.08
        // on the screen.
        EXPECT_NEAR(screen->getTopBarCenterY(), c.frameHeight - c.topBarHeight * (1 - c.centerFraction), 1e-3);
        EXPECT_NEAR(screen->getTopBarItemY(), c.topBarHeight * c.centerFraction, 1e-3);
        EXPECT_EQ(screen->getTopBar()->getParent(), screen->getLayer());
    }
}

// The timing is a wait of 0.1 s and then a slide of 0.2 s, during which the bar comes down 100
// units and turns from clear to opaque. The same must happen after each uncovering, even when the
// first slide was cut short.
TEST_F(BaseSceneTest, TopBarSlidesInAgainWhenUncoveredAndComesToRestWhereItBelongs) {
    Ref<LoggingScreen> home = LoggingScreen::createScene(&log);
    show(home);
    Layer* bar = home->getTopBar();
    // The bar's top edge rests at the top of the 1280-high screen, so the start position is 1380.
    const float rest = 1280;
    EXPECT_FLOAT_EQ(bar->getBoundingBox().getMaxY(), rest + 100);
    EXPECT_EQ(bar->getOpacity(), 0);
    advance(0.05f);
    EXPECT_FLOAT_EQ(bar->getBoundingBox().getMaxY(), rest + 100) << "waits 0.1 s first";
    advance(0.15f);  // 0.2 s in: half-way down
    EXPECT_GT(bar->getBoundingBox().getMaxY(), rest);
    EXPECT_LT(bar->getBoundingBox().getMaxY(), rest + 100);

    // Covered half-way, then uncovered: it slides in from the top once more, not 100 higher.
    Ref<LoggingScreen> help = LoggingScreen::createScene(&log);
    // Passing true puts the new screen on top and keeps the old one beneath it, which is what lets
    // popScene() uncover home again.
    GameManager::getInstance()->loadScene(help, true);
    frames(1);
    director->popScene();
    // popScene() only asks for the change. The uncovered screen is entered during the next frame,
    // and that is when the bar jumps back to its start.
    frames(1);
    EXPECT_FLOAT_EQ(bar->getBoundingBox().getMaxY(), rest + 100);
    EXPECT_EQ(bar->getOpacity(), 0);
    // 0.1 s of waiting plus 0.2 s of sliding: the bar must be exactly at rest here. A start
    // position taken from wherever the bar had stopped would leave it too high.
    advance(0.3f);
    EXPECT_FLOAT_EQ(bar->getBoundingBox().getMaxY(), rest);
    EXPECT_EQ(bar->getOpacity(), 255);
}

// A screen listens only while it is the running one. If a covered screen kept its listeners, one
// notification or one back key would be handled by both screens.
TEST_F(BaseSceneTest, ListenersGoWhileCoveredAndComeBackWhenUncovered) {
    Ref<LoggingScreen> home = LoggingScreen::createScene(&log);
    show(home);
    EXPECT_EQ(events()->getListenerCountForTarget(home), 2u) << "notifications and keys";

    Ref<LoggingScreen> help = LoggingScreen::createScene(&log);
    GameManager::getInstance()->loadScene(help, true);
    frames(1);
    EXPECT_EQ(events()->getListenerCountForTarget(home), 0u);
    GameManager::getInstance()->triggerNotification("avatar_change");
    // Both screens write the same words into the same log, so a single entry per event is the
    // proof that the covered one stayed silent.
    releaseKey(KeyCode::Back);
    EXPECT_EQ(log, (Log{"screen:avatar_change", "screen:back"})) << "only the showing screen hears";

    log.clear();
    director->popScene();
    frames(1);
    EXPECT_EQ(events()->getListenerCountForTarget(home), 2u);
    GameManager::getInstance()->triggerNotification("opponents_data_update");
    EXPECT_EQ(log, (Log{"screen:opponents_data_update"}));
}

// The back key goes to one receiver only: the popup, if the overlay's last child is one, otherwise
// the screen. The steps go through no overlay, an empty overlay, an overlay with a plain node and
// an overlay with a popup.
TEST_F(BaseSceneTest, BackKeyClosesThePopupOnTheOverlayElseReachesTheScreen) {
    Ref<LoggingScreen> screen = LoggingScreen::createScene(&log);
    show(screen);

    releaseKey(KeyCode::Back);
    EXPECT_EQ(log, (Log{"screen:back"}));
    EXPECT_EQ(screen->findOverlayLayer(), nullptr) << "looking for a popup must not create the overlay";

    // getOverlayLayer() creates the overlay when there is none, whereas findOverlayLayer() only
    // looks. The check above must therefore come before this call.
    ImageView* overlay = screen->getOverlayLayer();
    ASSERT_NE(overlay, nullptr);
    log.clear();
    releaseKey(KeyCode::Back);
    EXPECT_EQ(log, (Log{"screen:back"})) << "an empty overlay";

    overlay->addChild(Node::create());
    log.clear();
    releaseKey(KeyCode::Back);
    EXPECT_EQ(log, (Log{"screen:back"})) << "the overlay's last child is no popup";

    ASSERT_TRUE(LoggingPopup::create(screen, &log));
    log.clear();
    releaseKey(KeyCode::Back);
    EXPECT_EQ(log, (Log{"popup:hide"})) << "the popup closes and the screen hears nothing";

    // The second argument true means the key goes down. The log is not cleared first, so the one
    // entry left from the release shows that the press added nothing.
    events()->dispatchKey(KeyCode::Back, true);
    EXPECT_EQ(log, (Log{"popup:hide"})) << "acts on the release only";
}

// Unlike the back key, a notification is not used up by the popup: both receive it, in this order.
TEST_F(BaseSceneTest, NotificationReachesThePopupFirstThenTheScreen) {
    Ref<LoggingScreen> screen = LoggingScreen::createScene(&log);
    show(screen);
    ASSERT_TRUE(LoggingPopup::create(screen, &log));
    GameManager::getInstance()->triggerNotification("EVENT_MP_SERVER_FOUND");
    EXPECT_EQ(log, (Log{"popup:EVENT_MP_SERVER_FOUND", "screen:EVENT_MP_SERVER_FOUND"}));
}

TEST_F(BaseSceneTest, OverlayIsMadeOnceAboveTheContentAndSizedToTheScreen) {
    Ref<LoggingScreen> screen = LoggingScreen::createScene(&log);
    show(screen);
    ImageView* overlay = screen->getOverlayLayer();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(screen->getOverlayLayer(), overlay);
    EXPECT_EQ(overlay->getParent(), screen.get()) << "not inside the main layer, which a popup shrinks";
    // The overlay must be drawn above the main layer, so both its z-order and its place as the
    // last child are checked.
    EXPECT_EQ(overlay->getLocalZOrder(), 5);
    EXPECT_EQ(screen->getChildren().back().get(), overlay);
    EXPECT_EQ(overlay->getColor(), Color3B::black());
    const Rect box = overlay->getBoundingBox();
    EXPECT_FLOAT_EQ(box.getMinX(), 0);
    EXPECT_FLOAT_EQ(box.getMinY(), 0);
    EXPECT_FLOAT_EQ(box.size.width, 800);
    EXPECT_FLOAT_EQ(box.size.height, 1280);
    // The picture is checked only where the sheet is at hand, so the rest of the test still runs
    // without it.
    if (hasSheet) {
        EXPECT_NE(overlay->getSpriteFrame(), nullptr) << "square.png from the game's sheet";
    }
}

TEST_F(BaseSceneTest, PendingRateAppRequestIsTakenByTheNextScreenToShow) {
    Ref<LoggingScreen> home = LoggingScreen::createScene(&log);
    show(home);
    Ref<LoggingScreen> help = LoggingScreen::createScene(&log);
    GameManager::getInstance()->loadScene(help, true);
    frames(1);
    // The request is made after help has already been shown, so help cannot take it and it waits
    // for the next screen to be entered.
    GameManager::getInstance()->setShowRateApp(true);
    director->popScene();
    // Still pending, because the pop has not happened yet. The frame after it enters home, which
    // takes the request and clears the flag.
    EXPECT_TRUE(GameManager::getInstance()->getShowRateApp());
    frames(1);
    EXPECT_FALSE(GameManager::getInstance()->getShowRateApp()) << "the uncovered screen took it";
}

TEST_F(BaseSceneTest, ShrinkingTheMainLayerKeepsItCentred) {
    Ref<LoggingScreen> screen = LoggingScreen::createScene(&log);
    show(screen);
    // Scaling works around the anchor point, which must be the middle. An 800-wide layer at 0.95
    // then spans 20 to 780 and its middle stays at 400. Anchored at a corner, the middle would
    // move to 380.
    screen->getLayer()->setScale(0.95f);
    const Rect box = screen->getLayer()->getBoundingBox();
    EXPECT_NEAR(box.getMidX(), 400, 1e-3);
    EXPECT_NEAR(box.getMidY(), 640, 1e-3);
}

TEST_F(BaseSceneTest, AltKeySavesTheShownFrameNamedByTheTime) {
    namespace fs = std::filesystem;
    // Lists only files whose whole name is at least thirteen digits and ".png", so other files in
    // the writable folder do not disturb the count.
    const auto shots = []() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(FileSystem::getWritablePath()))
            if (std::regex_match(entry.path().filename().string(), std::regex("[0-9]{13,}\\.png")))
                names.push_back(entry.path().filename().string());
        return names;
    };
    std::unique_ptr<Renderer> renderer = Renderer::createSoftware(400, 640);
    ASSERT_TRUE(renderer);
    director->setFrameRenderer(renderer.get());
    // Pictures from earlier runs may still be in the folder, so the test compares counts instead
    // of expecting exactly one file.
    const size_t before = shots().size();

    Ref<LoggingScreen> screen = LoggingScreen::createScene(&log);
    show(screen);
    releaseKey(KeyCode::Alt);
    frames(2);
    // The director was given a plain pointer to a renderer this test owns. It is taken back here,
    // before the assertions that can end the test early and destroy the renderer.
    director->setFrameRenderer(nullptr);
    const std::vector<std::string> after = shots();
    EXPECT_EQ(after.size(), before + 1);
    EXPECT_TRUE(log.empty()) << "the screen itself hears nothing of it";
    // A toast names the file; it fades out after two seconds.
    const Node* toast = screen->getChildByName(toast::kName);
    ASSERT_NE(toast, nullptr);
    const auto* text = dynamic_cast<const CLabel*>(toast->getChildren().front().get());
    ASSERT_NE(text, nullptr);
    const std::string said = text->getString();
    EXPECT_EQ(said.rfind("Screenshot saved: ", 0), 0u) << said;
    // The file name depends on the moment of the key press, so the test cannot know it and
    // searches the toast's text for the names found on disk.
    EXPECT_NE(std::find_if(after.begin(), after.end(), [&](const std::string& n) { return said.find(n) != std::string::npos; }), after.end()) << said;
    advance(2.5f);
    EXPECT_EQ(screen->getChildByName(toast::kName), nullptr);
}

TEST_F(BaseSceneTest, BackgroundIsTheThemeColourReadWhenTheScreenIsBuilt) {
    std::unique_ptr<Renderer> renderer = Renderer::createSoftware(400, 640);
    ASSERT_TRUE(renderer);
    director->setFrameRenderer(renderer.get());
    GameManager* manager = GameManager::getInstance();
    // The manager is shared by the whole test program, so the theme is put back at the end.
    const ColorTheme saved = manager->getColorTheme();
    struct Case {
        ColorTheme theme;
        Color3B background;
    };
    for (const Case& c : {Case{ColorTheme::Light, {252, 255, 245}}, Case{ColorTheme::Dark, {25, 52, 65}}}) {
        manager->setColorTheme(c.theme);
        Ref<LoggingScreen> screen = LoggingScreen::createScene(&log);
        // The theme is switched between building and showing the screen. Had the background been
        // read on showing, the pixel would have the other theme's colour.
        manager->setColorTheme(c.theme == ColorTheme::Dark ? ColorTheme::Light : ColorTheme::Dark);
        GameManager::getInstance()->loadScene(screen, false);
        frames(1);
        Uint32 pixel = 0;
        // The middle of the 400 by 640 picture, away from the bar at the top.
        SDL_Rect at{200, 320, 1, 1};
        ASSERT_EQ(SDL_RenderReadPixels(renderer->impl().sdl, &at, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0);
        // The mask drops the alpha byte and leaves red, green and blue: the light background 252,
        // 255, 245 is 0xFCFFF5.
        EXPECT_EQ(Color3B::fromPacked(pixel & 0xffffff), c.background) << "theme " << int(c.theme);
    }
    manager->setColorTheme(saved);
    director->setFrameRenderer(nullptr);
}

} // namespace
