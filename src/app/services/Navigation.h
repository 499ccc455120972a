#pragma once
// The one way to change screens. Every screen of the game is named here with its scene tag, and
// screens, popups and start-up options move between them only through these calls: nothing else
// replaces, pushes, pops or ends. Screens that this version of the game does not have yet are
// destinations all the same; going there says so in one line and stays put.
//
// The screens call these; the table behind them, which builds every screen, lives at the top of
// the game (app/Navigation.cpp), so that no screen includes another.
#include <optional>
#include <vector>

#include "board/core/BoardTypes.h"
#include "platform/base/Ref.h"

class BaseScene;
namespace platform {
class Scene;
}

namespace Navigation {

// Every screen, valued by its scene tag.
enum class Screen : int {
    Home = 1,
    Help = 2,
    Credits = 3,
    Challenges = 4,
    LocalMatch = 5,
    Lobby = 6,
    Matching = 7,
    OnlineMatch = 8,
};

constexpr int sceneTag(Screen screen) { return static_cast<int>(screen); }

// Every screen in tag order.
const std::vector<Screen>& allScreens();
// "home", "help", ... for messages.
const char* screenName(Screen screen);
// Whether this version of the game has the screen.
bool isBuilt(Screen screen);
// The help and credits screens go on top of the running one and come off again with back();
// every other screen replaces the running one.
bool isPushed(Screen screen);

// Builds a screen that needs no set-up, tagged; null when it cannot be built, is not part of the
// game yet, or is the local match (which needs a set-up: startMatch).
platform::Ref<platform::Scene> createScreen(Screen screen);

// Shows the screen at the next frame: pushed or replacing as isPushed says. A screen that is not
// part of the game yet, or cannot be built, leaves the running one showing.
void go(Screen screen);
// A local match: quick play, pass-and-play, a challenge, or the same match again.
void startMatch(const GameConfig& config);
// Challenge i (0-based) as the catalogue sets it up; false, and nothing shown, when there is no
// such challenge.
bool startChallenge(int index);
// Where a finished or abandoned local match leads: the challenges screen after a challenge, the
// home screen otherwise.
void leaveMatch(const GameConfig& config);
// The online mode's matching screen: a quick match from the lobby, or the rematch agreed on the
// result popup, over the connection still open.
void findOpponent(bool rematch);
// Two friends met by a code: the matching screen shows the opponent and opens the match.
void friendFound(bool invited);
// The pushed screen on top comes off, uncovering the one below.
void back();
// The popups the screen base opens on any screen: settings (its top bar's settings button) and
// the rate-the-app request waiting for the next screen to show.
void openSettings(BaseScene* screen);
void openRateApp(BaseScene* screen);
// The app ends (the home screen's back key, or the splash's).
void endApp();

// Start-up: the match given on the command line, shown instead of the home screen after the
// splash; none means the home screen.
void setStartMatch(std::optional<GameConfig> config);
// The splash is done: the first real screen replaces it.
void leaveSplash();

}  // namespace Navigation
