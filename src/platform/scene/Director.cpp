/*
 * Runs the game frame by frame and keeps the stack of screens. Scene calls only change the stack
 * and record a request; mainLoop carries it out at the start of the next frame, after the posted
 * tasks. The frame then fits the screen to the visible size, runs the scheduler, steps the actions
 * and draws if needed. Tasks may be posted from other threads, so their list has its own mutex.
 * The last part maps between window pixels and a design space of fixed width.
 */
#include "platform/scene/Director.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/ActionManager.h"
#include "platform/scene/BackgroundWork.h"
#include "platform/scene/EventDispatcher.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Scheduler.h"

namespace platform {

namespace {
Director* instance = nullptr;
}

Director* Director::getInstance() {
    if (!instance) instance = new Director();
    return instance;
}

Director* Director::getInstanceIfExists() { return instance; }

void Director::resetInstance() {
    // The pointer is cleared only after the destructor has run, so code called while the screens
    // are released still finds this Director.
    delete instance;
    instance = nullptr;
}

Director::Director()
    : scheduler(new Scheduler()), actionManager(new ActionManager()), eventDispatcher(new EventDispatcher()) {}

Director::~Director() {
    // Release the screens while the services they unregister from still exist.
    nextScene.reset();
    runningScene.reset();
    stack.clear();
    {
        std::lock_guard<std::mutex> lock(postMutex);
        posted.clear();
    }
}

// --- screen stack ---

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    if (!stack.empty()) {
        replaceScene(scene);
        return;
    }
    stack.push_back(Ref<Scene>(scene));
    nextScene = scene;
    sceneChangePending = true;
    ended = false;
}

void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    if (stack.empty()) {
        runWithScene(scene);
        return;
    }
    // Only the top entry changes, so popScene can still return to the screens below it.
    stack.back() = Ref<Scene>(scene);
    nextScene = scene;
    sceneChangePending = true;
}

void Director::pushScene(Scene* scene) {
    if (!scene) return;
    stack.push_back(Ref<Scene>(scene));
    nextScene = scene;
    sceneChangePending = true;
}

void Director::popScene() {
    if (stack.empty()) return;
    stack.pop_back();
    // Popping the last screen ends the game instead of leaving an empty stack running.
    if (stack.empty()) {
        end();
        return;
    }
    nextScene = stack.back();
    sceneChangePending = true;
}

void Director::end() { endPending = true; }

void Director::applyPendingScene() {
    // Ending wins over a scene change requested in the same frame: the new screen is dropped
    // without being entered.
    if (endPending) {
        endPending = false;
        sceneChangePending = false;
        // This reference keeps the screen alive through onExit and cleanup, after runningScene has
        // let go of it.
        Ref<Scene> old = runningScene;
        runningScene.reset();
        nextScene.reset();
        if (old) {
            old->onExit();
            old->cleanup();
        }
        stack.clear();
        ended = true;
        return;
    }
    if (!sceneChangePending) return;
    sceneChangePending = false;
    Ref<Scene> next = nextScene;
    nextScene.reset();
    // A push and a pop within one frame lead back to the running screen, which then gets neither
    // onExit nor onEnter.
    if (next.get() == runningScene.get()) return;
    Ref<Scene> old = runningScene;
    runningScene = next;
    if (old) {
        old->onExit();
        // A screen still on the stack (covered by a push) keeps its state; others are done.
        bool kept = std::find(stack.begin(), stack.end(), old) != stack.end();
        if (!kept) old->cleanup();
    }
    if (next) {
        next->onEnter();
        next->onEnterTransitionDidFinish();
    }
}

// --- frames ---

void Director::post(std::function<void()> task) {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(postMutex);
        posted.push_back(std::move(task));
        wake = wakeUp;
    }
    // Called on a copy after the lock is released, so the callback may itself call post or
    // setWakeUp without deadlock.
    if (wake) wake();
}

void Director::setWakeUp(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(postMutex);
    wakeUp = std::move(wake);
}

bool Director::runPostedTasks() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(postMutex);
        // Swapping lets tasks run without the lock. One that posts another adds to the emptied
        // list, which waits for the next call.
        tasks.swap(posted);
    }
    for (auto& t : tasks) t();
    return !tasks.empty();
}

void Director::mainLoop(float dt) {
    lastDt = dt;
    if (waitsForBackgroundWork) BackgroundWork::waitUntilIdle();
    // A posted result (a texture loaded, a bot's move) may change what is drawn.
    if (runPostedTasks()) markFrameChanged();
    Scene* shown = runningScene.get();
    applyPendingScene();
    if (runningScene.get() != shown) markFrameChanged();
    // Until this frame is done, lastFrameDrawn() still tells of the one before (a per-frame
    // callback reads it).
    bool drew = false;
    if (!ended) {
        fitRunningSceneToVisibleSize();
        scheduler->update(dt);
        if (waitsForBackgroundWork && BackgroundWork::isBusy()) {
            BackgroundWork::waitUntilIdle();
            runPostedTasks();
        }
        // Asked before the step, so the frame in which the last action finishes and is removed
        // still counts as changed.
        if (actionManager->getNumberOfRunningActions() > 0) markFrameChanged();
        actionManager->update(dt);
        const bool changed = takeFrameChanged();
        if (frameRenderer && runningScene && (changed || !drawsOnlyChangedFrames)) {
            buildRenderQueue(renderQueue);
            frameRenderer->renderFrame(*runningScene, renderQueue);
            drew = true;
        }
    }
    drewLastFrame = drew;
    ++totalFrames;
}

void Director::fitRunningSceneToVisibleSize() {
    if (!runningScene) return;
    const Size visible = getVisibleSize();
    const Size laidOut = runningScene->getContentSize();
    // Checked every frame, so both a resized window and a newly entered screen are laid out before
    // the scheduler runs.
    if (laidOut.width == visible.width && laidOut.height == visible.height) return;
    runningScene->setContentSize(visible);
    runningScene->onVisibleSizeChanged();
}

void Director::advance(float seconds) {
    // Rounds to the nearest whole frame: 0.02 s is 1.2 frames and runs 1, 0.03 s is 1.8 and runs
    // 2.
    advanceFrames(int(std::lround(double(seconds) * 60.0)));
}

void Director::advanceFrames(int frames) {
    for (int i = 0; i < frames; ++i) mainLoop(kFrameTime);
}

void Director::buildRenderQueue(RenderQueue& queue) {
    queue.clear();
    if (!runningScene) return;
    runningScene->visit(queue, AffineTransform::identity());
    queue.sortByGlobalZ();
}

// --- design space ---

void Director::setDesignResolutionSize(float width, float height) {
    if (width > 0) designWidth = width;
}

void Director::setFrameSize(float w, float h) {
    // A size that is not positive keeps the previous one, since getVisibleSize divides by the
    // width.
    if (w > 0 && h > 0) frameSize = Size(w, h);
    markFrameChanged();
}

Size Director::getVisibleSize() const {
    // The height follows the frame's shape, but never falls below minimumHeightRatio times the
    // width. With design width 600 and a minimum of 1.5, a 900 x 900 frame gives 600 x 900.
    const float ratio = std::max(frameSize.height / frameSize.width, minimumHeightRatio);
    return Size(designWidth, designWidth * ratio);
}

float Director::getDesignScale() const {
    // The frame's height decides once the side bars show; the width does otherwise.
    const float byWidth = frameSize.width / designWidth;
    const float visibleHeight = getVisibleSize().height;
    // In that example byWidth is 1.5 and would need 1350 pixels of height, so the scale becomes
    // 900 / 900 = 1. The half pixel keeps rounding errors from switching the case.
    return visibleHeight * byWidth > frameSize.height + 0.5f ? frameSize.height / visibleHeight : byWidth;
}

Rect Director::getViewportInPixels() const {
    const float s = getDesignScale();
    const float w = designWidth * s;
    // Centred, so the bars are equal: at scale 1 the 600 wide view in a 900 wide frame starts at x
    // = 150.
    return Rect((frameSize.width - w) / 2, 0, w, frameSize.height);
}

Vec2 Director::screenToDesign(Vec2 pixel) const {
    const float s = getDesignScale();
    const Rect viewport = getViewportInPixels();
    // Pixel y runs down and design y runs up, hence the subtraction. Pixel (150, 0) above becomes
    // design (0, 900), the top left corner.
    return Vec2((pixel.x - viewport.origin.x) / s, getVisibleSize().height - pixel.y / s);
}

Vec2 Director::designToScreen(Vec2 design) const {
    const float s = getDesignScale();
    const Rect viewport = getViewportInPixels();
    // The exact inverse of screenToDesign, so a change to one must be made in both.
    return Vec2(viewport.origin.x + design.x * s, (getVisibleSize().height - design.y) * s);
}

} // namespace platform
