/*
 * Ends a match: works out the winners, records the result and offers another game or the way out.
 * init() does the recording while it builds the panel: it unlocks the next challenge, counts the
 * match and sends the events. Buttons do not navigate themselves; onClick() notes the pressed name
 * and hides the popup, and onHide() picks the next screen from that name. The config taken in
 * init() is what both the unlock and the next screen work from.
 */
#include "menus/GameCompletePopup.h"

#include <algorithm>
#include <cstdio>

#include "app/screen/BaseScene.h"
#include "app/services/Navigation.h"
#include "app/services/PlatformBridge.h"
#include "app/services/SoundManager.h"
#include "board/shared/PlayerArea.h"
#include "challenges/ChallengeManager.h"
#include "platform/render/Sprite.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"
#include "ui/WideButton.h"

using namespace platform;

namespace {

constexpr float kPanelWidth = 650;
// Out of 255, so the screen behind is covered by about 74 percent.
constexpr uint8_t kOverlayOpacity = 188;

} // namespace

// Returns the seat index of every player who shares the best score, in the order given: scores 5,
// 7, 7 in seats 0 to 2 give {1, 2}. No players give an empty list.
std::vector<int> GameCompletePopup::winnersOf(const std::vector<Player>& players) {
    std::vector<int> winners;
    if (players.empty()) return winners;
    // Starts from a real score instead of 0, so no lowest possible score is assumed.
    int best = players.front().score;
    for (const Player& p : players) best = std::max(best, p.score);
    for (const Player& p : players)
        if (p.score == best) winners.push_back(p.index);
    return winners;
}

// Seen from seat 0: "win" needs seat 0 to be best alone, and sharing the top score is a "tie"
// whoever shares it.
const char* GameCompletePopup::resultWord(const std::vector<int>& winners) {
    if (winners.size() >= 2) return "tie";
    return winners.size() == 1 && winners[0] == 0 ? "win" : "loss";
}

Ref<GameCompletePopup> GameCompletePopup::createPopup(BaseScene* scene, GameConfig config, std::vector<Player> players,
                                                     int undos) {
    Ref<GameCompletePopup> popup(new GameCompletePopup());
    if (!popup->init(scene, std::move(config), std::move(players), undos)) return nullptr;
    return popup;
}

bool GameCompletePopup::init(BaseScene* host, GameConfig matchConfig, std::vector<Player> players, int undos) {
    if (!CPopup::init(host, kPanelWidth, 800)) return false;
    // Stored before anything below, as unlockNextChallenge(), trackEvents() and onHide() read the
    // member and the parameter has been moved from.
    config = std::move(matchConfig);
    undoCount = undos;
    // Hidden by the back key before any button: leave as CONTINUE does.
    clickedButtonName = "close";

    const std::vector<int> winners = winnersOf(players);
    const bool sole = winners.size() == 1;
    // Handled first, so the branches after it may read winners[0] knowing there is exactly one
    // winner.
    if (!sole) {
        title = "MATCH TIED!";
    } else if (config.mode == GameMode::PassAndPlay) {
        char text[32];
        std::snprintf(text, sizeof text, "PLAYER %d WON!", winners[0] + 1);
        title = text;
        // With people in all seats any sole winner counts as a win, so show() plays the winning
        // sound whichever seat it was.
        won = 1;
    } else if (winners[0] == 0) {
        title = "YOU WON!";
        won = 1;
        if (config.mode == GameMode::Challenge) unlockNextChallenge();
    } else {
        title = "YOU LOST!";
    }

    // Counted while the popup is built, as are the unlock and the events, so just one popup may be
    // made per finished match.
    if (config.mode != GameMode::PassAndPlay) GameManager::getInstance()->incrBotPuzzleCompleteCount();
    trackEvents(winners);

    Ref<CLabel> label = CLabel::create(title, 54, fonts::kExtraBold);
    label->setLineSpacing(-10);
    label->setNormalizedPosition(Vec2(0.5f, 0.86f));
    label->setColor(themeTextColor(colorTheme));
    label->setName("title");
    addChild(label);

    addSeats(players);
    addButtons();
    return true;
}

void GameCompletePopup::unlockNextChallenge() {
    const ChallengeManager::UnlockResult unlock = ChallengeManager::getInstance()->unlockAfterWin(config.challengeIndex);
    // Winning an older challenge again stops here: no label, no event and no rating offer.
    if (!unlock.advanced) return;
    GameManager* manager = GameManager::getInstance();
    // The third challenge won for the first time: the next screen offers the rating.
    if (config.challengeIndex == 2 && !manager->isRateAppBtnClicked()) manager->setShowRateApp(true);
    // Winning the last challenge moves the progress on but opens nothing, so there is no number to
    // announce.
    if (unlock.newlyPlayable < 0) return;

    // Winning index 2 opens index 3, which the player knows as challenge 4.
    const int number = unlock.newlyPlayable + 1;
    char text[40];
    std::snprintf(text, sizeof text, "CHALLENGE %d UNLOCKED!", number);
    Ref<CLabel> label = CLabel::create(text, 37, fonts::kBold);
    label->setNormalizedPosition(Vec2(0.5f, 0.76f));
    label->setColor(themeTextColor(colorTheme));
    label->setName("unlocked");
    addChild(label);
    std::snprintf(text, sizeof text, "{\"challenge\":%d}", number);
    PCTrackEvent("challenge_unlocked", text);
}

void GameCompletePopup::addSeats(const std::vector<Player>& players) {
    for (const Player& p : players) {
        // The seats keep their left-to-right spacing from the match screen.
        const float x = p.positionX / visibleSize.width * kPanelWidth;
        Ref<Sprite> disc = Sprite::createWithSpriteFrameName("ellipse.png");
        disc->setAnchorPoint(Vec2(0.5f, 0.5f));
        disc->setColor(Color3B::fromPacked(p.ellipseColor));
        disc->setScale(0.8f);
        // A seat in the middle of the screen lands at x = 325, the middle of the 650 wide panel.
        disc->setPosition(x, 480);
        addChild(disc);

        PlayerArea::addSeatAvatar(disc, p.type, p.difficulty);

        Ref<CLabel> score = CLabel::create(std::to_string(p.score), 40, fonts::kExtraBold);
        score->setName("score-" + std::to_string(p.index));
        score->setColor(p.inkColor);
        score->setPosition(x, 410);
        addChild(score);
    }
}

void GameCompletePopup::addButtons() {
    struct ButtonRow {
        const char* name;
        const char* text;
        WideButtonColors colors;
        float y;
    };
    // The names are what onClick() and onHide() compare with, so a changed name has to be changed
    // there too. The y values are fractions of the panel's height.
    for (const ButtonRow& row : {ButtonRow{"play_again", "PLAY AGAIN", kRedButton, 0.3f}, ButtonRow{"continue", "CONTINUE", kSlateButton, 0.14f}}) {
        Ref<CButton> button = createWideButton(row.colors, 420, 115);
        if (!button) continue;
        button->setNormalizedPosition(Vec2(0.5f, row.y));
        button->addText(row.text, 0xFFFFFF, 40, fonts::kExtraBold, Vec2(0.08f, 0.5f), Vec2(0, 0.5f), TextHAlignment::Center);
        button->addIcon("play.png", 0xFFFFFF, Vec2(0.92f, 0.5f), Vec2(1, 0.5f));
        bindButton(button, row.name);
        addChild(button);
    }
}

void GameCompletePopup::trackEvents(const std::vector<int>& winners) {
    // The result word is a JSON string, so the parameters stay a JSON object.
    const char* result = resultWord(winners);
    // Roomy enough for the longest form: the fixed text, a word of at most four letters and a
    // full-length integer stay well under 96.
    char params[96];
    switch (config.mode) {
    case GameMode::Challenge:
        std::snprintf(params, sizeof params, "{\"challenge\":%d,\"result\":\"%s\"}", config.challengeIndex + 1, result);
        PCTrackEvent("challenge_completed", params);
        break;
    case GameMode::QuickPlay:
        // A match with moves taken back is still a played match; the event says how many.
        if (undoCount > 0) {
            std::snprintf(params, sizeof params, "{\"result\":\"%s\",\"undos\":%d}", result, undoCount);
        } else {
            std::snprintf(params, sizeof params, "{\"result\":\"%s\"}", result);
        }
        PCTrackEvent("quick_match_completed", params);
        break;
    case GameMode::PassAndPlay:
        // Sent without a result, as there is no single player whose win or loss it would be.
        PCTrackEvent("multiplayer_completed", "");
        break;
    }
}

// Only a win sets won to 1, so a tie plays the losing sound as well.
void GameCompletePopup::show() { showWith(won == 1 ? "win.mp3" : "lose.mp3", kOverlayOpacity); }

void GameCompletePopup::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    // Recorded before hide(), because onHide() decides by this name.
    clickedButtonName = sender->getName();
    if (clickedButtonName == "close" || clickedButtonName == "play_again" || clickedButtonName == "continue") hide();
}

// PLAY AGAIN starts a match with the same config, so a challenge is repeated and not followed by
// the next one. Every other way of closing, including the "close" preset in init(), leaves the
// match.
void GameCompletePopup::onHide() {
    if (clickedButtonName == "play_again")
        Navigation::startMatch(config);
    else
        Navigation::leaveMatch(config);
}

void GameCompletePopup::onNewCustomEvent(const std::string&) {}
