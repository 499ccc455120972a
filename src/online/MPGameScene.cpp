/*
 * Runs the board screen of a two-seat online match: it lays out the board and the player area,
 * turns taps and received messages into moves, and opens a popup when the match ends. Moves of
 * both seats go through onSelectConnectingEdge, drawSelectedEdge, onEdgeDrawn and nextTurnStep,
 * which starts the local turn clock or plays a queued opponent move. The flags touchAllowed,
 * moveInProgress and ended, with currentPlayer, decide what may enter that path. After a dropped
 * line applyResumed compares drawnOrder with the server's edges and draws or resends the
 * difference. The board has to exist before initPlayers, which sets the first seat on its match.
 */
#include "online/MPGameScene.h"

#include <algorithm>
#include <cstdio>

#include "app/services/GameManager.h"
#include "app/services/PlatformBridge.h"
#include "app/services/SoundManager.h"
#include "board/shared/BoardView.h"
#include "board/shared/ConnectingEdge.h"
#include "board/shared/PlayerArea.h"
#include "board/core/MatchState.h"
#include "online/client/MPEngine.h"
#include "online/protocol/Payloads.h"
#include "platform/actions/Actions.h"
#include "platform/host/Device.h"
#include "platform/render/Sprite.h"
#include "platform/scene/Layer.h"
#include "platform/scene/Scheduler.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"

using namespace platform;

namespace {

// Each delayed or repeating callback runs under its own key, so one of them, such as the turn
// clock, can be stopped while the others go on.
const char* const kAllowPlayerTurnKey = "allow_player_turn";
const char* const kDelayedActionsKey = "delayed_actions";
const char* const kTurnTimerKey = "turn_timer";
const char* const kBoardLoadSoundKey = "board_load_sound";
const char* const kGameCompletedKey = "game_completed";
const char* const kOpponentAwayKey = "opponent_away_countdown";

// The gap between showing a side and applying its rules. During it edgeInProgress holds the side,
// and applyResumed may cut the gap short.
constexpr float kRulesDelay = 0.3f;
constexpr float kGameCompletedDelay = 0.6f;

Color3B countdownColor(ColorTheme t) { return t == ColorTheme::Dark ? Color3B(62, 96, 111) : Color3B(252, 255, 245); }
Color3B prefilledColor(ColorTheme t) { return t == ColorTheme::Dark ? Color3B(124, 143, 147) : Color3B(211, 211, 211); }

}  // namespace

Ref<MPGameScene> MPGameScene::createScene() {
    Ref<MPGameScene> scene(new MPGameScene());
    // When init fails the caller gets null and the local Ref lets go of the half-built scene.
    if (!scene->init()) return nullptr;
    scene->setTag(kSceneTag);
    return scene;
}

MPGameScene::MPGameScene() {
    tallScreen = screenHeightType > 2;
    // The engine takes only a toss of an online board (the match rules' toss check).
    const GridSize size = MPEngine::getInstance()->getGameGridSize();
    cols = size.cols;
    rows = size.rows;
}

// onExit removes the listener too. Doing it here as well covers a scene destroyed without leaving
// the screen, so the engine singleton is not left calling a dead object.
MPGameScene::~MPGameScene() { MPEngine::getInstance()->removeListener(this); }

bool MPGameScene::init() {
    if (!BaseScene::init()) return false;
    PlayerArea::addMatchTopBar(*this);
    // Set before the board is built, because boardTopLimit depends on the disc height and so on
    // this scale. A screenHeightType above 3 gives 1.08, 3 gives 0.972, and lower ones give 0.864.
    ellipseScale = 1.2f * (tallScreen ? (screenHeightType > 3 ? 0.9f : 0.81f) : 0.72f);
    board = std::make_unique<BoardView>(*this, GridSize{cols, rows}, 2, boardTopLimit());
    // Borrowed from the board, which owns the match; the pointer is good only as long as this
    // BoardView lives.
    match = &board->getMatch();
    boardLayer = board->getLayer();
    fitBoardAndSeatRow();
    // Read after the fit, which may have lowered the row. relayout later moves the player area by
    // the distance from this height.
    laidOutSeatRowY = seatRowY();
    initPlayers();
    generateDotsAndEdges();
    handleGameStarted();
    return true;
}

float MPGameScene::boardTopLimit() const {
    return PlayerArea::boardTopLimit(PlayerArea::turnArrowTop(seatRowY(), discHeight()));
}

void MPGameScene::fitBoardAndSeatRow() {
    // seatRowY subtracts the drop, and the top limit is measured from seatRowY. Without this reset
    // a second layout would start from a row that had already been lowered.
    seatDrop = 0;
    const float topLimit = boardTopLimit();
    board->fitInto(*this, topLimit);
    growBoardToRoom(topLimit);
    if (tallScreen) return;
    seatDrop = PlayerArea::seatRowDrop(*boardLayer, seatRowY() + discHeight() / 2, visibleSize.height);
    // The board comes down by the same amount as the row, so the distance between them stays as
    // fitted.
    boardLayer->setPositionY(boardLayer->getPositionY() - seatDrop);
}

void MPGameScene::relayout() {
    // The match stays as it is: the board, every side drawn on it, fits the new room, and the
    // player area (seats, scores, VS, the countdown, the turn arrow and the away line) moves
    // with the top bar.
    fitBoardAndSeatRow();
    // Only the difference is applied, which keeps each node's own offset from the row. If the row
    // stood at 1000 and now belongs at 980, dy is -20 and everything in the list moves down by 20.
    const float dy = seatRowY() - laidOutSeatRowY;
    laidOutSeatRowY += dy;
    std::vector<Node*> row(playerEllipses.begin(), playerEllipses.end());
    row.insert(row.end(), scoreLabels.begin(), scoreLabels.end());
    for (Node* node : {static_cast<Node*>(turnArrow), static_cast<Node*>(timerEllipse), mainLayer->getChildByName("vs"),
                       static_cast<Node*>(opponentAwayLabel)})
        if (node) row.push_back(node);
    for (Node* node : row) node->setPositionY(node->getPositionY() + dy);
    if (reconnectVeil) reconnectVeil->setContentSize(visibleSize);
    if (reconnectLabel) reconnectLabel->setPosition(visibleSize.width / 2, visibleSize.height * 0.42f);
}

void MPGameScene::growBoardToRoom(float topLimit) {
    // The online boards are few and small; on a tall screen the board grows into the room between
    // the bottom margin and the player area instead of floating small in the middle of it.
    const float room = topLimit - bottomMargin;
    const float height = boardLayer->getContentSize().height;
    if (room <= 0 || height <= 0) return;
    // The smaller of the height and the width limit wins. With a room of 900, a layer height of
    // 600 and a width limit of 1.2, the height would allow 1.5 but the board gets 1.2.
    const float scale = std::min(room / height, BoardGeometry::kMaxBoardWidth / BoardGeometry::scalingWidth(cols));
    // This step only enlarges. If the board already has this scale or a larger one, its position
    // is left alone as well.
    if (scale <= boardLayer->getScale()) return;
    boardLayer->setScale(scale);
    boardLayer->setPositionY(bottomMargin + room / 2);
}

float MPGameScene::seatRowY() const {
    // The lowering by 120 and seatDrop never add up: fitBoardAndSeatRow leaves seatDrop at 0 on a
    // tall screen.
    float y = topBarCenterY;
    if (screenHeightType == 1) y -= 5;
    if (tallScreen) y -= 120;
    return y - seatDrop;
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
        p.inkColor = manager->getPlayerInkColor(colorIndex, colorTheme);
        p.positionX = (seat == 0 ? 0.3f : 0.7f) * w;
        players.push_back(p);
    }
    const int first = engine->getGameBool("game_first_turn") ? 0 : 1;
    // This points into the players vector, so adding or removing players later would leave it
    // dangling unless it is set again. It must also be set before loadPlayerArea, which reads it
    // for the turn arrow and the first turn.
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
    // Must run once per scene. The loop below appends discs and score labels in seat order, and
    // the move code picks them by seat number, so a second run would leave two sets in the lists.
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
        CLabel* score = PlayerArea::addScoreLabel(mainLayer, seat.index, *disc, Color3B::fromPacked(seat.inkColor));
        scoreLabels.push_back(score);
        PlayerArea::runIntro(disc);
        PlayerArea::runIntro(score);
    }

    // Between the two players while no countdown runs: the timer's disc covers it when one does.
    Ref<CLabel> versus = CLabel::create("VS", 44, fonts::kExtraBold);
    versus->setName("vs");
    versus->setColor(GameManager::getThemeForegroundColor(colorTheme));
    versus->setPosition(w / 2, y);
    mainLayer->addChild(versus);
    PlayerArea::runIntro(versus);

    // The local Ref holds the disc only until addChild; from then on the node tree keeps it alive
    // and timerEllipse is a plain pointer to it.
    Ref<Sprite> timer = Sprite::createWithSpriteFrameName("ellipse.png");
    timerEllipse = timer;
    timerEllipse->setName("timer");
    timerEllipse->setScale(0.7f);
    timerEllipse->setColor(GameManager::getThemeForegroundColor(colorTheme));
    timerEllipse->setPosition(w / 2, y);
    // Lets the digits, a child of this disc, fade together with it.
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
                                         Color3B::fromPacked(currentPlayer->inkColor));
    PlayerArea::runIntro(turnArrow);

    // Seat 0 gets its clock and its taps only after the intro. When the opponent begins, nothing
    // is scheduled: the first move message starts play.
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
        PlayerArea::slideTurnArrow(turnArrow, currentPlayer->positionX, Color3B::fromPacked(currentPlayer->inkColor));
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
    // Closed at once, so a second tap cannot start another move while this one is being drawn.
    // nextTurnStep opens it again when the turn is seat 0's.
    touchAllowed = false;
    onSelectConnectingEdge(edge);
}

void MPGameScene::onSelectConnectingEdge(ConnectingEdge* edge) {
    if (!edge) return;
    // From here on further opponent moves are queued instead of started, until nextTurnStep clears
    // the flag.
    moveInProgress = true;
    // These steps are actions of the scene, not scheduler callbacks, which is why applyResumed
    // halts them with stopAllActions and not by a key.
    runAction(Sequence::create({
        DelayTime::create(0),
        CallFunc::create([this, edge] { drawSelectedEdge(edge); }),
        DelayTime::create(kRulesDelay),
        CallFunc::create([this, edge] { onEdgeDrawn(edge); }),
    }));
}

void MPGameScene::drawSelectedEdge(ConnectingEdge* edge) {
    // The clock stops as soon as the side is drawn. The remembered seconds go too, or a later
    // OpponentBack could restart the clock of a turn already played.
    unscheduleTimer();
    pausedSeconds = 0;
    edgeInProgress = edge;
    // Both seats' sides are recorded in one list, because applyResumed compares it position by
    // position with the server's edges.
    drawnOrder.push_back(edge->getEdgeId());
    const Color3B color = Color3B::fromPacked(currentPlayer->inkColor);
    if (currentPlayer->index == 0) {
        // Sent before the rules are applied here. If the line is down the side is still in
        // drawnOrder, and applyResumed finds it missing on the server and sends it again.
        MPEngine::getInstance()->sendInGameMessage(protocol::buildDrawn(edge->getEdgeId()));
        board->drawEdge(edge, color);
    } else {
        board->drawEdge(edge, color, true);
    }
}

void MPGameScene::onEdgeDrawn(ConnectingEdge* edge) {
    // Cleared first, so that a resume arriving after this point does not apply the same side a
    // second time.
    edgeInProgress = nullptr;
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
    // An extra move keeps currentPlayer and goes on with no wait. Otherwise the turn passes now,
    // and the next step waits until the arrow has travelled, so neither clock nor taps start while
    // it is sliding.
    if (!completed) {
        currentPlayer = &players[static_cast<size_t>(result.nextPlayer)];
        onPlayerTurnChanged();
        wait = PlayerArea::kTurnArrowTravel;
    }
    scheduleOnce([this, completed](float) { nextTurnStep(completed); }, wait, kDelayedActionsKey);
}

void MPGameScene::nextTurnStep(bool completedHex) {
    // Must come before playQueuedOpponentMove: its loop does not run while this flag is set.
    moveInProgress = false;
    if (ended) return;
    if (currentPlayer->index == 0) {
        // A move the opponent sent while it was not its turn stays unplayed.
        queuedOpponentMoves.clear();
        // Seat 0 gets 10 seconds after completing a hexagon itself, and 15 when the turn comes
        // over from the opponent.
        scheduleTimer(completedHex ? kExtraMoveSeconds : kTurnSeconds);
        touchAllowed = true;
        return;
    }
    playQueuedOpponentMove();
}

void MPGameScene::handleGameCompleted() {
    // The popup waits 0.6 seconds, but the match counts as ended at once, so nothing arriving in
    // between can open another result.
    if (!endMatch()) return;
    scheduleOnce([this](float) { openPopup<MPGameCompletePopup>(players); }, kGameCompletedDelay, kGameCompletedKey);
}

// ---------------------------------------------------------------------------------------------
// Turn timer

void MPGameScene::scheduleTimer(int seconds) {
    // The full figure shows at once and the first tick comes a second later. Started with 15, the
    // label reads 15, then 14, and the fifteenth tick brings it to 0 and ends the match.
    secondsLeft = seconds;
    timerLabel->setString(std::to_string(secondsLeft));
    timerEllipse->setVisible(true);
    if (opponentAwayLabel) {  // the turn clock stands still while the opponent is away
        // The disc stays visible with the full figure while no tick is scheduled. OpponentBack
        // later hands these seconds back through resumeTurnTimer.
        pausedSeconds = seconds;
        return;
    }
    schedule([this](float) { onTimerTick(); }, 1.0f, seconds, 1.0f, kTurnTimerKey);
    timerRunning = true;
}

void MPGameScene::unscheduleTimer() {
    // Hidden even when no clock is running, because pauseTurnTimer stops the ticks but leaves the
    // disc on the screen.
    timerEllipse->setVisible(false);
    if (!timerRunning) return;
    unschedule(kTurnTimerKey);
    timerRunning = false;
}

void MPGameScene::onTimerTick() {
    // Tested before the subtraction, so the sound goes with the five ticks from 5 to 4 down to 1
    // to 0.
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
    // Whichever cause comes first wins: if the opponent quits and the line then closes, the second
    // call gets false and its caller opens nothing. A move still being drawn is not cancelled; its
    // rules are applied, and nextTurnStep then stops at the ended flag.
    if (ended) return false;
    ended = true;
    MPEngine::getInstance()->forgoResume();
    unscheduleTimer();
    pausedSeconds = 0;
    queuedOpponentMoves.clear();
    hideOpponentAway();
    if (reconnectVeil) reconnectVeil->removeFromParent(true);
    if (reconnectLabel) reconnectLabel->removeFromParent(true);
    // Removal may destroy the nodes, and relayout tests these pointers before using them, so they
    // must not keep the old addresses.
    reconnectVeil = nullptr;
    reconnectLabel = nullptr;
    return true;
}

// The header only declares this template; that is enough because it is private and its callers are
// in this source file. If createPopup gives null, nothing is shown.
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
        // This event is reported as the opponent having left, unlike the two below, which are
        // reported as a lost connection.
        opponentLeft(OpponentLeftCoz::Disconnected);
        break;
    case MPEvent::NetworkDisconnect:
    // The line is gone (the server closed it, say because it is stopping, or it dropped): the
    // match cannot go on, and nobody is to blame for it, so it ends at once with no counter
    // changed, instead of waiting for the watchdog or running this player's clock out.
    case MPEvent::OnClosed:
        if (endMatch()) openPopup<MPNetDisconnectPopup>();
        break;
    case MPEvent::Reconnecting:
        showReconnecting(MPEngine::getInstance()->resumeSecondsLeft());
        break;
    case MPEvent::Resumed:
        applyResumed(MPEngine::getInstance()->resumedMatch());
        break;
    case MPEvent::OpponentAway:
        showOpponentAway(MPEngine::getInstance()->opponentAwaySeconds());
        break;
    case MPEvent::OpponentBack:
        // The label has to go first. scheduleTimer takes its presence as the opponent still being
        // away, and would store the seconds again instead of starting the clock.
        hideOpponentAway();
        resumeTurnTimer();
        break;
    // Events without effect here are listed by name with no default, so a compiler can warn when a
    // new one is added and not handled.
    case MPEvent::WaitingOnOpponent:
    case MPEvent::OpponentFound:
    case MPEvent::ErrorResponse:  // OnClosed follows
    case MPEvent::UnplayableToss:  // tosses are taken only before a match
    case MPEvent::InviteCodeReady:  // friends' codes belong to the lobby's popup
    case MPEvent::InviteExpired:
    case MPEvent::JoinRefused:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// A dropped line

void MPGameScene::pauseTurnTimer() {
    // A second pause, say when both lines drop, must not overwrite the first: a clock halted at 9
    // stays remembered as 9. The disc remains visible, unlike after unscheduleTimer.
    if (!timerRunning) return;
    pausedSeconds = secondsLeft;
    unschedule(kTurnTimerKey);
    timerRunning = false;
}

void MPGameScene::resumeTurnTimer() {
    // The value is taken and cleared even when nothing restarts below. If this device is itself
    // still resuming, applyResumed sets the clock from the server's figure instead.
    const int seconds = pausedSeconds;
    pausedSeconds = 0;
    if (seconds <= 0 || ended || currentPlayer->index != 0 || MPEngine::getInstance()->isResuming()) return;
    scheduleTimer(seconds);
}

void MPGameScene::showReconnecting(int seconds) {
    if (ended) return;
    touchAllowed = false;
    pauseTurnTimer();
    // The veil and its label are built on the first call; later calls only renew the seconds in
    // the text.
    if (!reconnectVeil) {
        Color3B bg = GameManager::getThemeBackgroundColor(colorTheme);
        Ref<ColorLayer> veil = ColorLayer::create(Color4B(bg.r, bg.g, bg.b, 170));
        reconnectVeil = veil;
        reconnectVeil->setName("reconnect-veil");
        mainLayer->addChild(reconnectVeil, 50);
        Ref<CLabel> label = CLabel::create("", 54, fonts::kExtraBold);
        reconnectLabel = label;
        reconnectLabel->setName("reconnecting");
        reconnectLabel->setColor(GameManager::getThemeForegroundColor(colorTheme));
        reconnectLabel->setPosition(visibleSize.width / 2, visibleSize.height * 0.42f);
        mainLayer->addChild(reconnectLabel, 51);
    }
    reconnectLabel->setString("Reconnecting... " + std::to_string(std::max(0, seconds)));
}

// The server's edges are the match. Those this side has not drawn yet are drawn at once; edges
// this side drew that never reached the server (its own moves, sent into the dropped line) go
// out again, to be refereed as any move.
void MPGameScene::applyResumed(const protocol::MatchSnapshot& state) {
    if (reconnectVeil) reconnectVeil->removeFromParent(true);
    if (reconnectLabel) reconnectLabel->removeFromParent(true);
    reconnectVeil = nullptr;
    reconnectLabel = nullptr;
    if (ended) return;
    if (edgeInProgress) {  // its rules now, not after its drawing delay
        // Without this the halted sequence would still reach its last step and apply the same side
        // twice.
        stopAllActions();
        onEdgeDrawn(edgeInProgress);
        // onEdgeDrawn has just scheduled the next turn step. Left in place, it would run after the
        // resume and reset the clock and the queue set up below.
        unschedule(kDelayedActionsKey);
        moveInProgress = false;
        if (ended) return;
    }
    queuedOpponentMoves.clear();
    const std::vector<int>& server = state.edges;
    const size_t common = std::min(server.size(), drawnOrder.size());
    // Only the shared beginning is compared, so lists of different length are no mismatch by
    // themselves. A real difference is logged, and the comparison of lengths below still goes
    // ahead.
    if (!std::equal(server.begin(), server.begin() + static_cast<long>(common), drawnOrder.begin())) {
        std::fprintf(stderr, "tessaly: the resumed match differs from this board after %zu moves\n", common);
    }
    // With 4, 9, 2 on the server and 4, 9 here, side 2 is drawn. With only 4 on the server and 4,
    // 9 here, side 9 is sent again. Equal lengths fall into the second branch, whose loop then
    // does nothing.
    if (server.size() > drawnOrder.size()) {
        // drawAtOnce appends to drawnOrder during the loop, which is why the start index is read
        // only once. A move that finishes the match sets ended and stops the loop.
        for (size_t i = drawnOrder.size(); i < server.size() && !ended; ++i) drawAtOnce(server[i]);
    } else {
        for (size_t i = server.size(); i < drawnOrder.size(); ++i)
            MPEngine::getInstance()->sendInGameMessage(protocol::buildDrawn(drawnOrder[i]));
    }
    if (ended) return;
    // drawAtOnce changes currentPlayer without touching the arrow, so one slide here covers all
    // the moves caught up.
    onPlayerTurnChanged();
    // Must precede scheduleTimer, which may store the new seconds in this field when the opponent
    // is away.
    pausedSeconds = 0;
    if (currentPlayer->index == 0) {
        // Milliseconds are rounded up to whole seconds: 7200 gives 8 and 7000 gives 7. With 0 left
        // the clock still starts at 1, so it always has a tick in which to run out.
        scheduleTimer(std::max(1, (state.clockMs + 999) / 1000));
        touchAllowed = true;
    } else {
        unscheduleTimer();
        touchAllowed = false;
    }
}

void MPGameScene::drawAtOnce(int edgeId) {
    ConnectingEdge* edge = board->getEdgeById(edgeId);
    // The whole move happens in this one call, with no delay, no message and no next step
    // scheduled. The arrow, the clock and the taps are left to applyResumed.
    if (!edge || match->isDrawn(edgeId)) return;
    const auto seat = static_cast<size_t>(currentPlayer->index);
    // Sides in the seat's ink, won hexagons in its fill colour, as a move drawn the usual way.
    board->drawEdge(edge, Color3B::fromPacked(currentPlayer->inkColor), seat == 1);
    drawnOrder.push_back(edgeId);
    const MoveResult result = board->applyMove(edge, Color3B::fromPacked(currentPlayer->color), currentPlayer->score,
                                               {scoreLabels[seat], playerEllipses[seat], ellipseScale});
    if (!result.accepted) return;
    if (result.matchOver) {
        handleGameCompleted();
        return;
    }
    // Passing the turn here gives the next side in the server's list to the right seat.
    if (!result.extraMove) currentPlayer = &players[static_cast<size_t>(result.nextPlayer)];
}

void MPGameScene::showOpponentAway(int seconds) {
    if (ended) return;
    pauseTurnTimer();
    opponentAwayLeft = std::max(0, seconds);
    if (!opponentAwayLabel) {
        Ref<CLabel> label = CLabel::create("", 26, fonts::kBold);
        opponentAwayLabel = label;
        opponentAwayLabel->setName("opponent-away");
        opponentAwayLabel->setColor(GameManager::getThemeForegroundColor(colorTheme));
        opponentAwayLabel->setPosition(players[1].positionX, seatRowY() + discHeight() * 0.58f);
        mainLayer->addChild(opponentAwayLabel, 51);
    }
    // Over the disc, kept inside the screen.
    auto update = [this] {
        opponentAwayLabel->setString("Opponent reconnecting... " + std::to_string(opponentAwayLeft));
        const float half = opponentAwayLabel->getContentSize().width * opponentAwayLabel->getScale() / 2;
        // On a screen 640 wide with the seat at 448, a half width of 150 leaves the label at 448,
        // while 200 moves it left to 428.
        opponentAwayLabel->setPositionX(std::min(players[1].positionX, visibleSize.width - half - 12));
    };
    update();
    // Each call starts the countdown afresh, though the label is reused. At 0 the figure just
    // stays there; the match ends only when the engine reports something.
    unschedule(kOpponentAwayKey);
    schedule([this, update](float) {
        if (opponentAwayLeft > 0) --opponentAwayLeft;
        update();
    }, 1.0f, Scheduler::kForever, 1.0f, kOpponentAwayKey);
}

void MPGameScene::hideOpponentAway() {
    if (!opponentAwayLabel) return;
    // The repeating callback uses the label without testing it, so it must be stopped before the
    // pointer is cleared.
    unschedule(kOpponentAwayKey);
    opponentAwayLabel->removeFromParent(true);
    opponentAwayLabel = nullptr;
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
    // The edge is checked when the move is played, not when it is queued, because an edge that was
    // free on arrival may be drawn by the time its turn comes.
    ConnectingEdge* edge = board->getEdgeById(idx);
    if (!edge || match->isDrawn(idx)) return;
    onSelectConnectingEdge(edge);
}

void MPGameScene::playQueuedOpponentMove() {
    // A move that is accepted sets moveInProgress and ends the loop, and the rest wait for the
    // next turn step. An ignored one is dropped and the next is tried: with 5 already drawn, a
    // queue of 5, 8 plays 8.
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

// Asking to leave does not call endMatch here, so a running turn clock is not stopped by this
// method.
void MPGameScene::onActionBack() { openPopup<MPGameQuitPopup>(); }

void MPGameScene::onEnter() {
    // Before the base, which enters any popup already on the screen: popups hear the engine first.
    MPEngine::getInstance()->addListener(this);
    BaseScene::onEnter();
    Device::setKeepScreenOn(true);
}

void MPGameScene::onExit() {
    // Taken off the engine before the base leaves, so no engine news reaches a scene that is on
    // its way out. onEnter adds it back.
    MPEngine::getInstance()->removeListener(this);
    BaseScene::onExit();
    Device::setKeepScreenOn(false);
    PlayerArea::countMatchScreenExit();
}
