#pragma once
// The seam between the program and the game. The program hands its Application to the runner,
// which builds the window (or the headless frame) and then asks it to launch: it sets up the
// Director and runs the first scene. Minimising and restoring the window reach the background
// and foreground hooks.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace platform {

// What the command line asked for. Options the program adds for its game keep their values in
// gameOptions (by option name without dashes) or in their own state.
struct RunOptions {
    bool headless = false;
    std::string script;            // a file, or "-" for standard input; empty = none
    bool scriptInWindow = false;   // run the script in a real window (same virtual clock)
    bool realtime = false;         // headless frames are paced at 60 a second of the wall clock
    int width = 450, height = 800; // window or headless frame, pixels
    std::string dataDir;           // every writable file goes here; empty = the default folder
    std::string assetsDir;         // empty = found next to the program
    std::optional<uint32_t> seed;  // the shared random generator's seed
    std::string serverUrl;
    // Set by a game option that drives the game by itself (a simulation): headless then runs
    // the virtual clock until the game ends, without a script.
    bool selfDriven = false;
    std::map<std::string, std::string> gameOptions;
};

class Application {
public:
    virtual ~Application() = default;
    // Sets up the Director and runs the first scene. False ends the program with status 1.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
};

} // namespace platform
