#pragma once
// Drives a headless game from a script, one line at a time, on the virtual clock:
//   wait S          advance S seconds in frames of 1/60 s (the clock moves only here); when
//                   paced, each frame also takes 1/60 s of the wall clock, so a server keeps up
//   wait-shown N S  advance frame by frame until a node named N is visible and not transparent;
//                   fail after S seconds
//   tap X Y         a touch down and up at design point (X, Y), y up
//   tap-name NAME   the same at the centre of the topmost visible, touch-enabled widget NAME
//   drag X1 Y1 X2 Y2 S  a finger down at (X1, Y1), moved evenly to (X2, Y2) over S seconds, lifted
//   key back|alt    press and release the back or the screenshot key
//   wheel X Y DY    a mouse wheel over design point (X, Y) asking the content there to move up
//                   by DY design units (negative: down), as one notch of the wheel
//   resize WxH      the window takes W x H points and the screen is laid out again (in a window
//                   only)
//   shot FILE.png   the current frame as a PNG
//   dump FILE.json  the running scene's node tree (see TreeDump.h)
//   expect-scene T  fail unless the running scene's tag is T
// "#" starts a comment. Each line's effect is complete (files written) before the next line.
#include <functional>
#include <iosfwd>
#include <string>

namespace platform {

class Node;
class Renderer;

class ScriptRunner {
public:
    // paced: frames follow the wall clock, for games that talk to a server.
    explicit ScriptRunner(Renderer& renderer, bool paced = false) : renderer(renderer), paced(paced) {}

    // Runs every line. With echo, "ok N" goes to standard output after line N (for a driving
    // program). Returns 0 when all lines passed or the game ended, 1 at the first failed line
    // (its number and the reason go to standard error).
    int run(std::istream& in, bool echo);

    // One line; false with the reason when it failed.
    bool runLine(const std::string& line, std::string& error);

    // How "resize" gives the game a new frame size; without one the line fails.
    using Resizer = std::function<bool(int width, int height, std::string& error)>;
    void setResizer(Resizer r) { resizer = std::move(r); }

private:
    // True when stopAfterFrame held after a frame (the rest is not run).
    bool advance(float seconds, const std::function<bool()>& stopAfterFrame = nullptr);
    static bool isShown(const Node* node, const std::string& name);
    bool saveShot(const std::string& path, std::string& error);
    void drawPendingShots();

    Renderer& renderer;
    bool paced;
    Resizer resizer;
};

} // namespace platform
