#pragma once
// The game's side of start-up: sets the view up (design space, content scale, frame interval)
// and runs the splash screen; pauses the music when the app goes to the background and resumes
// it when it comes back. The program hands one to the runner.
#include "platform/run/Application.h"

class AppDelegate : public platform::Application {
public:
    // Design space of every layout: 800 units wide, the height following the screen's shape.
    static constexpr float kDesignWidth = 800;
    static constexpr float kDesignHeight = 1280;
    static constexpr float kContentScaleFactor = 2.0f;
    static constexpr float kFrameInterval = 1.0f / 60.0f;

    // Whether the asset tree the options chose holds the game's sprite sheet; says why not on
    // standard error.
    static bool assetsArePresent();

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};
