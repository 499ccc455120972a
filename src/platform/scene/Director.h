#pragma once
// The frame loop and the screen stack (a process-wide singleton on the game thread).
//
// One frame (mainLoop(dt)): tasks posted with post(), the pending screen change, the Scheduler's
// timers and update hooks with dt, the ActionManager with dt, then the FrameRenderer when one is
// set. Screen changes (runWithScene, replaceScene, pushScene, popScene, end) take effect at the
// start of the next frame, so a screen may replace or pop itself from its own callbacks; hooks
// then run in this order: the old screen's onExit (and clean-up when it is replaced or popped),
// the new screen's onEnter, then its onEnterTransitionDidFinish.
//
// Design space: fixed width (800 units by default), y up, origin bottom left; the visible
// height follows the frame's aspect ratio down to the narrowest height ratio set. A frame wider
// than that shows the design space at full height, centred between side bars. When the visible
// size changes, the running screen hears it at the start of the next frame
// (Scene::onVisibleSizeChanged), and a screen uncovered later hears it when it comes back.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/Geometry.h"
#include "platform/base/Ref.h"
#include "platform/scene/RenderQueue.h"

namespace platform {

class ActionManager;
class EventDispatcher;
class Scene;
class Scheduler;

class Director {
public:
    static Director* getInstance();
    // Tests: drops the current Director (its scenes are released without hooks) and starts a
    // fresh one. Not for use while a frame runs.
    static void resetInstance();
    // Null when none exists yet (or during teardown); never creates one.
    static Director* getInstanceIfExists();

    // --- screen stack ---
    void runWithScene(Scene* scene);   // the first screen; like replaceScene when one runs
    void replaceScene(Scene* scene);
    void pushScene(Scene* scene);
    void popScene();                   // popping the last screen ends the Director
    void end();
    Scene* getRunningScene() const { return runningScene.get(); }
    size_t getSceneCount() const { return stack.size(); }
    bool isEnded() const { return ended; }

    // --- frames ---
    void mainLoop(float dt);
    // Headless: frames of exactly 1/60 s; the count is rounded, so 0.3 s is 18 frames.
    void advance(float seconds);
    void advanceFrames(int frames);
    static constexpr float kFrameTime = 1.0f / 60.0f;
    unsigned long long getTotalFrames() const { return totalFrames; }
    // Thread-safe: the task runs on the game thread at the start of the next frame.
    void post(std::function<void()> task);
    // On (the default, for the virtual clock): each frame first waits for background work
    // started before it, and work started by the frame's timers is waited for, and its result
    // run, before the actions step. Off in a window, where results land when they are ready.
    void setWaitsForBackgroundWork(bool waits) { waitsForBackgroundWork = waits; }
    void setFrameRenderer(FrameRenderer* renderer) { frameRenderer = renderer; }
    // On (a window): a frame in which nothing changed (no node, action, posted task, screen or
    // size) is not drawn again. Off (the default, headless): every frame is drawn.
    void setDrawsOnlyChangedFrames(bool only) { drawsOnlyChangedFrames = only; }
    // Whether the last frame was drawn; during a frame's own callbacks, the frame before it.
    bool lastFrameDrawn() const { return drewLastFrame; }
    // Runs whenever a task is posted, on the posting thread: a sleeping loop wakes with it.
    void setWakeUp(std::function<void()> wake);
    FrameRenderer* getFrameRenderer() const { return frameRenderer; }
    // Fills the queue with the running scene in drawing order (sorted by global z).
    void buildRenderQueue(RenderQueue& queue);

    // --- services ---
    Scheduler* getScheduler() const { return scheduler.get(); }
    ActionManager* getActionManager() const { return actionManager.get(); }
    EventDispatcher* getEventDispatcher() const { return eventDispatcher.get(); }

    // --- design space ---
    // Width of the design space (fixed-width policy; the height only documents the intent).
    void setDesignResolutionSize(float width, float height);
    // The window's (or surface's) size in pixels.
    void setFrameSize(float pixelsWide, float pixelsHigh);
    Size getFrameSize() const { return frameSize; }
    // The smallest visible height over width; wider frames get side bars (0: none ever).
    void setMinimumHeightRatio(float ratio) { minimumHeightRatio = ratio; }
    float getMinimumHeightRatio() const { return minimumHeightRatio; }
    // (designWidth, designWidth * max(h / w, the minimum height ratio))
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const { return Vec2(0, 0); }
    float getDesignScale() const;     // pixels per design unit
    // Where the design space lies in the frame, in pixels (origin top left): the whole frame,
    // or the middle strip between the side bars.
    Rect getViewportInPixels() const;
    // Screen pixels (origin top left, y down) <-> design space (origin bottom left, y up).
    Vec2 screenToDesign(Vec2 pixel) const;
    Vec2 designToScreen(Vec2 design) const;
    void setContentScaleFactor(float f) { contentScaleFactor = f; }
    float getContentScaleFactor() const { return contentScaleFactor; }
    void setAnimationInterval(float seconds) { animationInterval = seconds; }
    float getAnimationInterval() const { return animationInterval; }

    ~Director();

private:
    Director();
    void applyPendingScene();
    void fitRunningSceneToVisibleSize();
    bool runPostedTasks();

    std::unique_ptr<Scheduler> scheduler;
    std::unique_ptr<ActionManager> actionManager;
    std::unique_ptr<EventDispatcher> eventDispatcher;

    std::vector<Ref<Scene>> stack;
    Ref<Scene> runningScene;
    Ref<Scene> nextScene;
    bool sceneChangePending = false;
    bool endPending = false;
    bool ended = false;

    bool waitsForBackgroundWork = true;
    bool drawsOnlyChangedFrames = false;
    bool drewLastFrame = false;
    std::mutex postMutex;
    std::function<void()> wakeUp;
    std::vector<std::function<void()>> posted;

    FrameRenderer* frameRenderer = nullptr;
    RenderQueue renderQueue;
    unsigned long long totalFrames = 0;
    float lastDt = 0;

    float designWidth = 800;
    float minimumHeightRatio = 0;
    Size frameSize{800, 1280};
    float contentScaleFactor = 1;
    float animationInterval = 1.0f / 60.0f;
};

} // namespace platform
