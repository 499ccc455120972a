#pragma once
// The parts of a match screen's player area that the local and the online match share: the
// intro every seat element makes, the score under a seat, the turn arrow and its slide, the room
// the board leaves under the arrow, and the pulse of a seat's disc when it wins a hexagon.
#include "platform/base/Color.h"
#include "board/core/BoardTypes.h"
#include "platform/base/Geometry.h"

namespace platform {
class Node;
class Sprite;
}
class BaseScene;
class CLabel;

namespace PlayerArea {

constexpr float kIntroDelay = 0.2f;
constexpr float kIntroStep = 0.2f;
constexpr float kIntroRise = 100;
// When the seat row has settled: a move may be made from then on.
constexpr float kIntroDuration = kIntroDelay + kIntroStep;
constexpr float kTurnArrowTravel = 0.22f;
// Below the bottom of the seats' discs: the middle of a score, the top of the turn arrow; and the
// board's top stays this far under the arrow.
constexpr float kScoreDrop = 28;
constexpr float kTurnArrowDrop = 58;
constexpr float kArrowBoardGap = 30;

// The top bar of a match: back and settings buttons, and the small logo on tall screens.
void addMatchTopBar(BaseScene& screen);
// The element starts 100 lower and invisible, waits 0.2 s, then rises into place while it fades
// in to the given opacity.
void runIntro(platform::Node* node, unsigned char opacity = 255);
// The height of a sprite frame in scene units, 0 when there is no such frame.
float frameHeight(const char* frame);
// A seat's disc named "seat-N" at its place on the seat row (before its intro), added to parent;
// its children fade with it.
platform::Sprite* addSeatDisc(platform::Node* parent, int seat, const char* frame, platform::Color3B color,
                              platform::Vec2 at, float scale);
// The face on a local seat's disc: a bot's robot standing on the disc's bottom, a person's smile
// in its middle; null when the sheet lacks the frame.
platform::Sprite* addSeatAvatar(platform::Node* disc, PlayerType type, int difficulty);
// The seat's score, "0" at first, under the seat's disc (in place, before its intro), added to parent.
CLabel* addScoreLabel(platform::Node* parent, int seat, const platform::Node& disc, platform::Color3B color);
// Where the turn arrow's tip has its top, for discs of that height on the seat row at seatRowY.
float turnArrowTop(float seatRowY, float discHeight);
// The highest the board may reach: the turn arrow's bottom less the gap.
float boardTopLimit(float arrowTop);
// On a short screen the seat row hangs in the top bar: where the fitted board leaves more room
// under itself than the discs have over them, how far the row and the board (at its scale) come
// down to share that room out, at most 60 units. discTop is the discs' top before the move.
float seatRowDrop(const platform::Node& boardLayer, float discTop, float screenHeight);
// The arrow pointing down at the seat to move, its tip's top at top, added to parent.
platform::Sprite* addTurnArrow(platform::Node* parent, float x, float top, platform::Color3B color);
// The arrow slides under the seat at x and takes its colour.
void slideTurnArrow(platform::Sprite* arrow, float x, platform::Color3B color);
// The disc swells, shrinks and settles back at its scale.
void pulseDisc(platform::Node* disc, float scale);
// A match screen (local or online) was left: the count the tutorial reads goes 1, 0, 1, 0, ...
void countMatchScreenExit();

}  // namespace PlayerArea
