#include "online/MPGameScene.h"

#include <algorithm>

#include "app/GameManager.h"
#include "app/PlatformBridge.h"
#include "app/SoundManager.h"
#include "board/BoardView.h"
#include "board/ConnectingEdge.h"
#include "board/PlayerArea.h"
#include "board/core/MatchState.h"
#include "online/MPEngine.h"
#include "online/protocol/Payloads.h"
#include "platform/actions/Actions.h"
#include "platform/host/Device.h"
#include "platform/render/Sprite.h"
#include "platform/scene/Layer.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"

using namespace platform;

namespace {

const char* const kAllowPlayerTurnKey = "allow_player_turn";
const char* const kDelayedActionsKey = "delayed_actions";
const char* const kTurnTimerKey = "turn_timer";
const char* const kBoardLoadSoundKey = "board_load_sound";
const char* const kGameCompletedKey = "game_completed";

constexpr float kRulesDelay = 0.3f;
constexpr float kGameCompletedDelay = 0.6f;

Color3B countdownColor(ColorTheme t) { return t == ColorTheme::Dark ? Color3B(62, 96, 111) : Color3B(252, 255, 245); }
Color3B prefilledColor(ColorTheme t) { return t == ColorTheme::Dark ? Color3B(124, 143, 147) : Color3B(211, 211, 211); }

}  // namespace

Ref<MPGameScene> MPGameScene::createScene() {
    Ref<MPGameScene> scene(new MPGameScene());
    if (!scene->init()) return nullptr;
    scene->setTag(kSceneTag);
    return scene;
}

MPGameScene::MPGameScene() {
    tallScreen = screenHeightType > 2;
    // The toss only offers boards the game can play; anything else falls back to the smallest.
    const GridSize size = MPEngine::getInstance()->getGameGridSize();
    const auto& sizes = OnlineManager::onlineGridSizes();
    const bool known = std::find_if(sizes.begin(), sizes.end(), [&](const GridSize& g) {
                           return g.cols == size.cols && g.rows == size.rows;
                       }) != sizes.end();
    cols = known ? size.cols : sizes.front().cols;
    rows = known ? size.rows : sizes.front().rows;
}

MPGameScene::~MPGameScene() { MPEngine::getInstance()->removeListener(this); }

bool MPGameScene::init() {
    if (!BaseScene::init()) return false;
    PlayerArea::addMatchTopBar(*this);
    ellipseScale = 1.2f * (tallScreen ? (screenHeightType > 3 ? 0.9f : 0.81f) : 0.72f);
    board = std::make_unique<BoardView>(*this, GridSize{cols, rows}, 2,
                                        PlayerArea::boardTopLimit(PlayerArea::turnArrowTop(seatRowY(), discHeight())));
    match = &board->getMatch();
    boardLayer = board->getLayer();
    initPlayers();
    generateDotsAndEdges();
    handleGameStarted();
    return true;
}

float MPGameScene::seatRowY() const {
    float y = topBarCenterY;
    if (screenHeightType == 1) y -= 5;
    if (tallScreen) y -= 120;
    return y;
}

float MPGameScene::discHeight() const { return PlayerArea::frameHeight("round_big.png") * ellipseScale; }

void MPGameScene::initPlayers() {
    MPEngine* engine = MPEngine::getInstance();
    GameManager* manager = GameManager::getInstance();
    const float w = visibleSize.width;
    // The opponent's colour comes from the other device: only seats 1 to 3 are its to take.
    int opponentColor = engine->getGameInt("game_opponent_color", 1);
    if (opponentColor < 1 || opponentColor > 3) opponentColor = 1;
    players.clear();
    for (int seat = 0; seat < 2; ++seat) {
        OnlinePlayer p;
        p.index = seat;
        const int colorIndex = seat == 0 ? 0 : opponentColor;
        p.color = manager->getPlayerColor(colorIndex, false);
        p.ellipseColor = manager->getPlayerColor(colorIndex, true);
        p.positionX = (seat == 0 ? 0.3f : 0.7f) * w;
        players.push_back(p);
    }
    const int first = engine->getGameBool("game_first_turn") ? 0 : 1;
    currentPlayer = &players[static_cast<size_t>(first)];
    match->setCurrentPlayer(first);
    loadPlayerArea();
    onPlayerTurnChanged();
}

void MPGameScene::generateDotsAndEdges() {
    board->build([this](Node* sender) { onTouchConnectingNode(sender); });
    prefillEdges();
}

void MPGameScene::prefillEdges() {
    const PlistValue* list = MPEngine::getInstance()->gameData.find("game_prefilled_edges");
    if (!list || !list->isArray()) return;
    const Color3B color = prefilledColor(colorTheme);
    for (const PlistValue& v : list->items()) {
        // Numbers outside this board, and repeats, change nothing.
        if (v.isInteger() && v.asInteger() >= 0 && v.asInteger() < match->edgeCount())
            board->prefillEdge(static_cast<int>(v.asInteger()), color, GameManager::getThemeBackgroundColor(colorTheme));
    }
}

void MPGameScene::handleGameStarted() {
    PCTrackEvent("mp_online_started", "");
    if (MPEngine::getInstance()->getGameType() == MPEngine::Rematch) PCTrackEvent("mp_rematch_started", "");
}

void MPGameScene::loadPlayerArea() {
    scheduleOnce([](float) { SoundManager::getInstance()->playSound("board_load.mp3"); }, PlayerArea::kIntroDuration,
                 kBoardLoadSoundKey);
    const float y = seatRowY();
    const float w = visibleSize.width;
    OnlineManager* online = OnlineManager::getInstance();
    const int avatars[2] = {online->getPlayerAvatarIdx(), MPEngine::getInstance()->getGameInt("game_opponent_avatar", -1)};

    for (const OnlinePlayer& seat : players) {
        Sprite* disc = PlayerArea::addSeatDisc(mainLayer, seat.index, "round_big.png",
                                               Color3B::fromPacked(seat.ellipseColor), Vec2(seat.positionX, y),
                                               ellipseScale);
        playerEllipses.push_back(disc);

        OnlinePopupParts::addAvatar(disc, avatars[seat.index]);
        CLabel* score = PlayerArea::addScoreLabel(mainLayer, seat.index, *disc, Color3B::fromPacked(seat.color));
        scoreLabels.push_back(score);
        PlayerArea::runIntro(disc);
        PlayerArea::runIntro(score);
    }

    Ref<Sprite> middle = Sprite::createWithSpriteFrameName("ellipse.png");
    middle->setScale(0.7f);
    middle->setColor(GameManager::getThemeForegroundColor(colorTheme));
    middle->setPosition(w / 2, y);
    mainLayer->addChild(middle);
    PlayerArea::runIntro(middle, 100);

    Ref<Sprite> timer = Sprite::createWithSpriteFrameName("ellipse.png");
    timerEllipse = timer;
    timerEllipse->setName("timer");
    timerEllipse->setScale(0.7f);
    timerEllipse->setColor(GameManager::getThemeForegroundColor(colorTheme));
    timerEllipse->setPosition(w / 2, y);
    timerEllipse->setCascadeOpacityEnabled(true);
    timerEllipse->setVisible(false);
    mainLayer->addChild(timerEllipse);
    PlayerArea::runIntro(timerEllipse);
    Ref<CLabel> digits = CLabel::create("", 70, fonts::kExtraBold);
    timerLabel = digits;
    timerLabel->setColor(countdownColor(colorTheme));
    timerLabel->setNormalizedPosition(Vec2(0.5f, 0.5f));
    timerEllipse->addChild(timerLabel);

    turnArrow = PlayerArea::addTurnArrow(mainLayer, currentPlayer->positionX,
                                         PlayerArea::turnArrowTop(seatRowY(), discHeight()),
                                         Color3B::fromPacked(currentPlayer->color));
    PlayerArea::runIntro(turnArrow);

    if (currentPlayer->index == 0) {
        scheduleOnce([this](float) {
            if (ended) return;
            scheduleTimer(kTurnSeconds);
            touchAllowed = true;
        }, PlayerArea::kIntroDuration, kAllowPlayerTurnKey);
    }
}

void MPGameScene::onPlayerTurnChanged() {
    if (turnArrow && currentPlayer)
        PlayerArea::slideTurnArrow(turnArrow, currentPlayer->positionX, Color3B::fromPacked(currentPlayer->color));
}

ConnectingEdge* MPGameScene::getEdgeById(int id) const { return board->getEdgeById(id); }
const std::vector<ConnectingEdge*>& MPGameScene::getUndrawnEdges() const { return board->getUndrawnEdges(); }
const MatchState& MPGameScene::getMatchState() const { return *match; }
int MPGameScene::getNeutralHexCount() const { return match->neutralHexCount(); }
const BoardGeometry& MPGameScene::getGeometry() const { return board->getGeometry(); }

// ---------------------------------------------------------------------------------------------
// Moves

void MPGameScene::onTouchConnectingNode(Node* sender) {
    auto* edge = dynamic_cast<ConnectingEdge*>(sender);
    if (!edge || !GameManager::getInstance()->getUserIntractionEnabled() || !touchAllowed) return;
    if (ended || currentPlayer->index != 0 || match->isDrawn(edge->getEdgeId())) return;
    touchAllowed = false;
    onSelectConnectingEdge(edge);
}

void MPGameScene::onSelectConnectingEdge(ConnectingEdge* edge) {
    if (!edge) return;
    moveInProgress = true;
    runAction(Sequence::create({
        DelayTime::create(0),
        CallFunc::create([this, edge] { drawSelectedEdge(edge); }),
        DelayTime::create(kRulesDelay),
        CallFunc::create([this, edge] { onEdgeDrawn(edge); }),
    }));
}

void MPGameScene::drawSelectedEdge(ConnectingEdge* edge) {
    unscheduleTimer();
    const Color3B color = Color3B::fromPacked(currentPlayer->color);
    if (currentPlayer->index == 0) {
        MPEngine::getInstance()->sendInGameMessage(protocol::buildDrawn(edge->getEdgeId()));
        board->drawEdge(edge, color);
    } else {
        board->drawEdge(edge, color, true);
    }
}

void MPGameScene::onEdgeDrawn(ConnectingEdge* edge) {
    const auto seat = static_cast<size_t>(currentPlayer->index);
    const MoveResult result = board->applyMove(edge, Color3B::fromPacked(currentPlayer->color), currentPlayer->score,
                                               {scoreLabels[seat], playerEllipses[seat], ellipseScale});
    if (!result.accepted) {  // a match that has ended takes no more moves
        moveInProgress = false;
        return;
    }
    if (result.matchOver) {
        moveInProgress = false;
        handleGameCompleted();
        return;
    }
    const bool completed = result.extraMove;
    float wait = 0;
    if (!completed) {
        currentPlayer = &players[static_cast<size_t>(result.nextPlayer)];
        onPlayerTurnChanged();
        wait = PlayerArea::kTurnArrowTravel;
    }
    scheduleOnce([this, completed](float) { nextTurnStep(completed); }, wait, kDelayedActionsKey);
}

void MPGameScene::nextTurnStep(bool completedHex) {
    moveInProgress = false;
    if (ended) return;
    if (currentPlayer->index == 0) {
        // A move the opponent sent while it was not its turn stays unplayed.
        queuedOpponentMoves.clear();
        scheduleTimer(completedHex ? kExtraMoveSeconds : kTurnSeconds);
        touchAllowed = true;
        return;
    }
    playQueuedOpponentMove();
}

void MPGameScene::handleGameCompleted() {
    if (!endMatch()) return;
    scheduleOnce([this](float) { openPopup<MPGameCompletePopup>(players); }, kGameCompletedDelay, kGameCompletedKey);
}

// ---------------------------------------------------------------------------------------------
// Turn timer

void MPGameScene::scheduleTimer(int seconds) {
    secondsLeft = seconds;
    timerLabel->setString(std::to_string(secondsLeft));
    timerEllipse->setVisible(true);
    schedule([this](float) { onTimerTick(); }, 1.0f, seconds, 1.0f, kTurnTimerKey);
    timerRunning = true;
}

void MPGameScene::unscheduleTimer() {
    timerEllipse->setVisible(false);
    if (!timerRunning) return;
    unschedule(kTurnTimerKey);
    timerRunning = false;
}

void MPGameScene::onTimerTick() {
    if (secondsLeft <= 5) SoundManager::getInstance()->playSound("timer_tick.mp3");
    --secondsLeft;
    timerLabel->setString(std::to_string(secondsLeft));
    if (secondsLeft > 0) return;
    timerRunning = false;
    if (!endMatch()) return;
    touchAllowed = false;
    openPopup<MPGameTimeoutPopup>();
}

// ---------------------------------------------------------------------------------------------
// Messages and events

bool MPGameScene::endMatch() {
    if (ended) return false;
    ended = true;
    unscheduleTimer();
    queuedOpponentMoves.clear();
    return true;
}

template <class P, class... Args>
void MPGameScene::openPopup(Args&&... args) {
    if (Ref<P> popup = P::createPopup(this, std::forward<Args>(args)...)) popup->show();
}

void MPGameScene::opponentLeft(OpponentLeftCoz reason) {
    if (endMatch()) openPopup<MPOpponentLeftPopup>(players, reason);
}

void MPGameScene::onEngineEvent(MPEvent event) {
    switch (event) {
    case MPEvent::ServerDisconnect:
        opponentLeft(OpponentLeftCoz::Disconnected);
        break;
    case MPEvent::NetworkDisconnect:
        if (endMatch()) openPopup<MPNetDisconnectPopup>();
        break;
    case MPEvent::WaitingOnOpponent:
    case MPEvent::OpponentFound:
    case MPEvent::ErrorResponse:
    case MPEvent::OnClosed:  // a lost line shows when the watchdog runs out
    case MPEvent::InviteCodeReady:
    case MPEvent::InviteExpired:
    case MPEvent::JoinRefused:
        break;
    }
}

void MPGameScene::onInGameMessage(const protocol::Payload& payload) {
    switch (payload.kind) {
    case protocol::PayloadKind::Drawn:
        receiveOpponentMove(payload.idx);
        break;
    case protocol::PayloadKind::OpponentTimeout:
        opponentLeft(OpponentLeftCoz::TimedOut);
        break;
    case protocol::PayloadKind::OpponentQuit:
        opponentLeft(OpponentLeftCoz::Quit);
        break;
    case protocol::PayloadKind::Toss:
    case protocol::PayloadKind::RematchInvite:  // the result popup's
    case protocol::PayloadKind::RematchAccept:
    case protocol::PayloadKind::Other:
        break;
    }
}

void MPGameScene::receiveOpponentMove(int idx) {
    if (ended || currentPlayer->index != 1) return;  // not the opponent's move to make
    if (moveInProgress) {
        // Its previous move is still being drawn here; this one follows it, if still its turn.
        if (queuedOpponentMoves.size() < static_cast<size_t>(match->edgeCount())) queuedOpponentMoves.push_back(idx);
        return;
    }
    ConnectingEdge* edge = board->getEdgeById(idx);
    if (!edge || match->isDrawn(idx)) return;
    onSelectConnectingEdge(edge);
}

void MPGameScene::playQueuedOpponentMove() {
    while (!queuedOpponentMoves.empty() && !moveInProgress) {
        const int idx = queuedOpponentMoves.front();
        queuedOpponentMoves.pop_front();
        receiveOpponentMove(idx);
    }
}

// ---------------------------------------------------------------------------------------------
// Leaving

void MPGameScene::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    if (sender->getName() == "back") return onActionBack();
    BaseScene::onClick(sender);
}

void MPGameScene::onActionBack() { openPopup<MPGameQuitPopup>(); }

void MPGameScene::onEnter() {
    // Before the base, which enters any popup already on the screen: popups hear the engine first.
    MPEngine::getInstance()->addListener(this);
    BaseScene::onEnter();
    Device::setKeepScreenOn(true);
}

void MPGameScene::onExit() {
    MPEngine::getInstance()->removeListener(this);
    BaseScene::onExit();
    Device::setKeepScreenOn(false);
    PlayerArea::countMatchScreenExit();
}
