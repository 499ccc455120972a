// Start-up of the game: time to the first frame, to an interactive home screen (the splash done,
// the home screen's intros finished and a tap on PLAY accepted) and from asking it to stop until
// the process is gone, with the resident and anonymous memory on the home screen. Medians over
// several fresh processes, each with a data folder of its own: empty (a first launch, which opens
// the help page over the home screen: ready is the help page taking a tap) or a returning
// player's (past the launches that offer the rate popup: ready is PLAY opening its popup).
//
//   bench_startup [--runs 10] [--mode headless|window|both]
//
// Headless runs the real program (`tessaly --headless --script -`) and times its answers. The
// window run is this program again in a child process, running the game exactly as the program
// does, with a per-frame probe that notes the times and ends the Director; give it a display
// (or SDL_VIDEODRIVER=dummy).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/MatchCommandLine.h"
#include "app/services/Navigation.h"
#include "platform/run/Application.h"
#include "platform/run/CommandLine.h"
#include "platform/run/Runner.h"
#include "platform/scene/Director.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Scheduler.h"

namespace {

constexpr int kHomeSceneTag = Navigation::sceneTag(Navigation::Screen::Home);
constexpr int kHelpSceneTag = Navigation::sceneTag(Navigation::Screen::Help);
// The home screen's last intro ends 0.52 s after it appears.
constexpr float kIntroSeconds = 0.6f;

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// VmRSS and RssAnon of a process, in kB.
void memoryKb(pid_t pid, long& rss, long& anon) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    rss = anon = -1;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
        if (line.rfind("RssAnon:", 0) == 0) anon = std::atol(line.c_str() + 8);
    }
}

struct Sample {
    double firstFrame = 0, interactive = 0, exit = 0;
    long rssKb = 0, anonKb = 0;
};

// A first launch starts from an empty folder; a returning player's folder holds the settings of
// someone past the launches that offer the rate popup and the first-launch help page.
std::string makeDataDir(bool returning) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-startup-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return "";
    if (returning) {
        std::ofstream settings(std::filesystem::path(pattern) / "settings.json");
        settings << "{\"session_count\": 12, \"rate_app_btn_clicked\": true}\n";
    }
    return pattern;
}

void removeDir(const std::string& dir) {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
}

// Reads lines from fd until one starts with prefix; false at end of file.
bool readLineStarting(int fd, const std::string& prefix, std::string& line) {
    line.clear();
    char c;
    while (read(fd, &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.rfind(prefix, 0) == 0) return true;
        line.clear();
    }
    return false;
}

pid_t spawn(const std::vector<std::string>& args, int& toChild, int& fromChild, bool window) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        if (!window) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
        }
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toChild = in[1];
    fromChild = out[0];
    return pid;
}

bool runHeadlessOnce(bool returning, Sample& s) {
    const std::string data = makeDataDir(returning);
    int to = -1, from = -1;
    const double t0 = nowMs();
    const pid_t pid = spawn({TESSALY_PROGRAM, "--headless", "--script", "-", "--data-dir", data}, to, from, false);
    if (pid < 0) return false;
    // The first line is read once the first frame has been drawn. The splash needs 0.1 s after
    // the sheet is in; the intros run on the virtual clock; tap-name fails unless the button is
    // showing and takes touches. A returning player's tap on PLAY opens its popup, whose own PLAY
    // proves the tap was accepted; on a first launch the help page's back leaves for the first
    // challenge, whose match screen proves it.
    const std::string script =
        returning ? "wait 0\nwait 0.2\nexpect-scene " + std::to_string(kHomeSceneTag) + "\nwait " +
                        std::to_string(kIntroSeconds) + "\ntap-name quick_play\nwait 0.7\ntap-name play\n"
                  : "wait 0\nwait 0.2\nwait " + std::to_string(kIntroSeconds) + "\nexpect-scene " +
                        std::to_string(kHelpSceneTag) + "\ntap-name back\nwait 0.7\nexpect-scene " +
                        std::to_string(Navigation::sceneTag(Navigation::Screen::LocalMatch)) + "\n";
    bool ok = write(to, script.data(), script.size()) == ssize_t(script.size());
    std::string line;
    ok = ok && readLineStarting(from, "ok 1", line);
    s.firstFrame = nowMs() - t0;
    ok = ok && readLineStarting(from, "ok 5", line);
    s.interactive = nowMs() - t0;
    memoryKb(pid, s.rssKb, s.anonKb);
    ok = ok && readLineStarting(from, "ok 7", line);
    const double stop = nowMs();
    close(to);
    int status = 0;
    waitpid(pid, &status, 0);
    s.exit = nowMs() - stop;
    close(from);
    removeDir(data);
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool runWindowOnce(const char* self, bool returning, Sample& s) {
    const std::string data = makeDataDir(returning);
    int to = -1, from = -1;
    const double t0 = nowMs();
    const pid_t pid = spawn({self, "--child", data, returning ? "home" : "help"}, to, from, true);
    if (pid < 0) return false;
    close(to);
    std::string first, ready, end;
    bool ok = readLineStarting(from, "first ", first) && readLineStarting(from, "ready ", ready) &&
              readLineStarting(from, "end ", end);
    int status = 0;
    waitpid(pid, &status, 0);
    const double gone = nowMs();
    close(from);
    removeDir(data);
    if (!ok) return false;
    double firstAt = 0, readyAt = 0, endAt = 0;
    std::sscanf(first.c_str(), "first %lf", &firstAt);
    std::sscanf(ready.c_str(), "ready %lf %ld %ld", &readyAt, &s.rssKb, &s.anonKb);
    std::sscanf(end.c_str(), "end %lf", &endAt);
    s.firstFrame = firstAt - t0;
    s.interactive = readyAt - t0;
    s.exit = gone - endAt;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The game as the program runs it in a window, with a probe on every frame: the first time it
// runs, a frame has been drawn; once the first screen (home, or help on a first launch) has run
// through its intros it is ready. Then it ends the Director, as closing the window would.
int runChild(const std::string& dataDir, int readyTag) {
    platform::RunOptions options;
    options.dataDir = dataDir;
    options.assetsDir = TESSALY_ASSETS_DIR;
    platform::CommandLine commandLine;
    MatchCommandLine::registerOptions(commandLine, options);
    std::string error;
    if (!platform::applyRunOptions(options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    AppDelegate game;

    struct Probe : platform::Application {
        platform::Application& game;
        const int readyTag;
        bool sawFirst = false;
        float homeSeconds = -1;
        Probe(platform::Application& g, int tag) : game(g), readyTag(tag) {}
        bool applicationDidFinishLaunching() override {
            if (!game.applicationDidFinishLaunching()) return false;
            platform::Director* director = platform::Director::getInstance();
            director->getScheduler()->scheduleUpdate([this, director](float dt) { onFrame(director, dt); }, this);
            return true;
        }
        void onFrame(platform::Director* director, float dt) {
            if (!sawFirst && director->getTotalFrames() >= 1) {
                sawFirst = true;
                std::printf("first %.3f\n", nowMs());
            }
            platform::Scene* scene = director->getRunningScene();
            if (homeSeconds < 0 && scene && scene->getTag() == readyTag) {
                homeSeconds = 0;  // drawn at the end of this frame
                return;
            }
            if (homeSeconds >= 0 && (homeSeconds += dt) >= kIntroSeconds) {
                long rss = 0, anon = 0;
                memoryKb(getpid(), rss, anon);
                std::printf("ready %.3f %ld %ld\n", nowMs(), rss, anon);
                std::printf("end %.3f\n", nowMs());
                std::fflush(stdout);
                director->getScheduler()->unscheduleUpdate(this);
                director->end();
            }
        }
    } probe(game, readyTag);
    return platform::runInWindow(options, probe);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void report(const char* mode, const char* folder, const std::vector<Sample>& samples) {
    std::vector<double> first, ready, exit, rss, anon;
    for (const auto& s : samples) {
        first.push_back(s.firstFrame);
        ready.push_back(s.interactive);
        exit.push_back(s.exit);
        rss.push_back(double(s.rssKb));
        anon.push_back(double(s.anonKb));
    }
    std::printf("%-8s  %-9s  first frame %7.1f ms  first screen %7.1f ms  exit %6.1f ms  RSS %6.1f MB  "
                "anonymous %6.1f MB  (median of %zu)\n",
                mode, folder, median(first), median(ready), median(exit), median(rss) / 1024, median(anon) / 1024,
                samples.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argv[2], std::strcmp(argv[3], "help") == 0 ? kHelpSceneTag : kHomeSceneTag);
    int runs = 10;
    std::string mode = "both";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--mode") == 0) mode = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: bench_startup [--runs N] [--mode headless|window|both]\n");
            return 2;
        }
    }
    for (const char* m : {"headless", "window"}) {
        if (mode != "both" && mode != m) continue;
        for (const bool returning : {false, true}) {
            const char* folder = returning ? "returning" : "first";
            std::vector<Sample> samples;
            for (int i = 0; i < runs; ++i) {
                Sample s;
                const bool ok = std::strcmp(m, "headless") == 0 ? runHeadlessOnce(returning, s)
                                                                : runWindowOnce(argv[0], returning, s);
                if (!ok) {
                    std::fprintf(stderr, "%s run %d (%s launch) failed; nothing measured\n", m, i + 1, folder);
                    return 1;
                }
                samples.push_back(s);
            }
            report(m, folder, samples);
        }
    }
    return 0;
}
