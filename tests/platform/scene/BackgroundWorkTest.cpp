// Work on the worker thread and its hand-over: on the virtual clock a result lands in the frame a
// direct call would have given it; in a window, in a later frame and never in the middle of one.
#include "platform/scene/BackgroundWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/actions/Actions.h"
#include "platform/scene/Director.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"

namespace platform {
namespace {

class BackgroundWorkTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director::resetInstance();
        director = Director::getInstance();
        scene = Scene::create();
        director->runWithScene(scene);
        director->mainLoop(0);
    }
    void TearDown() override {
        BackgroundWork::waitUntilIdle();
        Director::resetInstance();
    }
    // Work that reports, on the game thread, the frame it landed in.
    void startReporting(const std::string& name) {
        BackgroundWork::start([this, name]() -> std::function<void()> {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return [this, name] { log.push_back(name + "@" + std::to_string(director->getTotalFrames())); };
        });
    }
    Director* director = nullptr;
    Ref<Scene> scene;
    std::vector<std::string> log;
};

TEST_F(BackgroundWorkTest, OnTheVirtualClockWorkFromATimerLandsBeforeThatFramesActions) {
    // A timer starts work; an action started by the result must see the same frame's step, as it
    // would had the timer done the work itself.
    float stepped = -1;
    scene->scheduleOnce(
        [&](float) {
            BackgroundWork::start([&]() -> std::function<void()> {
                return [&] {
                    log.push_back("landed@" + std::to_string(director->getTotalFrames()));
                    scene->runAction(CallFunc::create([&] { stepped = static_cast<float>(director->getTotalFrames()); }));
                };
            });
        },
        0, "start");
    const unsigned long long frame = director->getTotalFrames();
    director->mainLoop(Director::kFrameTime);
    EXPECT_EQ(log, std::vector<std::string>{"landed@" + std::to_string(frame)});
    EXPECT_EQ(stepped, static_cast<float>(frame)) << "the action ran in the same frame";

    // Started between frames (a tap): it lands at the start of the next frame, in start order.
    startReporting("a");
    startReporting("b");
    director->mainLoop(Director::kFrameTime);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "a@" + std::to_string(frame + 1));
    EXPECT_EQ(log[2], "b@" + std::to_string(frame + 1));
}

TEST_F(BackgroundWorkTest, InAWindowFramesGoOnAndTheResultLandsAtTheStartOfALaterFrame) {
    director->setWaitsForBackgroundWork(false);
    std::atomic<bool> release{false};
    BackgroundWork::start([&]() -> std::function<void()> {
        while (!release) std::this_thread::yield();
        return [&] { log.push_back("landed"); };
    });
    for (int i = 0; i < 5; ++i) director->mainLoop(Director::kFrameTime);
    EXPECT_TRUE(log.empty()) << "frames do not wait";
    EXPECT_TRUE(BackgroundWork::isBusy());
    release = true;
    BackgroundWork::waitUntilIdle();
    EXPECT_TRUE(log.empty()) << "nothing runs on the game thread outside a frame";
    director->mainLoop(Director::kFrameTime);
    EXPECT_EQ(log, std::vector<std::string>{"landed"});
}

}  // namespace
}  // namespace platform
