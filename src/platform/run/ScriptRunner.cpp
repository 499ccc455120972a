/*
 * Plays a text script against the running game, one command a line: input goes to the event
 * dispatcher, time passes by running whole frames of the Director, and checks look at the running
 * scene. A line goes from run to runLine, which parses it, acts and reports failure through its
 * error string; the first failure ends the script. Time moves through advance, which takes the
 * renderer away from the Director while its frames run. Pictures are therefore drawn separately,
 * by drawPendingShots, when a screenshot has been requested.
 */
#include "platform/run/ScriptRunner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <thread>
#include <sstream>
#include <vector>

#include "platform/render/Renderer.h"
#include "platform/render/TextureCache.h"
#include "platform/run/TreeDump.h"
#include "platform/scene/Director.h"
#include "platform/scene/EventDispatcher.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Widget.h"

namespace platform {

namespace {

// Carriage returns count as space, so a script with Windows line ends reads the same.
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The whole text must be a number: "0.5s" is refused because strtod stops before the end. strtod
// also reads "inf" and "nan", which the isfinite test turns away.
bool toFloat(const std::string& s, float& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    out = float(v);
    return true;
}

// The range is tested on the long, before the cast, because a long can be wider than an int. The
// lowest int, -2147483648, is refused too.
bool toInt(const std::string& s, int& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < -2147483647L || v > 2147483647L) return false;
    out = int(v);
    return true;
}

bool writeText(const std::string& path, const std::string& text, std::string& error) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (f) f << text;
    // Output is buffered, so a write error such as a full disk may only appear at the flush; it
    // has to come before success is reported.
    if (!f || !f.flush()) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

// Returns the exit status: 1 at the first line that fails, 0 when the input runs out or the game
// ends. Blank and comment lines are counted too, so the numbers match those in an editor.
int ScriptRunner::run(std::istream& in, bool echo) {
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string error;
        if (!runLine(line, error)) {
            std::fprintf(stderr, "script line %d: %s\n", number, error.c_str());
            std::fflush(stderr);
            return 1;
        }
        if (echo) {
            // Flushed at once, so a program feeding lines through a pipe can wait for each answer
            // before it sends the next.
            std::printf("ok %d\n", number);
            std::fflush(stdout);
        }
        if (Director::getInstance()->isEnded()) return 0;
    }
    return 0;
}

bool ScriptRunner::runLine(const std::string& raw, std::string& error) {
    std::string line = raw;
    // A '#' starts a comment anywhere in the line, so names and file names in a script cannot
    // contain one.
    auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    line = trim(line);
    if (line.empty()) return true;

    std::istringstream words(line);
    std::string command;
    words >> command;
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    // Unlike args, this keeps the spaces between words, so tap-name, shot and dump can take names
    // that contain them.
    const std::string rest = trim(line.substr(command.size()));
    Director* director = Director::getInstance();
    EventDispatcher* events = director->getEventDispatcher();

    bool ok = true;
    if (command == "wait") {
        float seconds = 0;
        if (args.size() != 1 || !toFloat(args[0], seconds) || seconds < 0 || seconds > 86400) {
            error = "wait needs one number of seconds, 0 or more (wait 0.5)";
            return false;
        }
        advance(seconds);
    } else if (command == "wait-shown") {
        float limit = 0;
        if (args.size() != 2 || !toFloat(args[1], limit) || limit <= 0 || limit > 600) {
            error = "wait-shown needs a node name and at most how many seconds (wait-shown edge-7 2)";
            return false;
        }
        // Frame by frame until the node is on screen (visible and not transparent); the line
        // is answered right after the frame that shows it.
        const long frames = std::lround(limit / Director::kFrameTime);
        // Looked at before any frame runs: a node already on screen takes no virtual time.
        bool seen = isShown(director->getRunningScene(), args[0]);
        for (long i = 0; !seen && i < frames && !director->isEnded(); ++i)
            seen = advance(Director::kFrameTime, [&] { return isShown(director->getRunningScene(), args[0]); });
        if (!seen) {
            error = "no node '" + args[0] + "' showed within " + args[1] + " s";
            return false;
        }
    } else if (command == "tap") {
        float x = 0, y = 0;
        if (args.size() != 2 || !toFloat(args[0], x) || !toFloat(args[1], y)) {
            error = "tap needs two numbers, design x and y (tap 400 640)";
            return false;
        }
        // No frame runs between the two touches, so the game sees the press and the release at the
        // same virtual time.
        events->dispatchTouch(TouchPhase::Began, Vec2(x, y));
        events->dispatchTouch(TouchPhase::Ended, Vec2(x, y));
    } else if (command == "drag") {
        float v[5] = {};
        bool numbers = args.size() == 5;
        for (size_t i = 0; numbers && i < 5; ++i) numbers = toFloat(args[i], v[i]);
        if (!numbers || v[4] <= 0 || v[4] > 60) {
            error = "drag needs x1 y1 x2 y2 and a time in seconds above 0 (drag 400 300 400 900 0.3)";
            return false;
        }
        const Vec2 from(v[0], v[1]), to(v[2], v[3]);
        // One move per frame, so the finger's speed is what a player's would be.
        const int steps = std::max(1, static_cast<int>(std::lround(v[4] * 60)));
        // Each position is worked out from the start point, so rounding does not add up. For "drag
        // 400 300 400 900 0.3" there are 18 steps: the ninth is at y 600 and the last at 900,
        // where the finger is then lifted.
        events->dispatchTouch(TouchPhase::Began, from);
        for (int i = 1; i <= steps; ++i) {
            advance(1.0f / 60);
            events->dispatchTouch(TouchPhase::Moved, from + (to - from) * (static_cast<float>(i) / steps));
        }
        events->dispatchTouch(TouchPhase::Ended, to);
    } else if (command == "tap-name") {
        if (rest.empty()) {
            error = "tap-name needs a widget name";
            return false;
        }
        // Topmost = last in drawing order among the widgets this frame would draw.
        RenderQueue queue;
        // Builds the drawing order without running a frame, so finding the widget does not move
        // the clock.
        director->buildRenderQueue(queue);
        Widget* target = nullptr;
        // The loop goes on after a match, so a later widget of the same name replaces an earlier
        // one.
        for (const DrawCommand& cmd : queue.commands()) {
            if (cmd.kind != DrawCommand::Kind::Draw) continue;
            auto* w = dynamic_cast<Widget*>(cmd.node);
            if (w && w->getName() == rest && w->isTouchEnabled() && w->isRunning()) target = w;
        }
        if (!target) {
            error = "no visible, touch-enabled widget named '" + rest + "' in the running scene";
            return false;
        }
        Size s = target->getContentSize();
        // The middle is taken in the widget's own coordinates, (100, 40) for one of 200 x 80, then
        // converted to the world. The touch is sent by position and does not name the widget.
        Vec2 centre = target->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
        events->dispatchTouch(TouchPhase::Began, centre);
        events->dispatchTouch(TouchPhase::Ended, centre);
    } else if (command == "key") {
        KeyCode key = KeyCode::Unknown;
        if (args.size() == 1 && args[0] == "back") key = KeyCode::Back;
        else if (args.size() == 1 && args[0] == "alt") key = KeyCode::Alt;
        else if (args.size() == 1 && args[0] == "delete") key = KeyCode::Delete;
        else if (args.size() == 1 && args[0] == "enter") key = KeyCode::Enter;
        else if (args.size() == 1 && args[0].size() == 1 && args[0][0] >= '0' && args[0][0] <= '9')
            key = static_cast<KeyCode>(static_cast<int>(KeyCode::Digit0) + (args[0][0] - '0'));
        // Unknown covers both a wrong number of words and a word that is not a key.
        if (key == KeyCode::Unknown) {
            error = "key needs 'back', 'alt', 'delete', 'enter' or a digit";
            return false;
        }
        events->dispatchKey(key, true);
        events->dispatchKey(key, false);
    } else if (command == "wheel") {
        float v[3] = {};
        bool numbers = args.size() == 3;
        for (size_t i = 0; numbers && i < 3; ++i) numbers = toFloat(args[i], v[i]);
        if (!numbers) {
            error = "wheel needs design x and y and how far to scroll (wheel 400 640 -100)";
            return false;
        }
        // Vertical only, with the sign the window runner uses: -100 is one wheel notch away from
        // the player.
        events->dispatchScroll(Vec2(v[0], v[1]), Vec2(0, v[2]));
    } else if (command == "resize") {
        int w = 0, h = 0;
        const size_t x = rest.find('x');
        if (x == std::string::npos || !toInt(rest.substr(0, x), w) || !toInt(rest.substr(x + 1), h) || w < 100 ||
            h < 100 || w > 8192 || h > 8192) {
            error = "resize needs a size from 100x100 to 8192x8192 (resize 1200x800)";
            return false;
        }
        // Headless runs pass no resizer, so the size is fixed there.
        if (!resizer) {
            error = "resize works in a window only";
            return false;
        }
        // The resizer fills in the error itself when the window does not take the size.
        ok = resizer(w, h, error);
    } else if (command == "shot") {
        if (rest.empty()) {
            error = "shot needs a file name (shot home.png)";
            return false;
        }
        ok = saveShot(rest, error);
    } else if (command == "dump") {
        if (rest.empty()) {
            error = "dump needs a file name (dump home.json)";
            return false;
        }
        // Written as the scene stands now; no frame is run first, so a change that needs one must
        // be given a wait.
        ok = writeText(rest, dumpSceneJson(director->getRunningScene()), error);
    } else if (command == "expect-scene") {
        int tag = 0;
        if (args.size() != 1 || !toInt(args[0], tag)) {
            error = "expect-scene needs a scene tag number";
            return false;
        }
        Scene* scene = director->getRunningScene();
        if (!scene) {
            error = "expected scene " + args[0] + ", but no scene is running";
            return false;
        }
        if (scene->getTag() != tag) {
            error = "expected scene " + args[0] + ", but the running scene has tag " + std::to_string(scene->getTag());
            return false;
        }
    } else {
        error = "unknown command '" + command + "' (wait, wait-shown, tap, tap-name, drag, key, wheel, resize, shot, dump, expect-scene)";
        return false;
    }
    // A screenshot the game asked for (the Alt key) is drawn now: headless frames draw nothing.
    drawPendingShots();
    return ok;
}

// Searches depth first. An invisible node hides everything below it, so its children are not
// looked at. Opacity is tested on the named node alone, and when several share the name, one that
// shows is enough.
bool ScriptRunner::isShown(const Node* node, const std::string& name) {
    if (!node || !node->isVisible()) return false;
    if (node->getName() == name && node->getDisplayedOpacity() > 0) return true;
    for (const Ref<Node>& child : node->getChildren())
        if (isShown(child.get(), name)) return true;
    return false;
}

// Runs the nearest whole number of frames, so a time under half a frame runs none. Returns true
// only when stopAfterFrame ended the run; reaching the full time or the end of the game gives
// false.
bool ScriptRunner::advance(float seconds, const std::function<bool()>& stopAfterFrame) {
    Director* director = Director::getInstance();
    const long frames = std::lround(seconds / Director::kFrameTime);
    // Frames run without drawing; a shot draws the frame it needs.
    FrameRenderer* saved = director->getFrameRenderer();
    director->setFrameRenderer(nullptr);
    using Clock = std::chrono::steady_clock;
    const auto frameTime = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Director::kFrameTime));
    // Each deadline is the previous one plus a frame, not the present time plus a frame, so small
    // delays do not add up. After a slow frame sleep_until returns at once until the pace is
    // regained. Every call starts a new schedule.
    auto due = Clock::now();
    bool stopped = false;
    for (long i = 0; i < frames && !director->isEnded() && !stopped; ++i) {
        // Images loading in the background arrive before the next frame, so a load takes no
        // virtual time and every run of a script sees the same frames.
        TextureCache::getInstance().waitUntilIdle();
        director->mainLoop(Director::kFrameTime);
        // Asked after the frame has run, so the test sees what that frame changed.
        stopped = stopAfterFrame && stopAfterFrame();
        if (paced && !stopped) {
            due += frameTime;
            std::this_thread::sleep_until(due);
        }
    }
    // Put back on every way out of the loop; otherwise the Director would go on without drawing
    // after the script.
    director->setFrameRenderer(saved);
    return stopped;
}

bool ScriptRunner::saveShot(const std::string& path, std::string& error) {
    bool ok = false;
    // The callback writes to a local variable by reference, so the request must be served before
    // this function returns; that is why the frame is drawn on the next line. If the callback does
    // not report success, ok stays false and the shot counts as failed.
    renderer.requestScreenshot(path, [&ok](bool success, const std::string&) { ok = success; });
    drawPendingShots();
    if (!ok) error = "cannot write the screenshot '" + path + "'";
    return ok;
}

// Draws the scene as it stands, without running the main loop, so a screenshot takes no virtual
// time. It returns early when none is waiting, which spares the other lines the cost of drawing.
void ScriptRunner::drawPendingShots() {
    if (!renderer.hasPendingScreenshots()) return;
    Director* director = Director::getInstance();
    Scene* scene = director->getRunningScene();
    RenderQueue queue;
    director->buildRenderQueue(queue);
    if (scene) {
        renderer.renderFrame(*scene, queue);
    } else {
        // renderFrame takes a scene by reference, so an empty one stands in when none is running
        // and the screenshot request is still served. The Ref keeps it alive during the call.
        Ref<Scene> empty = Scene::create();
        renderer.renderFrame(*empty, queue);
    }
}

} // namespace platform
