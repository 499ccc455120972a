#pragma once
// The seam between the program and the game. The runner builds the window (or the headless
// frame), then asks the game's AppDelegate to launch, which sets up the Director and runs the
// first scene; minimising and restoring the window reach the background and foreground hooks.
//
// The game library provides createAppDelegate (and, if it has options of its own,
// registerGameOptions). Without a game linked, the platform's fallbacks start an empty scene.
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class CommandLine;

// What the command line asked for. Game options registered through registerGameOptions keep
// their values in gameOptions (by option name without dashes) or in their own state.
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

class AppDelegate {
public:
    virtual ~AppDelegate() = default;
    // Sets up the Director and runs the first scene. False ends the program with status 1.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
};

// Made by the game library; the fallback (no game linked) shows an empty scene and says so.
std::unique_ptr<AppDelegate> createAppDelegate(const RunOptions& options);
// Lets the game add command-line options; the fallback adds none.
void registerGameOptions(CommandLine& commandLine, RunOptions& options);

} // namespace platform
