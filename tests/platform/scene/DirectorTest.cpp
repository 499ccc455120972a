/*
 * Runs a Director one frame at a time and checks what each frame does to scenes, posted tasks,
 * sizes and drawing. Requests such as a scene change, a posted task or a new frame size are only
 * stored when made; the next mainLoop applies them. Tests therefore make a request, check that
 * nothing has happened yet, run a frame and look again. Scenes that record their hooks share one
 * log, so the order of exits and enters can be compared as a list.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/scene/Director.h"
#include "platform/scene/EventDispatcher.h"
#include "platform/scene/Node.h"
#include "platform/scene/RenderQueue.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneTestSupport.h"

namespace platform {
namespace {

using testing::Recorder;
using testing::Recording;

// Each test gets a new fixture and a new Director, so frame counts start at zero and no scene is
// left over from an earlier test.
class DirectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director::resetInstance();
        director = Director::getInstance();
    }
    // The fixture's members are still alive here, so scenes released by the reset can still write
    // to the log they point to.
    void TearDown() override { Director::resetInstance(); }
    // Builds a scene that writes "name.hook" entries to the shared log. The returned Ref has to
    // keep the object alive once the local one goes away.
    Ref<Scene> screen(const std::string& name) {
        auto s = Recording<Scene>::create(name, &log);
        return Ref<Scene>(s.get());
    }
    Director* director = nullptr;
    Recorder log;
};

TEST_F(DirectorTest, ScreenChangesTakeEffectAtTheNextFrameWithHooksInOrder) {
    auto a = screen("A");
    director->runWithScene(a);
    EXPECT_EQ(director->getRunningScene(), nullptr) << "not before the next frame";
    director->mainLoop(Director::kFrameTime);
    EXPECT_EQ(log, (Recorder{"A.enter", "A.finish"}));
    EXPECT_EQ(director->getRunningScene(), a.get());

    struct Step {
        const char* name;
        std::function<void()> change;
        Recorder expected;
        const char* running;
        size_t stackSize;
    };
    auto b = screen("B");
    auto c = screen("C");
    // The rows run in order and depend on each other: the pop needs the B pushed before it, and
    // the replace acts on the A that the pop uncovered. The stack size goes 2, 1, 1.
    const Step steps[] = {
        {"push B over A", [&] { director->pushScene(b); }, {"A.exit", "B.enter", "B.finish"}, "B", 2},
        {"pop back to A", [&] { director->popScene(); }, {"B.exit", "A.enter", "A.finish"}, "A", 1},
        {"replace A with C", [&] { director->replaceScene(c); }, {"A.exit", "C.enter", "C.finish"}, "C", 1},
    };
    for (const Step& s : steps) {
        log.clear();
        s.change();
        EXPECT_TRUE(log.empty()) << s.name << ": nothing happens at once";
        director->mainLoop(Director::kFrameTime);
        EXPECT_EQ(log, s.expected) << s.name;
        EXPECT_EQ(director->getRunningScene()->getName(), s.running) << s.name;
        EXPECT_EQ(director->getSceneCount(), s.stackSize) << s.name;
    }
}

TEST_F(DirectorTest, ReplacedScreenIsCleanedUpAndCoveredScreenIsFrozen) {
    auto home = Scene::create();
    director->runWithScene(home);
    director->advanceFrames(1);
    int homeTicks = 0;
    home->schedule([&](float) { ++homeTicks; }, 0, "tick");
    director->advanceFrames(3);
    EXPECT_EQ(homeTicks, 3);

    director->pushScene(Scene::create());
    director->advanceFrames(5);
    EXPECT_EQ(homeTicks, 3) << "covered: paused";
    director->popScene();
    // Two frames give two ticks (3 + 2 = 5), so the frame that applies the pop already runs the
    // uncovered scene's timers.
    director->advanceFrames(2);
    EXPECT_EQ(homeTicks, 5) << "uncovered: runs again";

    director->replaceScene(Scene::create());
    director->advanceFrames(1);
    // The local Ref keeps the replaced scene alive, so its timers can still be queried.
    EXPECT_FALSE(home->isScheduled("tick")) << "replaced: cleaned up";
}

TEST_F(DirectorTest, AScreenMayReplaceItselfFromItsOwnCallback) {
    auto first = screen("first");
    director->runWithScene(first);
    director->advanceFrames(1);
    auto second = screen("second");
    first->scheduleOnce([&](float) { director->replaceScene(second); }, 0.1f, "go");
    // 0.1 s is six frames. The timer fires in the sixth, after that frame's point for scene
    // changes, so the replacement shows in the seventh.
    director->advance(0.1f);
    EXPECT_EQ(director->getRunningScene(), first.get()) << "the change waits for the next frame";
    director->advanceFrames(1);
    EXPECT_EQ(director->getRunningScene(), second.get());
}

TEST_F(DirectorTest, EndAndPoppingTheLastScreen) {
    director->runWithScene(Scene::create());
    director->advanceFrames(1);
    director->popScene();
    EXPECT_FALSE(director->isEnded());
    director->advanceFrames(1);
    EXPECT_TRUE(director->isEnded());
    EXPECT_EQ(director->getRunningScene(), nullptr);
}

TEST_F(DirectorTest, PostedTasksRunOnTheGameThreadAtTheNextFrame) {
    std::thread::id gameThread = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn;
    std::thread worker([&] {
        // The tasks write to ranOn without a lock, which works only because they run on the game
        // thread and not inside post.
        for (int i = 0; i < 3; ++i) director->post([&] { ranOn.push_back(std::this_thread::get_id()); });
    });
    worker.join();
    EXPECT_TRUE(ranOn.empty());
    director->mainLoop(Director::kFrameTime);
    ASSERT_EQ(ranOn.size(), 3u);
    for (auto id : ranOn) EXPECT_EQ(id, gameThread);
}

TEST_F(DirectorTest, AdvanceStepsWholeFramesOfOneSixtieth) {
    const struct { float seconds; unsigned long long frames; } cases[] = {{0.3f, 18}, {0.1f, 6}, {1.0f, 60}, {0.0f, 0}};
    // The Director's frame counter runs on across the cases, so the expected totals are 18, 24, 84
    // and 84.
    unsigned long long total = 0;
    for (auto& c : cases) {
        director->advance(c.seconds);
        total += c.frames;
        EXPECT_EQ(director->getTotalFrames(), total) << c.seconds << " s";
    }
}

TEST_F(DirectorTest, FixedWidthDesignSpaceAndScreenConversion) {
    director->setFrameSize(400, 800);
    // The width is fixed at 800 units: 400 pixels give a scale of 0.5, and 800 pixels of height
    // become 1600 units.
    EXPECT_EQ(director->getVisibleSize(), Size(800, 1600));
    EXPECT_EQ(director->getVisibleOrigin(), Vec2(0, 0));
    director->setFrameSize(1080, 1920);
    Size v = director->getVisibleSize();
    EXPECT_FLOAT_EQ(v.width, 800);
    EXPECT_NEAR(v.height, 1422.22f, 0.01f);

    director->setFrameSize(400, 640);  // half of 800 x 1280
    // Pixels count down from the top, design units up from the bottom. At scale 0.5, pixel (200,
    // 160) is 400 units across and 320 down, so y is 1280 - 320 = 960.
    const struct { Vec2 pixel, design; } cases[] = {
        {{0, 0}, {0, 1280}}, {{400, 640}, {800, 0}}, {{200, 160}, {400, 960}}};
    for (auto& c : cases) {
        Vec2 d = director->screenToDesign(c.pixel);
        EXPECT_NEAR(d.x, c.design.x, 1e-3f);
        EXPECT_NEAR(d.y, c.design.y, 1e-3f);
        Vec2 p = director->designToScreen(c.design);
        EXPECT_NEAR(p.x, c.pixel.x, 1e-3f);
        EXPECT_NEAR(p.y, c.pixel.y, 1e-3f);
    }
}

struct CountingRenderer : FrameRenderer {
    int frames = 0;
    size_t lastCommands = 0;
    void renderFrame(Scene&, const RenderQueue& q) override {
        ++frames;
        lastCommands = q.size();
    }
};

TEST_F(DirectorTest, WideFramesShowTheDesignSpaceBetweenSideBars) {
    director->setMinimumHeightRatio(1.25f);
    director->setFrameSize(450, 800);  // portrait: as wide as the frame
    EXPECT_NEAR(director->getVisibleSize().height, 1422.22f, 0.01f);
    EXPECT_FLOAT_EQ(director->getViewportInPixels().origin.x, 0);

    // The minimum height is 800 * 1.25 = 1000 units, so height sets the scale: 800 / 1000 = 0.8.
    // Each side bar is (1200 - 640) / 2 = 280 pixels wide.
    director->setFrameSize(1200, 800);  // landscape: 800 x 1000 units, 640 px wide in the middle
    EXPECT_EQ(director->getVisibleSize(), Size(800, 1000));
    EXPECT_FLOAT_EQ(director->getDesignScale(), 0.8f);
    EXPECT_FLOAT_EQ(director->getViewportInPixels().origin.x, 280);
    // 320 pixels past the left bar is 320 / 0.8 = 400 units, the middle of the design width. The
    // bar must be subtracted before scaling.
    const Vec2 d = director->screenToDesign(Vec2(280 + 320, 400));
    EXPECT_NEAR(d.x, 400, 1e-3f);
    EXPECT_NEAR(d.y, 500, 1e-3f);
    const Vec2 p = director->designToScreen(Vec2(0, 1000));
    EXPECT_NEAR(p.x, 280, 1e-3f);
    EXPECT_NEAR(p.y, 0, 1e-3f);
}

struct SizeCountingScene : Scene {
    int resizes = 0;
    // Does not call the base version, so the content size checked in the test has to be set
    // outside this hook.
    void onVisibleSizeChanged() override { ++resizes; }
};

TEST_F(DirectorTest, TheRunningScreenHearsANewVisibleSizeOnceAtTheNextFrame) {
    director->setFrameSize(450, 800);
    auto scene = makeRef<SizeCountingScene>();
    // makeRef only constructs the object, so init is called by hand before the scene is used.
    ASSERT_TRUE(scene->init());
    director->runWithScene(scene.get());
    // A zero step still runs a whole frame, which is enough to enter the scene without moving time
    // on.
    director->mainLoop(0);
    EXPECT_EQ(scene->resizes, 0);
    director->setFrameSize(450, 1000);
    director->setFrameSize(450, 900);  // a drag: only the last size is laid out
    EXPECT_EQ(scene->resizes, 0);
    director->mainLoop(0);
    EXPECT_EQ(scene->resizes, 1);
    EXPECT_EQ(scene->getContentSize(), director->getVisibleSize());
    director->mainLoop(0);
    EXPECT_EQ(scene->resizes, 1);
}

TEST_F(DirectorTest, OnlyChangedFramesAreDrawnWhenAsked) {
    CountingRenderer renderer;
    director->setFrameRenderer(&renderer);
    director->setDrawsOnlyChangedFrames(true);
    auto scene = Scene::create();
    auto node = Node::create();
    scene->addChild(node);
    director->runWithScene(scene.get());
    director->mainLoop(0);
    EXPECT_EQ(renderer.frames, 1);  // the new screen
    director->advanceFrames(3);
    EXPECT_EQ(renderer.frames, 1);  // nothing changed
    node->setOpacity(10);
    director->mainLoop(0);
    EXPECT_EQ(renderer.frames, 2);
    int woken = 0;
    director->setWakeUp([&woken] { ++woken; });
    director->post([] {});
    // The wake-up is called from within post, before any frame runs, so a loop that sleeps while
    // nothing changes can be roused.
    EXPECT_EQ(woken, 1);
    director->mainLoop(0);
    EXPECT_EQ(renderer.frames, 3);  // a posted result may change the picture
    // The renderer is a local and is gone before TearDown resets the Director, so the pointer must
    // be cleared here.
    director->setFrameRenderer(nullptr);
}

TEST_F(DirectorTest, FrameRendererGetsTheQueueEachFrame) {
    auto s = Scene::create();
    s->addChild(Node::create());
    director->runWithScene(s);
    CountingRenderer r;
    director->setFrameRenderer(&r);
    director->advanceFrames(3);
    // Without setDrawsOnlyChangedFrames, a frame is drawn even when nothing changed: three frames,
    // three calls.
    EXPECT_EQ(r.frames, 3);
    EXPECT_EQ(r.lastCommands, 2u);
    director->setFrameRenderer(nullptr);
}

} // namespace
} // namespace platform
