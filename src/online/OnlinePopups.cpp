/*
 * Builds the popups that end an online match and carries out what follows from the button pressed.
 * The result, time-out and opponent-left popups book the match while they are built, the quit
 * popup once YES has hidden it, and the network popup books nothing; booking needs the match still
 * in MPEngine's game data. A press reaches onClick, which keeps the button's name and hides the
 * popup when that button leaves it; onHide then chooses the way on. The result popup listens to
 * the engine and settles a rematch through states moved by presses, messages and engine events.
 */
#include "online/OnlinePopups.h"

#include <algorithm>
#include <initializer_list>

#include "app/screen/BaseScene.h"
#include "app/services/Navigation.h"
#include "app/services/PlatformBridge.h"
#include "online/client/MPEngine.h"
#include "online/protocol/Payloads.h"
#include "platform/actions/Actions.h"
#include "platform/base/Counter.h"
#include "platform/render/Sprite.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"
#include "ui/WideButton.h"

using namespace platform;

namespace {

constexpr uint8_t kOverlayOpacity = 188;
constexpr float kPanelWidth = 650;
// The three dots take tags 100, 101 and 102, by which hideWaitingResponseAnim finds them again.
constexpr int kFirstDotTag = 100;

CLabel* addText(CPopup& popup, const std::string& text, float size, const char* font, Vec2 at) {
    Ref<CLabel> label = CLabel::create(text, size, font);
    label->setNormalizedPosition(at);
    label->setColor(CPopup::themeTextColor(popup.getColorTheme()));
    popup.addChild(label);
    return label;
}

void addPicture(CPopup& popup, const char* frame, float scale, Vec2 at) {
    Ref<Sprite> picture = Sprite::createWithSpriteFrameName(frame);
    if (!picture) return;
    picture->setScale(scale);
    picture->setNormalizedPosition(at);
    picture->setColor(Color3B::fromPacked(CPopup::themeTextColor(popup.getColorTheme())));
    popup.addChild(picture);
}

CButton* addButton(CPopup& popup, const WideButtonColors& colors, float width, Vec2 at, const char* name,
                   const char* text) {
    Ref<CButton> button = createWideButton(colors, width, 100);
    if (!button) return nullptr;
    button->setNormalizedPosition(at);
    button->addText(text, 0xFFFFFF, 40, fonts::kExtraBold, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f), TextHAlignment::Center);
    popup.bindButton(button, name);
    popup.addChild(button);
    return button;
}

// The opponent's wins or losses in this match's game data move on by amount.
void countForOpponent(const char* key, int amount) {
    MPEngine* engine = MPEngine::getInstance();
    // Changes the count in memory, not the saved record. The result popup relies on this, as it
    // saves once after its win, loss and tie branches have joined again.
    engine->gameData.set(key, PlistValue(static_cast<long long>(platform::counterPlus(engine->getGameInt(key), amount))));
}

// The same, and the opponent's record is saved.
void bookOpponent(const char* key, int amount) {
    countForOpponent(key, amount);
    OnlineManager::getInstance()->saveOpponentData(MPEngine::getInstance()->gameData);
}

void send(protocol::PayloadKind kind) { MPEngine::getInstance()->sendInGameMessage(protocol::buildSimplePayload(kind)); }

void goToLobby() { Navigation::go(Navigation::Screen::Lobby); }

bool interactionEnabled() { return GameManager::getInstance()->getUserIntractionEnabled(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared parts

namespace OnlinePopupParts {

std::string shortName(const std::string& name) {
    if (name.size() <= 16) return name;
    // Fourteen bytes and the two dots make 16, the longest name that passes uncut. Where a
    // three-byte character fills bytes 12 to 14, name[14] and name[13] are continuation bytes, so
    // cut steps back to 12 and the whole character is left out.
    size_t cut = 14;
    // Step back over continuation bytes so the cut falls before a character's first byte.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut) + "..";
}

std::string nameLine(const std::string& name, const std::string& country) {
    return country.empty() ? name : name + " [" + country + "]";
}

void addAvatar(Node* disc, int avatar, Vec2 at) {
    const std::string frame = OnlineManager::getInstance()->getAvatar(avatar);
    if (Ref<Sprite> picture = frame.empty() ? nullptr : Sprite::createWithSpriteFrameName(frame)) {
        picture->setNormalizedPosition(at);
        picture->setScale(1.3f);
        disc->addChild(picture);
    }
}

void blinkInTurn(Node* dot, int k) {
    dot->setVisible(false);
    // The two waits add up to two seconds whatever k is, which keeps the dots in step as they
    // repeat: dot 0 shows at 0 s, dot 1 at 0.5 s, dot 2 at 1 s, and all three hide at 2 s. Above k
    // = 4 the second wait would be negative.
    dot->runAction(RepeatForever::create(Sequence::create({
        DelayTime::create(0.5f * static_cast<float>(k)),
        Show::create(),
        DelayTime::create(static_cast<float>(4 - k) * 0.5f),
        Hide::create(),
    })));
}

// The local seat is the player with index 0, whatever the order of the list. The other seat's
// name, country and avatar come from the engine's game data, so the panels have to be built before
// MPEngine::close empties it.
void addPlayerPanels(CPopup& popup, const std::vector<OnlinePlayer>& players, float discY, float nameY,
                     float scoreY) {
    OnlineManager* online = OnlineManager::getInstance();
    MPEngine* engine = MPEngine::getInstance();
    for (const OnlinePlayer& p : players) {
        const bool local = p.index == 0;
        const float x = local ? 175.5f : 474.5f;
        Ref<Sprite> disc = Sprite::createWithSpriteFrameName("round_big.png");
        if (!disc) continue;
        disc->setName("disc-" + std::to_string(p.index));
        disc->setColor(Color3B::fromPacked(p.ellipseColor));
        disc->setScale(0.8f);
        disc->setPosition(x, discY);
        popup.addChild(disc);
        addAvatar(disc, local ? online->getPlayerAvatarIdx() : engine->getGameInt("game_opponent_avatar", -1),
                  Vec2(0.5f, 0.47f));
        const std::string name = local ? online->getPlayerName() : engine->getGameString("game_opponent_name");
        const std::string country = local ? PCGetCountryCode() : engine->getGameString("game_opponent_country");
        // The name is shortened before the country is added, so a long name does not cost the
        // country its place.
        Ref<CLabel> line = CLabel::create(nameLine(shortName(name), country), 34, fonts::kBold);
        line->setName("name-" + std::to_string(p.index));
        line->setColor(CPopup::themeTextColor(popup.getColorTheme()));
        line->setPosition(x, nameY);
        popup.addChild(line);
        Ref<CLabel> score = CLabel::create(std::to_string(p.score), 40, fonts::kExtraBold);
        score->setName("score-" + std::to_string(p.index));
        score->setColor(p.inkColor);
        score->setPosition(x, scoreY);
        popup.addChild(score);
    }
}

}  // namespace OnlinePopupParts

// Shared by the time-out, network and opponent-left popups. Their onHide methods do not look at
// clickedButtonName, so the close button and EXIT have the same result.
void MPExitPopup::onClick(Node* sender) {
    if (!sender || !interactionEnabled()) return;
    clickedButtonName = sender->getName();
    if (clickedButtonName == "close" || clickedButtonName == "exit") hide();
}

// ---------------------------------------------------------------------------------------------
// The result

Ref<MPGameCompletePopup> MPGameCompletePopup::createPopup(BaseScene* scene, std::vector<OnlinePlayer> players) {
    Ref<MPGameCompletePopup> popup(new MPGameCompletePopup());
    if (!popup->initPopup(scene, players)) return nullptr;
    return popup;
}

bool MPGameCompletePopup::initPopup(BaseScene* host, const std::vector<OnlinePlayer>& players) {
    // Tested before anything is booked, so a refused popup leaves the counters as they were. From
    // here on players[0] is taken as the local seat and players[1] as the opponent.
    if (players.size() != 2 || !CPopup::init(host, kPanelWidth, 800)) return false;
    clickedButtonName = "close";
    OnlineManager* online = OnlineManager::getInstance();
    // With 12 to 9, best is 12 and just localBest holds: a win. With 10 to 10 both flags hold,
    // neither branch is taken, and the tie moves no win or loss count.
    const int best = std::max(players[0].score, players[1].score);
    const bool localBest = players[0].score == best, opponentBest = players[1].score == best;
    if (localBest && !opponentBest) {
        title = "YOU WON!";
        won = 1;
        online->incrPlayerWinCount();
        countForOpponent("game_opponent_losses", 1);
    } else if (opponentBest && !localBest) {
        title = "YOU LOST!";
        online->incrPlayerLossCount(1);
        countForOpponent("game_opponent_wins", 1);
    } else {
        title = "MATCH TIED!";
    }
    online->incrGameCompletedCount();
    // Comes after the branches so that the saved record includes the count just moved; a tie is
    // saved as well.
    online->saveOpponentData(MPEngine::getInstance()->gameData);
    trackEvents();

    addText(*this, title, 54, fonts::kExtraBold, Vec2(0.5f, 0.87f))->setName("title");
    OnlinePopupParts::addPlayerPanels(*this, players, 544, 464, 414);
    addButton(*this, kRedButton, 400, Vec2(0.5f, 0.31f), "rematch", "REMATCH");
    addButton(*this, kSlateButton, 400, Vec2(0.5f, 0.16f), "exit", "EXIT");
    return true;
}

void MPGameCompletePopup::trackEvents() { PCTrackEvent("mp_online_completed", ""); }

void MPGameCompletePopup::show() { showWith(won == 1 ? "win.mp3" : "lose.mp3", kOverlayOpacity); }

void MPGameCompletePopup::showWaitingResponseAnim() {
    Node* button = getChildByName("rematch");
    if (!button) return;
    // Read before the removal, after which the button may no longer exist.
    const Vec2 at = button->getPosition();
    button->removeFromParent(true);
    for (int k = 0; k < 3; ++k) {
        Ref<Sprite> dot = Sprite::createWithSpriteFrameName("dot.png");
        if (!dot) continue;
        dot->setTag(kFirstDotTag + k);
        dot->setScale(1.2f);
        dot->setColor(Color3B::fromPacked(themeTextColor(colorTheme)));
        dot->setPosition(at.x - 50 + 50.0f * static_cast<float>(k), at.y + 30);
        OnlinePopupParts::blinkInTurn(dot, k);
        addChild(dot);
    }
}

void MPGameCompletePopup::hideWaitingResponseAnim() {
    for (int k = 0; k < 3; ++k)
        if (Node* dot = getChildByTag(kFirstDotTag + k)) dot->removeFromParent(true);
}

void MPGameCompletePopup::onClick(Node* sender) {
    if (!sender || !interactionEnabled()) return;
    clickedButtonName = sender->getName();
    if (clickedButtonName == "close" || clickedButtonName == "exit") return hide();
    if (clickedButtonName != "rematch") return;
    // The state decides what a press means. From Idle it is an invitation, and the popup waits for
    // the answer. From InviteReceived it is consent: the accept goes out and this side agrees at
    // once.
    if (rematchState == Idle) {
        showWaitingResponseAnim();
        send(protocol::PayloadKind::RematchInvite);
        rematchState = InviteSent;
    } else if (rematchState == InviteReceived) {
        showWaitingResponseAnim();
        send(protocol::PayloadKind::RematchAccept);
        agreeRematch();
    }
}

// State and button name are set before hide because onHide reads both; the name is written here
// since agreement can also come from a message. The engine is told now, not when the matching
// screen opens, so that a toss arriving in between is awaited and not ignored.
void MPGameCompletePopup::agreeRematch() {
    rematchState = Agreed;
    MPEngine::getInstance()->rematchAgreed();
    clickedButtonName = "rematch";
    hide();
}

// When both players invite at about the same time, each popup is already in InviteSent as the
// other's invitation arrives. Both then agree and no accept is sent. In the remaining states an
// invitation changes nothing.
void MPGameCompletePopup::handleInviteRequest() {
    if (rematchState == Idle) {
        rematchState = InviteReceived;
        auto* button = dynamic_cast<CButton*>(getChildByName("rematch"));
        if (button && !button->getVtrChildren().empty())
            if (auto* text = dynamic_cast<Label*>(button->getVtrChildren().front().get())) text->setString("ACCEPT REMATCH");
    } else if (rematchState == InviteSent) {
        agreeRematch();
    }
}

void MPGameCompletePopup::onInGameMessage(const protocol::Payload& payload) {
    switch (payload.kind) {
    case protocol::PayloadKind::RematchInvite:
        handleInviteRequest();
        break;
    case protocol::PayloadKind::RematchAccept:
        if (rematchState == InviteSent) agreeRematch();
        break;
    case protocol::PayloadKind::Toss:
    case protocol::PayloadKind::Drawn:
    case protocol::PayloadKind::OpponentQuit:
    case protocol::PayloadKind::OpponentTimeout:
    case protocol::PayloadKind::Other:
        break;
    }
}

void MPGameCompletePopup::onEngineEvent(MPEvent event) {
    switch (event) {
    case MPEvent::ServerDisconnect:
        // With no invitation out, the button goes because nobody is left to ask. With one out, the
        // departure is shown as a refusal in place of the dots, and Declined keeps a late message
        // from starting a rematch.
        if (rematchState == Idle) {
            if (Node* button = getChildByName("rematch")) button->removeFromParent(true);
        } else if (rematchState == InviteSent) {
            hideWaitingResponseAnim();
            addText(*this, "Opponent declined rematch", 40, fonts::kBold, Vec2(0.5f, 0.32f))->setName("declined");
            rematchState = Declined;
        }
        break;
    case MPEvent::WaitingOnOpponent:
    case MPEvent::OpponentFound:
    case MPEvent::NetworkDisconnect:
    case MPEvent::ErrorResponse:
    case MPEvent::OnClosed:
    case MPEvent::InviteCodeReady:  // friends' codes belong to the lobby's popup
    case MPEvent::InviteExpired:
    case MPEvent::JoinRefused:
    case MPEvent::UnplayableToss:  // a rematch's toss reaches the matching screen
    case MPEvent::OpponentAway:  // a match that is over resumes nothing
    case MPEvent::OpponentBack:
    case MPEvent::Reconnecting:
    case MPEvent::Resumed:
        break;
    }
}

MPGameCompletePopup::~MPGameCompletePopup() { MPEngine::getInstance()->removeListener(this); }

// Listening is tied to being on stage, so a popup that is built but not shown cannot agree to a
// rematch.
void MPGameCompletePopup::onEnter() {
    CPopup::onEnter();
    MPEngine::getInstance()->addListener(this);
}

void MPGameCompletePopup::onExit() {
    MPEngine::getInstance()->removeListener(this);
    CPopup::onExit();
}

void MPGameCompletePopup::onHide() {
    // An agreed rematch is played on the same line with the same game data, so the engine stays
    // open for it. In any other state the line ends here, before the lobby is opened.
    if (rematchState != Agreed) MPEngine::getInstance()->close(true);
    if (clickedButtonName == "exit" || clickedButtonName == "close") {
        goToLobby();
    } else if (clickedButtonName == "rematch" && rematchState == Agreed) {
        Navigation::findOpponent(true);
    }
}

// ---------------------------------------------------------------------------------------------
// Quitting

Ref<MPGameQuitPopup> MPGameQuitPopup::createPopup(BaseScene* scene) {
    Ref<MPGameQuitPopup> popup(new MPGameQuitPopup());
    if (!popup->initPopup(scene)) return nullptr;
    return popup;
}

bool MPGameQuitPopup::initPopup(BaseScene* host) {
    if (!CPopup::init(host, kPanelWidth, 750)) return false;
    // Here close means staying: onHide acts on "yes" alone, so the close button and NO both leave
    // the match untouched.
    clickedButtonName = "close";
    addText(*this, "EXIT GAME?", 54, fonts::kExtraBold, Vec2(0.5f, 0.87f));
    addPicture(*this, "quit.png", 1.7f, Vec2(0.5f, 0.6f));
    // Midway between the picture and the buttons, so YES and NO do not crowd the warning.
    addText(*this, "Don't quit now!\nYou will get TWO losses!", 40, fonts::kBold, Vec2(0.5f, 0.387f));
    addButton(*this, kRedButton, 200, Vec2(0.3f, 0.19f), "yes", "YES");
    addButton(*this, kBlueButton, 200, Vec2(0.7f, 0.19f), "no", "NO");
    return true;
}

void MPGameQuitPopup::show() { showWith("lose.mp3", kOverlayOpacity); }

void MPGameQuitPopup::onClick(Node* sender) {
    if (!sender || !interactionEnabled()) return;
    clickedButtonName = sender->getName();
    if (clickedButtonName == "close" || clickedButtonName == "yes" || clickedButtonName == "no") hide();
}

void MPGameQuitPopup::onHide() {
    if (clickedButtonName != "yes") return;  // the match goes on
    MPEngine::getInstance()->forgoResume();  // a quit is a quit
    OnlineManager::getInstance()->incrPlayerLossCount(2);
    // Booking and sending both need the game data of this match: the record is saved from it and
    // the quit message takes the opponent's address from it.
    bookOpponent("game_opponent_wins", 1);
    send(protocol::PayloadKind::OpponentQuit);
    PCTrackEvent("mp_online_quited", "");
    goToLobby();
}

// ---------------------------------------------------------------------------------------------
// Out of time

Ref<MPGameTimeoutPopup> MPGameTimeoutPopup::createPopup(BaseScene* scene) {
    Ref<MPGameTimeoutPopup> popup(new MPGameTimeoutPopup());
    if (!popup->initPopup(scene)) return nullptr;
    return popup;
}

// The losses are booked and the opponent is told while the popup is being built, so no later press
// changes the outcome. If CPopup::init fails, none of this happens.
bool MPGameTimeoutPopup::initPopup(BaseScene* host) {
    if (!CPopup::init(host, kPanelWidth, 750)) return false;
    clickedButtonName = "close";
    OnlineManager::getInstance()->incrPlayerLossCount(2);
    bookOpponent("game_opponent_wins", 1);
    send(protocol::PayloadKind::OpponentTimeout);
    // The time-out message is on its way before the line closes.
    scheduleOnce([](float) { MPEngine::getInstance()->close(true); }, 1.0f, "delayed_socket_close");
    PCTrackEvent("mp_online_timeout", "");

    addText(*this, "TIMEOUT!", 54, fonts::kExtraBold, Vec2(0.5f, 0.87f));
    addPicture(*this, "time_out.png", 1.7f, Vec2(0.5f, 0.6f));
    addText(*this, "You got TWO losses!", 40, fonts::kBold, Vec2(0.5f, 0.34f));
    addButton(*this, kRedButton, 400, Vec2(0.5f, 0.18f), "exit", "EXIT");
    return true;
}

void MPGameTimeoutPopup::show() { showWith("lose.mp3", kOverlayOpacity); }

void MPGameTimeoutPopup::onHide() { goToLobby(); }

// ---------------------------------------------------------------------------------------------
// The line lost

Ref<MPNetDisconnectPopup> MPNetDisconnectPopup::createPopup(BaseScene* scene) {
    Ref<MPNetDisconnectPopup> popup(new MPNetDisconnectPopup());
    if (!popup->initPopup(scene)) return nullptr;
    return popup;
}

// A lost line is tracked but not scored: neither the player's counters nor the opponent's record
// move.
bool MPNetDisconnectPopup::initPopup(BaseScene* host) {
    if (!CPopup::init(host, kPanelWidth, 650)) return false;
    clickedButtonName = "close";
    PCTrackEvent("mp_online_network_disconnected", "");
    if (Node* close = getChildByName("close")) close->removeFromParent(true);
    addPicture(*this, "alert.png", 1.5f, Vec2(0.5f, 0.7f));
    addText(*this, "Network disconnected!", 50, fonts::kBold, Vec2(0.5f, 0.44f));
    addButton(*this, kRedButton, 400, Vec2(0.5f, 0.2f), "exit", "EXIT");
    return true;
}

void MPNetDisconnectPopup::show() { showWith("lose.mp3", kOverlayOpacity); }

void MPNetDisconnectPopup::onHide() { goToLobby(); }

// ---------------------------------------------------------------------------------------------
// The opponent gone

const char* MPOpponentLeftPopup::reasonText(OpponentLeftCoz reason) {
    switch (reason) {
    case OpponentLeftCoz::TimedOut:
        return "Opponent timeout";
    case OpponentLeftCoz::Quit:
        return "Opponent left";
    default:
        return "Opponent disconnected";
    }
}

Ref<MPOpponentLeftPopup> MPOpponentLeftPopup::createPopup(BaseScene* scene, std::vector<OnlinePlayer> players,
                                                          OpponentLeftCoz reason) {
    Ref<MPOpponentLeftPopup> popup(new MPOpponentLeftPopup());
    if (!popup->initPopup(scene, players, reason)) return nullptr;
    return popup;
}

bool MPOpponentLeftPopup::initPopup(BaseScene* host, const std::vector<OnlinePlayer>& players, OpponentLeftCoz reason) {
    if (!CPopup::init(host, kPanelWidth, 750)) return false;
    clickedButtonName = "close";
    // The mirror of what a player books on quitting or timing out: one win on this side, two
    // losses on the other. The engine's game data must still describe the opponent, as it does
    // while ServerDisconnect is being told.
    OnlineManager::getInstance()->incrPlayerWinCount();
    bookOpponent("game_opponent_losses", 2);

    addText(*this, "YOU WON!", 54, fonts::kExtraBold, Vec2(0.5f, 0.87f));
    OnlinePopupParts::addPlayerPanels(*this, players, 510, 430, 380);
    addText(*this, reasonText(reason), 40, fonts::kBold, Vec2(0.5f, 0.32f))->setName("reason");
    addButton(*this, kSlateButton, 400, Vec2(0.5f, 0.19f), "exit", "EXIT");
    return true;
}

void MPOpponentLeftPopup::show() { showWith("win.mp3", kOverlayOpacity); }

void MPOpponentLeftPopup::onHide() {
    // No rematch follows an early end, so the engine is closed whatever was pressed. If its line
    // has already ended, this tells nobody.
    MPEngine::getInstance()->close(true);
    goToLobby();
}
