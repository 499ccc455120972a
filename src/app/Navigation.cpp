/*
 * Builds the game's screens and hands them to GameManager to show. The table kScreens ties each
 * Screen to a name, a way of showing it and a factory; go() finds the row, has createScreen build
 * and tag the scene, and passes it to show(). Scenes that need a set-up, such as a match with its
 * GameConfig or a rematch, are built by their own functions and go to show() directly. A start
 * match may be stored before the splash ends, and leaveSplash then chooses between it and the home
 * screen.
 */
#include "app/services/Navigation.h"

#include <cstdio>

#include "app/screen/BaseScene.h"
#include "app/services/GameManager.h"
#include "board/GameScene.h"
#include "board/HelpScene.h"
#include "challenges/ChallengeManager.h"
#include "challenges/ChallengesScene.h"
#include "menus/CreditsScene.h"
#include "menus/HomeScene.h"
#include "menus/RateAppPopup.h"
#include "menus/SettingsPopup.h"
#include "online/MPGameScene.h"
#include "online/MPMainScene.h"
#include "online/MPMatchingScene.h"
#include "platform/scene/Director.h"
#include "platform/scene/Scene.h"

namespace Navigation {
namespace {

using Factory = platform::Ref<platform::Scene> (*)();

struct Entry {
    Screen screen;
    const char* name;
    // True for help and credits, which go on top of the running scene so that back() can return
    // from them.
    bool pushed;
    Factory factory;  // null: not part of the game yet, or needs a set-up
};

platform::Ref<platform::Scene> makeHome() { return HomeScene::createScene(); }
platform::Ref<platform::Scene> makeHelp() { return HelpScene::createScene(); }
platform::Ref<platform::Scene> makeCredits() { return CreditsScene::createScene(); }
platform::Ref<platform::Scene> makeChallenges() { return ChallengesScene::createScene(); }
platform::Ref<platform::Scene> makeLobby() { return MPMainScene::createScene(); }
// The table's matching screen is a plain search; findOpponent and friendFound build the same scene
// with other modes.
platform::Ref<platform::Scene> makeMatching() { return MPMatchingScene::createScene(MPEngine::QuickMatch); }
platform::Ref<platform::Scene> makeOnlineMatch() { return MPGameScene::createScene(); }

// One row per screen. The screens still to come get their factory here when they are built.
const Entry kScreens[] = {
    {Screen::Home, "home", false, makeHome},
    {Screen::Help, "help", true, makeHelp},
    {Screen::Credits, "credits", true, makeCredits},
    {Screen::Challenges, "challenges", false, makeChallenges},
    {Screen::LocalMatch, "local match", false, nullptr},
    {Screen::Lobby, "online lobby", false, makeLobby},
    {Screen::Matching, "matching", false, makeMatching},
    {Screen::OnlineMatch, "online match", false, makeOnlineMatch},
};

const Entry& entry(Screen screen) {
    for (const Entry& e : kScreens)
        if (e.screen == screen) return e;
    // A Screen without a row gets the first one, so the home row has to stay at the top of the
    // table.
    return kScreens[0];
}

std::optional<GameConfig>& startMatchConfig() {
    // Built on first use, so it can be set at any point of start-up whatever the order of static
    // initialisation.
    static std::optional<GameConfig> config;
    return config;
}

// loadScene gets a bare pointer; the Ref held by this parameter keeps the scene alive during the
// call.
void show(platform::Ref<platform::Scene> scene, bool push) {
    // loadScene keeps the running screen and says so when the new one could not be built.
    GameManager::getInstance()->loadScene(scene.get(), push);
}

}  // namespace

const std::vector<Screen>& allScreens() {
    static const std::vector<Screen> screens = [] {
        std::vector<Screen> list;
        for (const Entry& e : kScreens) list.push_back(e.screen);
        return list;
    }();
    return screens;
}

const char* screenName(Screen screen) { return entry(screen).name; }

// LocalMatch counts as built although its factory is null: it needs a GameConfig and is opened
// through startMatch.
bool isBuilt(Screen screen) { return screen == Screen::LocalMatch || entry(screen).factory != nullptr; }

bool isPushed(Screen screen) { return entry(screen).pushed; }

platform::Ref<platform::Scene> createScreen(Screen screen) {
    const Entry& e = entry(screen);
    if (!e.factory) return nullptr;
    platform::Ref<platform::Scene> scene = e.factory();
    // A factory may return null, and that is passed on untagged. Scenes made by startMatch,
    // findOpponent and friendFound do not come through here.
    if (scene) scene->setTag(sceneTag(screen));
    return scene;
}

void go(Screen screen) {
    // LocalMatch is turned away even though isBuilt accepts it, because without a config
    // createScreen could only return null.
    if (!isBuilt(screen) || screen == Screen::LocalMatch) {
        std::fprintf(stderr, "tessaly: the %s screen is not part of the game yet\n", screenName(screen));
        return;
    }
    show(createScreen(screen), isPushed(screen));
}

void startMatch(const GameConfig& config) { show(GameScene::createScene(config), false); }

bool startChallenge(int index) {
    ChallengeManager* challenges = ChallengeManager::getInstance();
    // An unknown index returns false before anything is shown, so the running screen stays.
    if (!challenges->isChallenge(index)) return false;
    startMatch(challenges->getGameConfig(index));
    return true;
}

void leaveMatch(const GameConfig& config) { go(config.mode == GameMode::Challenge ? Screen::Challenges : Screen::Home); }

void findOpponent(bool rematch) {
    if (!rematch) return go(Screen::Matching);
    show(MPMatchingScene::createScene(MPEngine::Rematch), false);
}

void friendFound(bool invited) {
    show(MPMatchingScene::createScene(invited ? MPEngine::Invite : MPEngine::Join), false);
}

void back() { platform::Director::getInstance()->popScene(); }

void openSettings(BaseScene* screen) {
    if (platform::Ref<SettingsPopup> popup = SettingsPopup::createPopup(screen)) popup->show();
}

void openRateApp(BaseScene* screen) {
    if (platform::Ref<RateAppPopup> popup = RateAppPopup::createPopup(screen)) popup->show();
}

void endApp() {
    // The same call the app makes on going to the background, made here before the Director is
    // told to end.
    GameManager::getInstance()->handleGameStopped();
    platform::Director::getInstance()->end();
}

void setStartMatch(std::optional<GameConfig> config) { startMatchConfig() = std::move(config); }

void leaveSplash() {
    // The stored config is read but not cleared, so it stays set after the match has opened.
    if (startMatchConfig())
        startMatch(*startMatchConfig());
    else
        go(Screen::Home);
}

}  // namespace Navigation
