#include "platform/run/Runner.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/audio/AudioPlayer.h"
#include "platform/host/DesktopHost.h"
#include "platform/host/DeviceImpl.h"
#include "platform/render/AssetPath.h"
#include "platform/render/RendererImpl.h"
#include "platform/render/TextureCache.h"
#include "platform/run/ScriptRunner.h"
#include "platform/scene/Director.h"
#include "platform/scene/EventDispatcher.h"
#include "platform/scene/Node.h"
#include "platform/storage/FileSystem.h"
#include "platform/storage/GameThread.h"

namespace platform {

namespace {

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// SDL unloads the graphics driver and the libraries it loaded for the window when the window
// goes, but the sanitizer build's leak check looks once the program has ended, and memory that
// only a library already gone still held would count as lost. So they stay until the end.
void keepLoadedLibraries() {
    // The names are collected first and opened after the walk, so dlopen does not run while the
    // loader's list is being walked. The main program has an empty name and is passed over.
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0]) static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    // RTLD_NOLOAD touches only libraries that are already in memory, and RTLD_NODELETE keeps them
    // there even after their last handle is closed. The returned handles are therefore not needed.
    for (const std::string& name : names) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// The Director's design space and the frame; the game's launch may change the design values.
void prepareDirector(float pixelsWide, float pixelsHigh) {
    Director* d = Director::getInstance();
    d->setDesignResolutionSize(800, 1280);
    // The squattest shape the screens are laid out for is 800 x 1000; wider frames get side bars.
    d->setMinimumHeightRatio(1.25f);
    d->setContentScaleFactor(2.0f);
    d->setFrameSize(pixelsWide, pixelsHigh);
    setGameThreadPoster([](Task task) { Director::getInstance()->post(std::move(task)); });
}

// One notch of a mouse wheel scrolls this many design units (a touchpad sends fractions).
constexpr float kWheelStep = 100;

KeyCode keyFor(SDL_Keycode key) {
    switch (key) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return KeyCode::Back;
    case SDLK_BACKSPACE: return KeyCode::Delete;
    case SDLK_LALT:
    case SDLK_RALT: return KeyCode::Alt;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::Enter;
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_LEFT: return KeyCode::Left;
    case SDLK_RIGHT: return KeyCode::Right;
    case SDLK_UP: return KeyCode::Up;
    case SDLK_DOWN: return KeyCode::Down;
    default: break;
    }
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit0) + (key - SDLK_0));
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit1) + (key - SDLK_KP_1));
    if (key == SDLK_KP_0) return KeyCode::Digit0;
    return KeyCode::Unknown;
}

// The script file named in the options, opened now (standard input needs nothing); false, with
// a message, when it cannot be read.
bool openScript(const RunOptions& options, std::ifstream& file) {
    if (options.script.empty() || options.script == "-") return true;
    file.open(options.script);
    if (!file) std::fprintf(stderr, "tessaly: cannot read the script '%s'\n", options.script.c_str());
    return bool(file);
}

int runScript(const RunOptions& options, std::ifstream& file, Renderer& renderer,
              ScriptRunner::Resizer resizer = nullptr) {
    const bool fromStdin = options.script == "-";
    ScriptRunner script(renderer, options.realtime);
    script.setResizer(std::move(resizer));
    return script.run(fromStdin ? std::cin : static_cast<std::istream&>(file), fromStdin);
}

} // namespace

// The assets folder must exist already, while the data folder is created when needed. Settings are
// applied as they are checked, so a bad data folder leaves the new assets path in place.
bool applyRunOptions(const RunOptions& options, std::string& error) {
    if (!options.assetsDir.empty()) {
        if (!isDirectory(options.assetsDir)) {
            error = "the assets folder '" + options.assetsDir + "' does not exist";
            return false;
        }
        FileSystem::setAssetsPath(options.assetsDir);
    }
    if (!options.dataDir.empty()) {
        if (!FileSystem::makeDirectories(options.dataDir) || !isDirectory(options.dataDir)) {
            error = "the data folder '" + options.dataDir + "' cannot be created";
            return false;
        }
        FileSystem::setWritablePath(options.dataDir);
    }
    // Read back from FileSystem rather than from the options, so a folder found without --assets
    // is used too. Having none is only a warning, and the search list is then empty.
    std::string assets = FileSystem::getAssetsPath();
    if (assets.empty()) std::fprintf(stderr, "tessaly: no asset folder found; use --assets DIR\n");
    setAssetSearchPaths(assets.empty() ? std::vector<std::string>{} : std::vector<std::string>{assets});
    if (!options.serverUrl.empty()) DesktopHost::setServerOverride(options.serverUrl);
    return true;
}

int runHeadless(const RunOptions& options, Application& app) {
    Device::setHeadless(true);
    // Headless runs are silent and open no audio device, unless the caller picked a driver
    // that records what is played (SDL_AUDIODRIVER=disk).
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (!driver || !*driver || std::string(driver) == "dummy") AudioPlayer::useSilentPlayer();
    std::unique_ptr<Renderer> renderer = Renderer::createSoftware(options.width, options.height);
    if (!renderer) return 1;

    // Open the script before launching, so an unreadable one fails fast.
    std::ifstream file;
    if (!openScript(options, file)) return 2;

    prepareDirector(float(options.width), float(options.height));
    Director* director = Director::getInstance();
    director->setFrameRenderer(renderer.get());
    if (!app.applicationDidFinishLaunching()) return 1;
    // One frame with no time in it puts the first scene in place; the clock stays at zero.
    director->mainLoop(0);

    int status = 0;
    if (!options.script.empty()) {
        status = runScript(options, file, *renderer);
    } else {
        director->setFrameRenderer(nullptr);
        while (!director->isEnded()) {
            TextureCache::getInstance().waitUntilIdle();
            director->mainLoop(Director::kFrameTime);
        }
    }
    director->setFrameRenderer(nullptr);
    TextureCache::getInstance().shutdown();
    return status;
}

int runInWindow(const RunOptions& options, Application& app) {
    Device::setHeadless(false);
    std::ifstream file;
    if (!openScript(options, file)) return 2;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "tessaly: cannot open a window (%s); try --headless --script FILE\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Tessaly", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                          options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "tessaly: cannot open a window: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return 1;
    }
    std::unique_ptr<Renderer> renderer = Renderer::Impl::createForWindow(window, true);
    if (!renderer) {
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return 1;
    }
    Device::Impl::setWindow(window);

    Director* director = Director::getInstance();
    Size px = renderer->getOutputSizeInPixels();
    prepareDirector(px.width, px.height);
    director->setFrameRenderer(renderer.get());
    int status = 0;
    if (!app.applicationDidFinishLaunching()) status = 1;

    EventDispatcher* events = director->getEventDispatcher();
    // Mouse positions come in window points; HiDPI drawables have more pixels than points.
    auto toDesign = [&](int x, int y) {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window, &ww, &wh);
        Size out = renderer->getOutputSizeInPixels();
        return director->screenToDesign(Vec2(float(x) * out.width / float(ww), float(y) * out.height / float(wh)));
    };
    bool mouseDown = false, minimised = false, quit = status != 0;
    if (!quit && !options.script.empty()) {
        // A script drives the window on the virtual clock, as it would headless: its shots are
        // the window's own pixels.
        director->mainLoop(0);
        status = runScript(options, file, *renderer, [&](int w, int h, std::string& error) {
            SDL_SetWindowSize(window, w, h);
            // The window system answers the request in its own time; wait a moment for it.
            int ww = 0, wh = 0;
            for (int i = 0; i < 200; ++i) {
                SDL_PumpEvents();
                SDL_GetWindowSize(window, &ww, &wh);
                if (ww == w && wh == h) break;
                SDL_Delay(5);
            }
            SDL_FlushEvent(SDL_WINDOWEVENT);
            if (ww != w || wh != h) {
                error = "the window stayed " + std::to_string(ww) + "x" + std::to_string(wh);
                return false;
            }
            renderer->refreshOutputSize();
            const Size size = renderer->getOutputSizeInPixels();
            director->setFrameSize(size.width, size.height);
            return true;
        });
        quit = true;
    }
    // Played on the wall clock: a bot's thinking lands when it is ready, frames never wait.
    director->setWaitsForBackgroundWork(false);
    // An idle screen sleeps: frames come at most every 1/60 s, and one in which nothing changed
    // is not drawn. A posted result wakes the loop through an event of its own.
    director->setDrawsOnlyChangedFrames(true);
    const Uint32 wakeEvent = SDL_RegisterEvents(1);
    if (wakeEvent != Uint32(-1)) {
        director->setWakeUp([wakeEvent] {
            SDL_Event wake{};
            wake.type = wakeEvent;
            SDL_PushEvent(&wake);
        });
    }
    const double tick = double(SDL_GetPerformanceFrequency());
    const Uint64 frameTicks = Uint64(tick / 60);
    Uint64 last = SDL_GetPerformanceCounter();
    Uint64 nextFrame = last;

    while (!quit && !director->isEnded()) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_QUIT: quit = true; break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    renderer->refreshOutputSize();
                    px = renderer->getOutputSizeInPixels();
                    director->setFrameSize(px.width, px.height);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    if (!minimised) {
                        minimised = true;
                        app.applicationDidEnterBackground();
                    }
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                    // The window's pixels may be gone: draw the next frame even if nothing changed.
                    markFrameChanged();
                    if (minimised) {
                        minimised = false;
                        app.applicationWillEnterForeground();
                    }
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (mouseDown) {
                        mouseDown = false;
                        int x = 0, y = 0;
                        SDL_GetMouseState(&x, &y);
                        events->dispatchTouch(TouchPhase::Cancelled, toDesign(x, y));
                    }
                    break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && !mouseDown) {
                    mouseDown = true;
                    events->dispatchTouch(TouchPhase::Began, toDesign(e.button.x, e.button.y));
                }
                break;
            case SDL_MOUSEMOTION:
                if (mouseDown) events->dispatchTouch(TouchPhase::Moved, toDesign(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && mouseDown) {
                    mouseDown = false;
                    events->dispatchTouch(TouchPhase::Ended, toDesign(e.button.x, e.button.y));
                }
                break;
            case SDL_MOUSEWHEEL: {
                // Away from the player (y > 0) shows what is further up: the content moves down.
                const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                const Vec2 delta(flip * e.wheel.preciseX * kWheelStep, -flip * e.wheel.preciseY * kWheelStep);
                if (!mouseDown && (delta.x != 0 || delta.y != 0))
                    events->dispatchScroll(toDesign(e.wheel.mouseX, e.wheel.mouseY), delta);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (!e.key.repeat) {
                    KeyCode key = keyFor(e.key.keysym.sym);
                    if (key != KeyCode::Unknown) events->dispatchKey(key, e.type == SDL_KEYDOWN);
                }
                break;
            }
        }
        if (quit) break;
        Uint64 now = SDL_GetPerformanceCounter();
        if (now < nextFrame) {
            // Sleep until the next frame is due or an event (input, a posted result, SIGTERM) comes.
            const Uint64 waitMs = (nextFrame - now) * 1000 / Uint64(tick) + 1;
            SDL_WaitEventTimeout(nullptr, int(waitMs));
            continue;
        }
        float dt = float(double(now - last) / tick);
        last = now;
        if (dt > kMaxFrameDelta) dt = kMaxFrameDelta;
        director->mainLoop(dt);
        // A drawn frame waits for the display where the driver syncs to it; the next one is due
        // 1/60 s after this one was (later still while minimised), never in a burst to catch up.
        nextFrame += minimised ? 4 * frameTicks : frameTicks;
        now = SDL_GetPerformanceCounter();
        if (nextFrame < now) nextFrame = now;
    }
    director->setWakeUp(nullptr);

    director->setFrameRenderer(nullptr);
    TextureCache::getInstance().shutdown();
    Device::Impl::setWindow(nullptr);
    keepLoadedLibraries();
    renderer.reset();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return status;
}

} // namespace platform
