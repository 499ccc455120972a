/*
 * Shows the wait between the lobby and an online match. init() builds both seats and fills in the
 * player's own; the opponent's stays a question mark until onEventOpponentFound fills it from the
 * engine's data. onEnter registers the scene with the engine and, by game type, shows the opponent
 * at once or starts the search or rematch a second later, after which engine events drive the
 * screen. It ends in startGame, which goes on to the match, or in onActionBack, which returns to
 * the lobby, where a notice left beforehand gives the reason.
 */
#include "online/MPMatchingScene.h"

#include <cstdio>

#include "app/services/PlatformBridge.h"
#include "app/services/SoundManager.h"
#include "online/MPMainScene.h"
#include "online/OnlinePopups.h"
#include "online/client/OnlineManager.h"
#include "platform/render/Sprite.h"
#include "ui/CButton.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"

using namespace platform;

namespace {
const char* const kFirstEnterKey = "first-enter";
const char* const kStartGameKey = "start_game";
}  // namespace

Ref<MPMatchingScene> MPMatchingScene::createScene(MPEngine::GameType gameType) {
    Ref<MPMatchingScene> scene(new MPMatchingScene(gameType));
    if (!scene->init()) return nullptr;
    scene->setTag(kSceneTag);
    return scene;
}

namespace {
constexpr float kDiscScale = 1.75f;
constexpr float kSeatOffset = 200;  // from the middle to each seat's centre
constexpr float kNameWidth = 300;   // a name line wider than this is drawn smaller
}  // namespace

bool MPMatchingScene::init() {
    if (!BaseScene::init()) return false;
    const Color3B icon = GameManager::getThemeForegroundColor(colorTheme);

    if (Ref<CButton> back = CButton::create("back.png", icon.packed())) {
        back->setPosition(80, getTopBarItemY());
        back->setOverStateScale(1.05f);
        back->addClickListener([this](Node* sender) { onClick(sender); }, "back");
        topBar->addChild(back);
    }

    // The label's local Ref ends with the call; mainLayer's child list then holds it, which is
    // what keeps the returned pointer good. Positions are left to layOut().
    auto addLabel = [&](const std::string& text, float size, const char* font, const std::string& name) {
        Ref<CLabel> label = CLabel::create(text, size, font);
        label->setName(name);
        label->setColor(icon);
        mainLayer->addChild(label);
        return label.get();
    };
    titleLabel = addLabel(kSearchingTitle, 54, fonts::kExtraBold, "title");
    versusLabel = addLabel("VS", 54, fonts::kExtraBold, "vs");
    boardLabel = addLabel("", 36, fonts::kBold, "board");

    // The own seat's labels are named "own-name", "own-wins" and so on, the opponent's plain
    // "name" and "wins", which keeps them apart under the same parent. A failed seat ends init(),
    // because fillSeat and layOut use the seats' pointers without testing them.
    if (!addSeat(own, "own", "own-") || !addSeat(opponent, "opponent", "")) return false;
    // This device always plays the first colour.
    own.disc->setColor(Color3B::fromPacked(GameManager::getInstance()->getPlayerColor(0, true)));
    OnlinePopupParts::addAvatar(own.disc, OnlineManager::getInstance()->getPlayerAvatarIdx());
    OnlineManager* online = OnlineManager::getInstance();
    fillSeat(own, online->getPlayerName(), PCGetCountryCode(), online->getPlayerWinCount(),
             online->getPlayerLossCount());
    // A child of the disc, so that clearing the disc's children on finding an opponent takes it
    // away.
    Ref<CLabel> question = CLabel::create("?", 84, fonts::kExtraBold);
    question->setColor(icon);
    question->setNormalizedPosition(Vec2(0.5f, 0.5f));
    opponent.disc->addChild(question);

    for (int k = 0; k < 3; ++k) {
        Ref<Sprite> dot = Sprite::createWithSpriteFrameName("dot.png");
        if (!dot) continue;
        dot->setName("waiting-dot");
        dot->setScale(1.3f);
        dot->setColor(icon);
        OnlinePopupParts::blinkInTurn(dot, k);
        mainLayer->addChild(dot);
        waitingDots.push_back(dot);
    }
    // Comes last because it places nodes that the steps above create.
    layOut();
    return true;
}

bool MPMatchingScene::addSeat(Seat& seat, const std::string& discName, const std::string& labelPrefix) {
    const Color3B icon = GameManager::getThemeForegroundColor(colorTheme);
    Ref<Sprite> disc = Sprite::createWithSpriteFrameName("round_big.png");
    if (!disc) return false;
    seat.disc = disc;
    seat.disc->setName(discName);
    seat.disc->setColor(icon);
    seat.disc->setScale(kDiscScale);
    mainLayer->addChild(seat.disc);
    struct Line {
        CLabel** label;
        const char* name;
        float size;
        const char* font;
    };
    // Each Line carries the address of one of the seat's pointers, so the loop body both creates
    // the label and stores it in the right member of the seat.
    for (const Line& line : {Line{&seat.name, "name", 36, fonts::kBold}, Line{&seat.wins, "wins", 30, fonts::kRegular},
                             Line{&seat.losses, "losses", 30, fonts::kRegular}}) {
        Ref<CLabel> label = CLabel::create("", line.size, line.font);
        label->setName(labelPrefix + line.name);
        label->setColor(icon);
        mainLayer->addChild(label);
        *line.label = label;
    }
    return true;
}

void MPMatchingScene::fillSeat(const Seat& seat, const std::string& name, const std::string& country, int wins,
                               int losses) {
    seat.name->setString(OnlinePopupParts::nameLine(OnlinePopupParts::shortName(name), country));
    const float width = seat.name->getContentSize().width;
    seat.name->setScale(width > kNameWidth ? kNameWidth / width : 1.0f);
    char text[40];
    std::snprintf(text, sizeof text, "Wins: %d", wins);
    seat.wins->setString(text);
    std::snprintf(text, sizeof text, "Losses: %d", losses);
    seat.losses->setString(text);
}

void MPMatchingScene::layOut() {
    const float w = visibleSize.width;
    // The group from the title down to the board line, centred in the room under the top bar.
    constexpr float kTitleToDiscs = 200, kDiscsToName = 165, kNameToWins = 48, kWinsToLosses = 36,
                    kLossesToBoard = 80;
    const float below = kDiscsToName + kNameToWins + kWinsToLosses + kLossesToBoard;
    const float room = visibleSize.height - topBarHeight;
    // below is 165 + 48 + 36 + 80 = 329, against 200 above the discs, so they sit (329 - 200) / 2
    // = 64.5 over the middle of the room. In a room of 1000 that is 564.5, with the title at 764.5
    // and the board line at 235.5: as far from the top as from the bottom.
    const float discY = room / 2 + (below - kTitleToDiscs) / 2;

    titleLabel->setPosition(w / 2, discY + kTitleToDiscs);
    versusLabel->setPosition(w / 2, discY);
    for (const Seat* seat : {&own, &opponent}) {
        const float x = w / 2 + (seat == &own ? -kSeatOffset : kSeatOffset);
        seat->disc->setPosition(x, discY);
        seat->name->setPosition(x, discY - kDiscsToName);
        seat->wins->setPosition(x, discY - kDiscsToName - kNameToWins);
        seat->losses->setPosition(x, discY - kDiscsToName - kNameToWins - kWinsToLosses);
    }
    // The dots stand where the opponent's name will be.
    for (size_t k = 0; k < waitingDots.size(); ++k)
        waitingDots[k]->setPosition(w / 2 + kSeatOffset + 50.0f * (static_cast<float>(k) - 1), discY - kDiscsToName);
    boardLabel->setPosition(w / 2, discY - below);
}

// onExit has normally removed the listener already. Doing it here as well covers a scene destroyed
// while still registered, which would leave the engine with a dangling pointer.
MPMatchingScene::~MPMatchingScene() { MPEngine::getInstance()->removeListener(this); }

void MPMatchingScene::onEnter() {
    // Registered before anything is started, so that no answer to the search or rematch can arrive
    // without a listener.
    MPEngine::getInstance()->addListener(this);
    BaseScene::onEnter();
    // Friends met by a code have tossed already: the opponent shows at once.
    if (gameType == MPEngine::Invite || gameType == MPEngine::Join) {
        onEventOpponentFound();
        return;
    }
    // Quick matches and rematches begin after a second on this screen; friend games have returned
    // above and never reach this timer.
    scheduleOnce([this](float) {
        if (gameType == MPEngine::Rematch)
            beginRematch();
        else if (gameType == MPEngine::QuickMatch)
            beginQuickMatch();
    }, 1.0f, kFirstEnterKey);
}

// Without a server address the search takes two steps: the request goes out here, and
// onNewCustomEvent starts the match when the answer arrives. That handler calls quickMatch()
// itself and does not come back here, so one search asks for the address once.
void MPMatchingScene::beginQuickMatch() {
    MPEngine* engine = MPEngine::getInstance();
    if (engine->getServerEndPoint().empty()) {
        PCFirebaseRequest("server", "", "");  // the answer comes as "EVENT_MP_SERVER_FOUND"
        return;
    }
    engine->quickMatch();
}

void MPMatchingScene::beginRematch() { MPEngine::getInstance()->rematch(); }

void MPMatchingScene::onExit() {
    MPEngine::getInstance()->removeListener(this);
    BaseScene::onExit();
}

void MPMatchingScene::onNewCustomEvent(const std::string& name) {
    // The game type is tested so that an address arriving during a rematch or a friend game does
    // not start a search for a stranger.
    if (name == "EVENT_MP_SERVER_FOUND" && gameType == MPEngine::QuickMatch) MPEngine::getInstance()->quickMatch();
}

void MPMatchingScene::onEngineEvent(MPEvent event) {
    switch (event) {
    case MPEvent::OnClosed: {
        // Before an opponent was found: the server could not be reached, or dropped the line.
        MPEngine* engine = MPEngine::getInstance();
        // The notice has to be set before onActionBack, since the lobby reads it while it is being
        // built. Once an opponent has been shown, a closed line leads back without this message.
        if (!opponentShown)
            MPMainScene::setPendingNotice(MPMainScene::connectionNotice(engine->getServerEndPoint(), engine->getLastLineEnd()));
        onActionBack();
        break;
    }
    case MPEvent::UnplayableToss:
        MPMainScene::setPendingNotice(MPMainScene::kUnplayableMatchNotice);
        onActionBack();
        break;
    case MPEvent::ServerDisconnect:
        onActionBack();
        break;
    case MPEvent::OpponentFound:
        onEventOpponentFound();
        break;
    case MPEvent::WaitingOnOpponent:
    case MPEvent::NetworkDisconnect:
    case MPEvent::ErrorResponse:  // OnClosed follows
    case MPEvent::InviteCodeReady:  // friends meet by code before this screen
    case MPEvent::InviteExpired:
    case MPEvent::JoinRefused:
    case MPEvent::OpponentAway:   // the match screen's business
    case MPEvent::OpponentBack:
    case MPEvent::Reconnecting:
    case MPEvent::Resumed:
        break;
    }
}

// The match has not begun here: the opponent's messages are for the match screen.
void MPMatchingScene::onInGameMessage(const protocol::Payload& payload) {
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added later.
    switch (payload.kind) {
    case protocol::PayloadKind::Toss:
    case protocol::PayloadKind::Drawn:
    case protocol::PayloadKind::OpponentQuit:
    case protocol::PayloadKind::OpponentTimeout:
    case protocol::PayloadKind::RematchInvite:
    case protocol::PayloadKind::RematchAccept:
    case protocol::PayloadKind::Other:
        break;
    }
}

void MPMatchingScene::onEventOpponentFound() {
    MPEngine* engine = MPEngine::getInstance();
    // Set first: from here on, OnClosed no longer counts as a failed search.
    opponentShown = true;
    SoundManager::getInstance()->playSound("connect_reward.mp3");
    titleLabel->setString(kFoundTitle);
    // waitingDots holds plain pointers, so it is emptied along with the removal; a later layOut()
    // would otherwise place sprites that may be gone.
    for (Sprite* dot : waitingDots) dot->removeFromParent(true);
    waitingDots.clear();
    opponent.disc->removeAllChildren();
    // Without a colour from the engine the opponent gets colour 1, which differs from the 0 the
    // own seat was given.
    opponent.disc->setColor(Color3B::fromPacked(
        GameManager::getInstance()->getPlayerColor(engine->getGameInt("game_opponent_color", 1), true)));
    OnlinePopupParts::addAvatar(opponent.disc, engine->getGameInt("game_opponent_avatar", -1));
    fillSeat(opponent, engine->getGameString("game_opponent_name"), engine->getGameString("game_opponent_country"),
             engine->getGameInt("game_opponent_wins"), engine->getGameInt("game_opponent_losses"));
    // Both sides know the toss by now: the creator made it, the other side received it.
    const GridSize size = engine->getGameGridSize();
    char text[40];
    std::snprintf(text, sizeof text, "Board: %d x %d", size.rows, size.cols);
    boardLabel->setString(text);
    // The opponent stays on view for kShowOpponentSeconds before the match opens. The scene goes
    // on listening meanwhile, so a lost connection can still lead back to the lobby.
    scheduleOnce([this](float dt) { startGame(dt); }, kShowOpponentSeconds, kStartGameKey);
}

void MPMatchingScene::startGame(float) { Navigation::go(Navigation::Screen::OnlineMatch); }

// Serves the back button and the engine's failure events alike, so both play the click. The
// connection is not closed here: the lobby's onEnter does that if one is still open.
void MPMatchingScene::onActionBack() {
    SoundManager::getInstance()->playSound("click.mp3");
    Navigation::go(Navigation::Screen::Lobby);
}

void MPMatchingScene::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    if (sender->getName() == "back") return onActionBack();
    BaseScene::onClick(sender);
}
