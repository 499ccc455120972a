// The headless script runner: taps by name and position, keys, waits on the virtual clock,
// dumps and screenshots, failures with their line numbers; and the program driven over a pipe.
#include "platform/render/RenderFixture.h"

#include <poll.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/render/Label.h"
#include "platform/render/Sprite.h"
#include "platform/run/ScriptRunner.h"
#include "platform/run/TreeDump.h"
#include "platform/scene/EventDispatcher.h"
#include "platform/scene/Layer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

using namespace platform;

namespace {

// Drives scripts in two ways. In this process, ScriptRunnerTest puts up a home scene whose button
// leads to a match scene, and hands script text to a runner that uses the fixture's renderer. As a
// separate process, ProgramTest starts the built binary and judges it by its exit status, its
// standard error, its answers on a pipe and the files it leaves. Window runs use either SDL's
// dummy driver or a private Xvfb display, and their screenshots and dumps are read back into Shot
// and Dump to be compared.
class ScriptRunnerTest : public tessaly_test::RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        tessaly_test::writePng(path("dot.png"), 8, 8, [](int, int) { return SDL_Color{255, 255, 255, 255}; });
        auto home = Scene::create();
        home->setTag(1);
        home->addChild(ColorLayer::create(Color4B(20, 40, 60, 255)).get());
        // Two buttons named "play": the hidden one and the covered one must not be chosen.
        auto hidden = ImageView::create("dot.png");
        hidden->setName("play");
        hidden->setTouchEnabled(true);
        hidden->setVisible(false);
        home->addChild(hidden.get());
        auto play = ImageView::create("dot.png");
        play->setName("play");
        play->setTouchEnabled(true);
        play->setContentSize(Size(200, 100));
        // KeysAndPositionTaps aims at this very point with `tap 400 300`, and counts on `tap 10
        // 10` missing the button.
        play->setPosition(400, 300);
        // The click only asks for the change of scene, which lands on a later frame. That is why
        // the scripts wait between the tap and `expect-scene 5`.
        play->addClickEventListener([this](Widget*) { director()->replaceScene(makeMatch().get()); });
        home->addChild(play.get());
        auto listener = EventListenerKeyboard::create();
        // Only releases are recorded, in the order they come, so a `key` command that pressed
        // without letting go would leave the list empty.
        listener->onKeyReleased = [this](KeyCode k, Event&) { keys.push_back(k); };
        director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener.get(), home.get());
        show(home);
    }
    // The dump test depends on this layout: tag 5 is the scene number it expects, the label must
    // be child 0 and the sprite child 1.
    Ref<Scene> makeMatch() {
        auto match = Scene::create();
        match->setTag(5);
        auto label = Label::createWithTTF("Your turn", tessaly_test::testFont(), 40);
        label->setName("turn");
        label->setPosition(400, 600);
        match->addChild(label.get());
        auto sprite = Sprite::createWithSpriteFrameName("hexa.png");
        sprite->setTag(42);
        sprite->setColor(Color3B(247, 155, 142));
        match->addChild(sprite.get());
        return match;
    }
    // Returns 0 when every line passed and 1 when one failed. Each call makes a new runner, so
    // line numbers start at 1 again, while the running scene carries over: the drag test waits in
    // one call and drags in the next.
    int run(const std::string& script, bool echo = false) {
        std::istringstream in(script);
        ScriptRunner runner(*renderer);
        return runner.run(in, echo);
    }
    std::vector<KeyCode> keys;
};

TEST_F(ScriptRunnerTest, TapByNameWaitDumpAndShot) {
    const std::string json = path("match.json"), png = path("match.png");
    const std::string script = "# go to the match\n"
                               "expect-scene 1\n"
                               "tap-name play\n"
                               "wait 0.1   # the screen change lands on the next frame\n"
                               "expect-scene 5\n"
                               "dump " + json + "\n"
                               "shot " + png + "\n";
    ASSERT_EQ(run(script), 0);

    std::ifstream f(json);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    rapidjson::Document doc;
    ASSERT_FALSE(doc.Parse(text.c_str()).HasParseError()) << text;
    EXPECT_EQ(doc["scene"].GetInt(), 5);
    EXPECT_EQ(doc["visibleSize"][0].GetDouble(), 800);
    const auto& root = doc["root"];
    EXPECT_STREQ(root["type"].GetString(), "Scene");
    ASSERT_EQ(root["children"].Size(), 2u);
    const auto& label = root["children"][0];
    EXPECT_STREQ(label["type"].GetString(), "Label");
    EXPECT_STREQ(label["name"].GetString(), "turn");
    EXPECT_STREQ(label["text"].GetString(), "Your turn");
    // The box holds x, y, width and height, so x plus half the width is the centre. A label 180
    // wide centred on 400 would start at 310, and 310 + 90 = 400.
    EXPECT_NEAR(label["box"][0].GetDouble() + label["box"][2].GetDouble() / 2, 400, 0.5) << "box is centred on its position";
    const auto& sprite = root["children"][1];
    EXPECT_STREQ(sprite["frame"].GetString(), "hexa.png") << "a missing frame keeps its name";
    EXPECT_EQ(sprite["tag"].GetInt(), 42);
    // Index 1 is the green channel of the colour (247, 155, 142) set in makeMatch.
    EXPECT_EQ(sprite["color"][1].GetInt(), 155);
    EXPECT_TRUE(sprite["visible"].GetBool());

    SDL_Surface* shot = IMG_Load(png.c_str());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->w, 800);
    SDL_FreeSurface(shot);
}

TEST_F(ScriptRunnerTest, ADragMovesTheFingerOverFramesAndScrollsAList) {
    auto page = Scene::create();
    auto list = ScrollView::create();
    list->setContentSize(Size(800, 1280));
    // With inertia and bounce off, the resting position depends on the finger's path alone;
    // otherwise the list could go on moving after the finger lifts.
    list->setInertiaScrollEnabled(false);
    list->setBounceEnabled(false);
    // 4000 units of content in a view of 1280 leave 2720 to scroll, well over the 600 of the drag,
    // so the end of the list does not cut the movement short.
    list->setInnerContainerSize(Size(800, 4000));
    page->addChild(list.get());
    director()->replaceScene(page.get());
    // The new scene has to be running before the start position is read and the finger goes down.
    ASSERT_EQ(run("wait 0.1\n"), 0);
    const float top = list->getInnerContainerPosition().y;
    ASSERT_EQ(run("drag 400 300 400 900 0.25\n"), 0);
    EXPECT_NEAR(list->getInnerContainerPosition().y - top, 600, 1) << "the content follows the finger up";
    std::string error;
    ScriptRunner runner(*renderer);
    // A drag needs two points and a duration above zero. Both the zero duration and the line cut
    // off after three numbers must be refused, with a reason left in `error`.
    EXPECT_FALSE(runner.runLine("drag 400 300 400 900 0", error));
    EXPECT_FALSE(runner.runLine("drag 400 300 400", error));
    EXPECT_FALSE(error.empty());
}

TEST_F(ScriptRunnerTest, KeysAndPositionTaps) {
    // The first tap misses the button, so the scene is still 1 after 0.1 s. The second hits it,
    // and 0.017 s, just over one frame at 60 a second, is enough for the match to come up.
    ASSERT_EQ(run("key back\nkey alt\ntap 10 10\nwait 0.1\nexpect-scene 1\ntap 400 300\nwait 0.017\nexpect-scene 5\n"), 0);
    EXPECT_EQ(keys, (std::vector<KeyCode>{KeyCode::Back, KeyCode::Alt}));
}

TEST_F(ScriptRunnerTest, FailuresNameTheLineAndStopThere) {
    struct Case { const char* script; const char* why; };
    const Case cases[] = {
        {"wait 0.1\nexpect-scene 4\nshot never.png\n", "script line 2: expected scene 4, but the running scene has tag 1"},
        {"tap-name nothing\n", "script line 1: no visible, touch-enabled widget named 'nothing'"},
        {"\n\njump 3\n", "script line 3: unknown command 'jump'"},
        {"wait soon\n", "script line 1: wait needs one number"},
        {"wait -1\n", "script line 1: wait needs one number"},
        {"tap 1\n", "script line 1: tap needs two numbers"},
        {"key home\n", "script line 1: key needs 'back', 'alt', 'delete', 'enter' or a digit"},
        {"dump /nonexistent/folder/x.json\n", "script line 1: cannot write '/nonexistent/folder/x.json'"},
        {"shot /nonexistent/folder/x.png\n", "script line 1: cannot write the screenshot"},
    };
    for (const Case& c : cases) {
        // Captured afresh for each case, so that the message of one script cannot satisfy the
        // check of the next.
        testing::internal::CaptureStderr();
        EXPECT_EQ(run(c.script), 1) << c.script;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
    }
    // The first script asks for this file right after its failing line, so its absence shows that
    // the run stopped there.
    EXPECT_FALSE(std::ifstream("never.png").good());
}

TEST_F(ScriptRunnerTest, EchoAnswersEveryLine) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(run("# comment\n\nwait 0.5\n", true), 0);
    // Comments and blank lines are answered too, which lets a driving program read exactly one
    // answer for each line it sends.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ok 1\nok 2\nok 3\n");
    EXPECT_EQ(director()->getTotalFrames(), 30u + 1u) << "0.5 s is 30 frames after the opening one";
}

// Waits on a child's process descriptor, and on the folder when a file is named, until the
// child has ended or the file is in the folder. The limit is only a safety net for a child that
// hangs: false when it passed first.
bool awaitEndOrFile(pid_t pid, const std::string& folder, const std::string& file,
                    std::chrono::milliseconds limit) {
    // A process descriptor becomes readable when the process ends, so the child and the folder can
    // share one poll. Waiting on it does not reap the child: callers still have to call waitpid.
    const int child = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const int watch = inotify_init1(IN_CLOEXEC);
    // The watch is set before the first look for the file. A file that appears between that look
    // and the poll then leaves an event queued; in the other order it could be missed until the
    // limit. IN_MOVED_TO covers a file written under another name and renamed into place.
    if (!file.empty()) inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    const std::string path = folder + "/" + file;
    const auto until = std::chrono::steady_clock::now() + limit;
    bool done = false;
    while (!done) {
        if (!file.empty() && access(path.c_str(), F_OK) == 0) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds[2] = {{child, POLLIN, 0}, {watch, POLLIN, 0}};
        // Zero means the time ran out and a negative result means a failed or interrupted call.
        // Either way the loop works out the time left from the fixed deadline again, so repeated
        // wake-ups do not stretch the limit.
        if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
        done = fds[0].revents != 0;
        char events[4096];
        // The events are read only to empty the queue. Left there, an event for some other file
        // would make each later poll return at once and the loop spin. What they say is ignored,
        // as the access call above decides.
        if (fds[1].revents != 0 && read(watch, events, sizeof events) < 0) break;
    }
    close(watch);
    close(child);
    // True also when the child ended without making the file, so a caller that needs a living
    // child must check for that itself. The last look catches a file that arrived just as the time
    // ran out.
    return done || (!file.empty() && access(path.c_str(), F_OK) == 0);
}

// The real program, as another program would drive it.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = TESSALY_BINARY_DIR "/src/tessaly";
        ASSERT_EQ(access(program.c_str(), X_OK), 0) << "the tessaly program is not built";
        dir = tessaly_test::makeScratchDir();
    }
    void TearDown() override {
        // With an error code passed in, a folder that cannot be removed does not throw out of the
        // teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // env: NAME=VALUE settings added to the program's environment.
    int runProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        // Runs the program to its end and returns its exit status, or -1 when a signal ended it.
        // 126 means that the child could not redirect its output and 127 that the program could
        // not be started, both apart from the 0, 1 and 2 the tests expect.
        pid_t pid = fork();
        if (pid == 0) {
            // putenv keeps the pointer instead of copying the text. That holds here because the
            // strings stay alive in the child until execv replaces its memory.
            for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            // Opening with "w" empties the file, so lastErrors shows the latest run alone. The
            // child leaves through _exit, because a plain exit would flush output buffers copied
            // from the test process and run its exit handlers a second time.
            if (!freopen(errorsFile().c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(126);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // What the last runProgram wrote to its standard error.
    std::string errorsFile() const { return dir + "/stderr.txt"; }
    std::string lastErrors() const {
        std::ifstream in(errorsFile());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string program, dir;
};

TEST_F(ProgramTest, BadOptionsAndUnreadableScriptsExitWithTwo) {
    // Besides unknown names and malformed values, the list has modes given without their script
    // and a seed above 4294967295, the largest 32-bit number.
    const std::vector<std::vector<std::string>> bad = {
        {"--frobnicate"}, {"--size", "wide"}, {"--size", "0x800"}, {"--seed", "-4"}, {"--seed", "99999999999"},
        {"--script"}, {"--headless"}, {"--headless", "--script", dir + "/missing.txt"}, {"--server", "http://x"},
        {"--assets", dir + "/missing"}, {"stray"}, {"--window"},
    };
    for (const auto& args : bad) EXPECT_EQ(runProgram(args), 2) << args[0] << (args.size() > 1 ? " " + args[1] : "");
    EXPECT_EQ(runProgram({"--help"}), 0);
    EXPECT_EQ(runProgram({"--version"}), 0);
}

TEST_F(ProgramTest, AnAssetFolderWithoutTheGameInItStopsTheStartInEveryMode) {
    const std::string empty = dir + "/no-assets";
    std::filesystem::create_directories(empty);
    const std::string script = dir + "/wait.txt";
    std::ofstream(script) << "wait 1\n";
    const std::vector<std::vector<std::string>> modes = {
        {"--headless", "--script", script}, {"--window", "--script", script}, {}};
    for (auto args : modes) {
        // `args` is a copy, so the shared options can be added to it. They also give the third
        // mode, which has no options of its own, an args[0] to name in the messages.
        args.insert(args.end(), {"--assets", empty, "--data-dir", dir + "/data"});
        // The folder exists, so the option itself is valid and the status is 1, not the 2 of a bad
        // option. The dummy drivers let the window modes run without a display or sound card.
        EXPECT_EQ(runProgram(args, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}), 1) << args[0];
        EXPECT_NE(lastErrors().find("no game assets in '" + empty + "'"), std::string::npos) << lastErrors();
    }
}

TEST_F(ProgramTest, WindowRunsFramesAndClosingItEndsTheProgram) {
    // SDL's dummy video driver gives a real window with no display; a termination request
    // reaches the program as the window being closed.
    const std::string data = dir + "/data";
    // Made before the child starts, since a folder must exist before it can be watched.
    std::filesystem::create_directories(data);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!freopen("/dev/null", "w", stderr)) _exit(126);
        execl(program.c_str(), program.c_str(), "--size", "90x160", "--data-dir", data.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The splash screen counts the launch in the settings file: from then on the window is open
    // and its loop is the one to take the request. Only a program that hangs meets the limits.
    int status = 0;
    if (!awaitEndOrFile(pid, data, "settings.json", std::chrono::seconds(30))) {
        // SIGKILL cannot be caught or ignored, so the waitpid after it returns even for a program
        // that hangs.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the launch was never counted";
    }
    // With WNOHANG, waitpid gives 0 while the child still runs and its process number once it has
    // ended. This catches a program that quit early, which awaitEndOrFile reports as true as well.
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program ended by itself";
    kill(pid, SIGTERM);
    // With no file name, only the end of the child counts.
    if (!awaitEndOrFile(pid, data, "", std::chrono::seconds(30))) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the close request did not end the window loop";
    }
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the close request, not killed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ProgramTest, StandardInputScriptAnswersLineByLineWithFilesInPlace) {
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        // Without this the child would hold the writing end of its own input open and could not
        // see that input end.
        close(toChild[1]);
        close(fromChild[0]);
        if (!freopen("/dev/null", "w", stderr)) _exit(126);
        std::string data = dir + "/data";
        execl(program.c_str(), program.c_str(), "--headless", "--script", "-", "--size", "90x160", "--data-dir",
              data.c_str(), "--seed", "7", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    // The test has to give up its copy of the writing end. While any writer remains, fgets would
    // block after the program exits instead of reporting the end that becomes "<closed>".
    close(fromChild[1]);
    FILE* out = fdopen(fromChild[0], "r");
    auto send = [&](const std::string& line) {
        std::string l = line + "\n";
        ASSERT_EQ(write(toChild[1], l.data(), l.size()), ssize_t(l.size()));
    };
    auto answer = [&]() {
        char buf[64] = {0};
        return fgets(buf, sizeof buf, out) ? std::string(buf) : std::string("<closed>");
    };
    const std::string png = dir + "/step.png";
    send("wait 0.25");
    EXPECT_EQ(answer(), "ok 1\n");
    send("shot " + png);
    EXPECT_EQ(answer(), "ok 2\n");
    EXPECT_TRUE(std::ifstream(png).good()) << "the shot is on disk before the answer";
    // A failing line gets no `ok`: the program ends with status 1, and the next read finds the
    // pipe closed.
    send("expect-scene 99");
    EXPECT_EQ(answer(), "<closed>");
    close(toChild[1]);
    fclose(out);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// An X server of our own for a test, on a display number it picks; stopped when this goes.
class XServer {
public:
    XServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            if (!freopen("/dev/null", "w", stderr)) _exit(126);
            const std::string fd = std::to_string(fds[1]);
            // -displayfd makes the server choose a free display number and write it to the pipe,
            // so servers running side by side do not clash. The screen of 1280 x 1400 has room for
            // the largest windows opened here, 720x1280 and 1200x800.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1400x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        // If Xvfb cannot be started, the child's exit then closes the last writing end and the
        // read below stops instead of waiting for ever.
        close(fds[1]);
        // The server writes its display number once it accepts connections, and the line's end
        // in a write of its own: the pipe stays open until the whole line is in, for a server
        // that finds its pipe closed before the end is written gives up and exits.
        std::string line;
        char c = 0;
        while (line.size() < 16 && read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        close(fds[0]);
        // Only a complete line is accepted: "99" and a line end give ":99", while a line broken
        // off early leaves `display` empty for the test to report.
        if (c == '\n' && !line.empty()) display = ":" + line;
    }
    ~XServer() {
        // The number is still -1 when the pipe or the fork failed, and kill with -1 would signal
        // every process this user may signal.
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    std::string display;  // empty when the server did not start

private:
    pid_t pid = -1;
};

struct Shot {
    int w = 0, h = 0;
    std::vector<Uint32> px;  // 0x00RRGGBB
};

// Returns an empty shot when the picture cannot be loaded; callers have to check `px` before
// relying on it.
Shot readShot(const std::string& file) {
    Shot s;
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) return s;
    // One fixed layout, whatever pixel format the PNG was loaded in, lets two shots be compared
    // number by number.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    s.w = argb->w, s.h = argb->h;
    // Rows are stepped by the pitch, which is in bytes and may be larger than the visible width;
    // dividing by 4 turns it into pixels. The mask drops alpha.
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            s.px.push_back(static_cast<Uint32*>(argb->pixels)[y * (argb->pitch / 4) + x] & 0xffffffu);
    SDL_FreeSurface(argb);
    return s;
}

// The share of pixels whose channels all lie within `levels` of the other shot's.
double shareWithin(const Shot& a, const Shot& b, int levels) {
    // Shots of different sizes, or empty ones, score 0, so a missing picture does not pass as a
    // match.
    if (a.px.size() != b.px.size() || a.px.empty()) return 0;
    size_t close = 0;
    // One channel too far off rules out the whole pixel. With 3 levels, 0x102030 matches 0x132030
    // but not 0x142030.
    for (size_t i = 0; i < a.px.size(); ++i) {
        bool ok = true;
        for (int shift = 0; shift < 24; shift += 8)
            ok = ok && std::abs(int((a.px[i] >> shift) & 255) - int((b.px[i] >> shift) & 255)) <= levels;
        close += ok;
    }
    return double(close) / double(a.px.size());
}

TEST_F(ProgramTest, AWindowShowsWhatTheHeadlessFrameShows) {
    // The match screen after the same seed and click, headless and in a real window on both of
    // SDL's drivers: at 450 x 800 the sheet is drawn at about a third of its stored size.
    XServer x;
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start (scripts/setup installs it)";
    tessaly_test::writeFile(dir + "/click.txt", "wait 4\ntap 144 1004\nwait 3\nshot " + dir + "/shot.png\n");
    int runs = 0;
    for (const char* size : {"450x800", "720x1280"}) {
        auto shoot = [&](const std::vector<std::string>& mode, const std::vector<std::string>& env) {
            std::vector<std::string> args = mode;
            // A fresh data folder each time: what one match stores (hints seen, matches played)
            // changes the next one's screen.
            const std::string data = dir + "/data" + std::to_string(++runs);
            for (const std::string& a : std::vector<std::string>{"--size", size, "--seed", "5", "--match", "quick:7x5:1:medium",
                                                                 "--script", dir + "/click.txt", "--data-dir", data})
                args.push_back(a);
            // The old shot goes first, or a run that failed to write one would be judged by the
            // picture of the run before.
            std::filesystem::remove(dir + "/shot.png");
            // An ASSERT leaves the function with a bare return, which a lambda that returns a Shot
            // does not allow. So this is an EXPECT, and the checks on the pixels below stop the
            // test.
            EXPECT_EQ(runProgram(args, env), 0) << size << "\n" << lastErrors();
            return readShot(dir + "/shot.png");
        };
        const Shot headless = shoot({"--headless"}, {});
        ASSERT_FALSE(headless.px.empty()) << size;
        for (const char* driver : {"opengl", "software"}) {
            const Shot window = shoot({"--window"}, {"DISPLAY=" + x.display, "SDL_VIDEODRIVER=x11",
                                                     std::string("SDL_RENDER_DRIVER=") + driver, "SDL_AUDIODRIVER=dummy"});
            ASSERT_EQ(window.px.size(), headless.px.size()) << size << " " << driver;
            const double share = shareWithin(window, headless, 3);
            std::printf("%s on %s: %.3f%% of pixels within 3 levels of the headless frame\n", size, driver, 100 * share);
            std::fflush(stdout);  // before the next fork copies the buffer
            // At 450 x 800 there are 360000 pixels, so up to 1800 of them may differ by more than
            // 3 levels.
            EXPECT_GE(share, 0.995) << size << " on " << driver;
        }
    }
}

// A `dump` file read back: the visible design size and every node by name or type.
struct Dump {
    rapidjson::Document doc;
    float width = 0, height = 0;
    explicit Dump(const std::string& file) {
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // The object check comes before HasMember, which may be asked only of an object. A file
        // that is missing or broken leaves the size at 0 by 0.
        if (doc.Parse(text.c_str()).HasParseError() || !doc.IsObject() || !doc.HasMember("visibleSize")) return;
        width = doc["visibleSize"][0].GetFloat();
        height = doc["visibleSize"][1].GetFloat();
    }
    // The first node, depth first, whose name or type is `key`; null when there is none.
    const rapidjson::Value* find(const std::string& key) const {
        // The pointer leads into `doc`, so it is good only as long as this Dump lives.
        return doc.IsObject() && doc.HasMember("root") ? find(doc["root"], key) : nullptr;
    }

private:
    // A node is tested before its children, so a parent that matches wins over anything below it.
    // Every node must have a name, a type and a children array, even if empty.
    static const rapidjson::Value* find(const rapidjson::Value& node, const std::string& key) {
        if (key == node["name"].GetString() || key == node["type"].GetString()) return &node;
        for (const auto& child : node["children"].GetArray())
            if (const rapidjson::Value* hit = find(child, key)) return hit;
        return nullptr;
    }
};

// The node's world box lies inside the visible design rectangle.
::testing::AssertionResult insideScreen(const Dump& dump, const std::string& key) {
    const rapidjson::Value* node = dump.find(key);
    if (!node) return ::testing::AssertionFailure() << "no " << key << " in the dump";
    const auto& b = (*node)["box"];
    const float x = b[0].GetFloat(), y = b[1].GetFloat(), w = b[2].GetFloat(), h = b[3].GetFloat();
    // Half a unit of slack for rounding: a box starting at -0.4 still counts as inside, one at
    // -0.6 does not.
    constexpr float kSlack = 0.5f;
    if (x < -kSlack || y < -kSlack || x + w > dump.width + kSlack || y + h > dump.height + kSlack)
        return ::testing::AssertionFailure() << key << " at [" << x << ", " << y << ", " << w << ", " << h
                                             << "] leaves the screen of " << dump.width << " x " << dump.height;
    return ::testing::AssertionSuccess();
}

TEST_F(ProgramTest, AResizedWindowKeepsTheMatchAndItsPopupOnScreenAndTheWheelScrollsHelp) {
    XServer x;
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start (scripts/setup installs it)";
    const std::vector<std::string> env = {"DISPLAY=" + x.display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"};
    // Past the first launch: no help page first, no rating offered.
    const std::string data = dir + "/data";
    std::filesystem::create_directories(data);
    tessaly_test::writeFile(data + "/settings.json", "{\"session_count\":12,\"rate_app_btn_clicked\":true}");
    // The script's dump commands and the Dump objects that read the files take their paths from
    // here, so the two stay in step.
    auto file = [&](const std::string& name) { return dir + "/" + name + ".json"; };

    // A match at 450 x 800, made wide, the settings popup opened, made tall; then a move.
    tessaly_test::writeFile(dir + "/match.txt",
                            "wait 4\ndump " + file("start") + "\nresize 1200x800\nwait 1\ndump " + file("wide") +
                                "\ntap-name settings\nwait 1\ndump " + file("wide-popup") +
                                "\nresize 450x1000\nwait 1\ndump " + file("tall-popup") +
                                "\ntap-name close\nwait 1\ntap-name edge-0\nwait 1\ndump " + file("moved") + "\n");
    ASSERT_EQ(runProgram({"--window", "--size", "450x800", "--seed", "5", "--match", "quick:7x5:1:medium", "--script",
                          dir + "/match.txt", "--data-dir", data},
                         env),
              0)
        << lastErrors();
    const Dump start(file("start")), wide(file("wide")), widePopup(file("wide-popup")), tallPopup(file("tall-popup")),
        moved(file("moved"));
    // A dump that could not be read has height 0, which would make the comparisons below
    // meaningless.
    ASSERT_GT(start.height, 0);
    EXPECT_LT(wide.height, start.height) << "the wide window shows a shorter design screen";
    EXPECT_GT(tallPopup.height, start.height);
    for (const Dump* dump : {&wide, &widePopup, &tallPopup, &moved}) {
        SCOPED_TRACE(std::to_string(dump->width) + " x " + std::to_string(dump->height));
        for (const char* key : {"board", "seat-0", "seat-1", "score-0", "score-1", "turn-arrow", "back", "settings"})
            EXPECT_TRUE(insideScreen(*dump, key));
    }
    EXPECT_TRUE(insideScreen(widePopup, "SettingsPopup"));
    EXPECT_TRUE(insideScreen(tallPopup, "SettingsPopup"));
    // The same edge before and after its tap: opacity 0 while unplayed, 255 once drawn. The tap
    // comes after both resizes and the closing of the popup, so it also shows that touches still
    // land on the right node.
    const rapidjson::Value* before = start.find("edge-0");
    const rapidjson::Value* after = moved.find("edge-0");
    ASSERT_TRUE(before && after);
    EXPECT_EQ((*before)["opacity"].GetInt(), 0);
    EXPECT_EQ((*after)["opacity"].GetInt(), 255) << "the match goes on after the resizes";
    EXPECT_EQ(moved.doc["scene"].GetInt(), 5);

    // Home, then help: the wheel moves the page under its fixed top bar.
    tessaly_test::writeFile(dir + "/help.txt", "wait 2\ntap-name help\nwait 1\ndump " + file("help") +
                                                   "\nwheel 400 500 300\nwait 0.5\ndump " + file("scrolled") + "\n");
    // The same data folder as the match run, so the stored launch count still keeps first-launch
    // pages out of the way.
    ASSERT_EQ(runProgram({"--window", "--size", "450x800", "--script", dir + "/help.txt", "--data-dir", data}, env), 0)
        << lastErrors();
    const Dump help(file("help")), scrolled(file("scrolled"));
    const rapidjson::Value* rules = help.find("rules");
    const rapidjson::Value* rulesLater = scrolled.find("rules");
    const rapidjson::Value* back = help.find("back");
    const rapidjson::Value* backLater = scrolled.find("back");
    // All four must be there before their boxes are read through the pointers below.
    ASSERT_TRUE(rules && rulesLater && back && backLater);
    // Index 1 is the box's y. The wheel command's last number, 300, is the distance the page must
    // have moved up, while the back button in the bar must not have moved at all.
    EXPECT_NEAR((*rulesLater)["box"][1].GetFloat() - (*rules)["box"][1].GetFloat(), 300, 1);
    EXPECT_FLOAT_EQ((*backLater)["box"][1].GetFloat(), (*back)["box"][1].GetFloat());
}

TEST_F(ProgramTest, AWindowWithoutASoundCardSaysSoInOneLineOfItsOwn) {
    // No audio driver is forced: on a machine without a sound card (as the test machines are)
    // the sound library's own search would print its steps before the game's line.
    XServer x;
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start (scripts/setup installs it)";
    tessaly_test::writeFile(dir + "/wait.txt", "wait 0.2\n");
    // Status 0 is part of the check: a missing sound card must not keep the window from running
    // its script.
    ASSERT_EQ(runProgram({"--window", "--script", dir + "/wait.txt", "--data-dir", dir + "/data"},
                         {"DISPLAY=" + x.display, "SDL_VIDEODRIVER=x11"}),
              0)
        << lastErrors();
    // The ALSA library starts its own messages with these words, so finding them would mean its
    // search had reached standard error.
    EXPECT_EQ(lastErrors().find("ALSA lib"), std::string::npos) << lastErrors();
}

} // namespace
