// tessaly: the game in a window, or headless under a script (see --help).
#include <cstdio>
#include <cstring>
#include <string>

#include <iostream>

#include "app/AppDelegate.h"
#include "app/MatchCommandLine.h"
#include "app/services/SharedRandom.h"
#include "platform/run/Application.h"
#include "platform/run/CommandLine.h"
#include "platform/run/Runner.h"
#include "platform/storage/FileSystem.h"

#ifndef TESSALY_VERSION
// Used when the build defines no version; --version then prints "tessaly 0".
#define TESSALY_VERSION "0"
#endif

// For the sanitizer build's leak check: D-Bus, which SDL opens with a window, keeps memory for
// the life of the process that only its own shutdown call frees, and SDL never makes that call.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

const char* kAbout =
    "Tessaly: take turns drawing the sides of hexagons; close a hexagon to win it and move again.\n";

// Registers the options that do not concern a match. Each callback writes straight into o, help or
// version, so these must outlive the parse() call in main(). A callback returns true when it
// accepts its value; for a plain switch the assignment itself yields that true.
void addStandardOptions(platform::CommandLine& cl, platform::RunOptions& o, bool& help, bool& version) {
    using Error = std::string;
    cl.add("--headless", "", "run without a window, on a virtual clock (needs --script)",
           [&o](const std::string&, Error&) { return o.headless = true; });
    cl.add("--script", "FILE", "run the script FILE headless; - reads lines from standard input and answers 'ok N'",
           [&o](const std::string& v, Error& why) {
               // The comma operator stores the reason first and then returns false, which rejects
               // the option. The other checks below use the same form.
               if (v.empty()) return why = "give a file name or -", false;
               o.script = v;
               // A script alone means a headless run. main() takes this back for --window after
               // all options are read, so the two may come in either order.
               o.headless = true;
               return true;
           });
    cl.add("--window", "", "run --script in a real window on the same virtual clock, its shots the window's pixels",
           [&o](const std::string&, Error&) { return o.scriptInWindow = true; });
    cl.add("--realtime", "", "headless frames follow the wall clock, 60 a second (for games that talk to a server)",
           [&o](const std::string&, Error&) { return o.realtime = true; });
    cl.add("--size", "WxH", "window or headless frame size in pixels (default 450x800)",
           [&o](const std::string& v, Error& why) {
               return platform::parseFrameSize(v, o.width, o.height, &why);
           });
    cl.add("--data-dir", "DIR", "folder for every file the game writes (settings, logs, screenshots)",
           [&o](const std::string& v, Error& why) {
               if (v.empty()) return why = "give a folder", false;
               o.dataDir = v;
               return true;
           });
    cl.add("--assets", "DIR", "the asset folder (default: found next to the program)",
           [&o](const std::string& v, Error& why) {
               if (v.empty()) return why = "give a folder", false;
               o.assetsDir = v;
               return true;
           });
    cl.add("--seed", "N", "seed of the shared random generator (0 to 4294967295)",
           [&o](const std::string& v, Error& why) {
               // Parsed into a local first, so o.seed stays unset when the text is no valid
               // number. Zero is a seed like the others and differs from giving none.
               uint32_t seed = 0;
               if (!platform::parseUnsigned32(v, seed)) return why = "expected a whole number 0 to 4294967295", false;
               o.seed = seed;
               return true;
           });
    cl.add("--server", "URL", "the matchmaking server, ws://host:port or wss://host:port",
           [&o](const std::string& v, Error& why) {
               if (v.rfind("ws://", 0) != 0 && v.rfind("wss://", 0) != 0)
                   return why = "expected a ws:// or wss:// address", false;
               o.serverUrl = v;
               return true;
           });
    cl.add("--help", "", "show this help", [&help](const std::string&, Error&) { return help = true; });
    cl.add("--version", "", "show the version", [&version](const std::string&, Error&) { return version = true; });
}

} // namespace

// Exit status 2 means a wrong command line or options that could not be applied, 1 that the assets
// are missing, and 0 that help or the version was printed. Otherwise the status is that of the
// simulation or the run.
int main(int argc, char** argv) {
    platform::RunOptions options;
    platform::CommandLine commandLine;
    bool help = false, version = false;
    addStandardOptions(commandLine, options, help, version);
    // Both sets go into one parser, so --help lists the match options as well.
    MatchCommandLine::registerOptions(commandLine, options);

    std::string error;
    if (!commandLine.parse(argc, argv, error)) {
        std::fprintf(stderr, "tessaly: %s\n", error.c_str());
        return 2;
    }
    // Answered before the checks on combinations, so "--window --help" prints the help instead of
    // complaining about the absent script. With --version also given, help wins.
    if (help) {
        std::printf("%s\n%s", kAbout, commandLine.helpText("tessaly").c_str());
        return 0;
    }
    if (version) {
        std::printf("tessaly %s\n", TESSALY_VERSION);
        return 0;
    }
    if (options.scriptInWindow && options.script.empty()) {
        std::fprintf(stderr, "tessaly: --window needs --script FILE\n");
        return 2;
    }
    // --script has set headless by now. It is cleared before the next check and before the choice
    // between the two runners at the end.
    if (options.scriptInWindow) options.headless = false;
    // A self-driven run needs no script, so it passes here without one.
    if (options.headless && options.script.empty() && !options.selfDriven) {
        std::fprintf(stderr, "tessaly: --headless needs --script FILE (or --script - for standard input)\n");
        return 2;
    }
    if (!platform::applyRunOptions(options, error)) {
        std::fprintf(stderr, "tessaly: %s\n", error.c_str());
        return 2;
    }
    // Has to come before the simulation and the app, as numbers drawn from the shared generator
    // earlier would not follow the given seed.
    if (options.seed) GameRandom::seedShared(*options.seed);
    // --simulate plays on the rules alone: no window and no screens.
    if (std::optional<int> status = MatchCommandLine::runSimulationIfAsked(options.gameOptions, GameRandom::shared(),
                                                                           std::cout, std::cerr))
        return *status;

    // Placed after the simulation branch, so that a simulation is not stopped here by a missing
    // asset folder.
    if (!AppDelegate::assetsArePresent()) return 1;
    // Lives on main()'s stack, so it outlasts whichever runner is called with it.
    AppDelegate app;
    return options.headless ? platform::runHeadless(options, app) : platform::runInWindow(options, app);
}
