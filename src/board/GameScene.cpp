#include "board/GameScene.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "app/services/GameManager.h"
#include "app/services/Navigation.h"
#include "app/services/PlatformBridge.h"
#include "app/services/SharedRandom.h"
#include "app/services/SoundManager.h"
#include "board/shared/BoardView.h"
#include "board/shared/ConnectingEdge.h"
#include "board/shared/PlayerArea.h"
#include "board/core/BoardGeometry.h"
#include "board/core/BotChoice.h"
#include "board/core/MatchRules.h"
#include "board/core/MatchState.h"
#include "challenges/ChallengeManager.h"
#include "menus/GameCompletePopup.h"
#include "menus/QuickDrawPopup.h"
#include "platform/actions/Actions.h"
#include "platform/render/Label.h"
#include "platform/render/Sprite.h"
#include "platform/scene/BackgroundWork.h"
#include "platform/scene/Director.h"
#include "platform/scene/Layer.h"
#include "ui/CButton.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"

using namespace platform;

namespace {

// Scheduler keys of the screen.
const char* const kAllowPlayerTurnKey = "allow_player_turn";
const char* const kDelayedActionsKey = "delayed_actions";
// This key and kShowTutorialKey are also passed to unschedule, so the hop and the tutorial hand
// can be cancelled without disturbing the other timers.
const char* const kInactivityKey = "inactivity_hint";
const char* const kShowTutorialKey = "show_tutorial";
const char* const kBoardLoadSoundKey = "board_load_sound";
const char* const kGameCompletedKey = "game_completed";

const char* const kTutorialHandName = "tutorial-hand";

constexpr float kRulesDelay = 0.3f;
constexpr float kGameCompletedDelay = 0.6f;
constexpr float kInactivityInterval = 8.0f;
constexpr float kTutorialDelay = 1.0f;
// An inactive undo or hint button shows faintly.
constexpr unsigned char kInactiveOpacity = 80;
// Beside back and settings on tall screens; below them where the seats share the bar.
constexpr float kAidButtonStep = 100;
constexpr float kAidButtonDrop = 110;

// The tutorial points at the 27th undrawn edge: on every offered board a side in the lower
// middle, away from the player area.
constexpr size_t kTutorialEdgePosition = 26;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

bool GameScene::isPlayableConfig(const GameConfig& config) {
    const size_t seats = config.players.size();
    return seats >= 1 && seats <= 4 && MatchRules::isLocalBoard(GridSize{config.cols, config.rows});
}

Ref<GameScene> GameScene::createScene(GameConfig config) {
    // Checked before anything is built, because later steps rely on it: initPlayers takes the
    // address of the first seat, which an empty seat list would not have.
    if (!isPlayableConfig(config)) {
        std::cerr << "tessaly: cannot start a match with " << config.players.size() << " seats on a "
                  << config.rows << " x " << config.cols << " board\n";
        return nullptr;
    }
    Ref<GameScene> scene(new GameScene(std::move(config)));
    if (!scene->init()) return nullptr;
    scene->setTag(kSceneTag);
    return scene;
}

// The base class is constructed first, so screenHeightType can be read here. Types up to 2 give a
// disc scale of 0.8, type 3 gives 0.9 and type 4 or more gives 1.0. These values must be set
// before init, because the board's top limit is worked out from them.
GameScene::GameScene(GameConfig cfg) : config(std::move(cfg)) {
    tallScreen = screenHeightType > 2;
    ellipseScale = tallScreen ? (screenHeightType > 3 ? 1.0f : 0.9f) : 0.8f;
}

GameScene::~GameScene() = default;

bool GameScene::init() {
    if (!BaseScene::init()) return false;
    PlayerArea::addMatchTopBar(*this);
    addMatchAidButtons();
    createBoardLayer();
    initPlayers();
    generateDotsAndEdges();
    handleGameStarted();
    return true;
}

void GameScene::createBoardLayer() {
    board = std::make_unique<BoardView>(*this, GridSize{config.cols, config.rows},
                                        static_cast<int>(config.players.size()),
                                        PlayerArea::boardTopLimit(turnArrowRestingTop()));
    match = &board->getMatch();
    boardLayer = board->getLayer();
    fitBoardAndSeatRow();
}

void GameScene::fitBoardAndSeatRow() {
    seatDrop = 0;
    board->fitInto(*this, PlayerArea::boardTopLimit(turnArrowRestingTop()));
    if (tallScreen) return;
    const float discHeight = PlayerArea::frameHeight("ellipse.png") * ellipseScale;
    seatDrop = PlayerArea::seatRowDrop(*boardLayer, seatRowY() + discHeight / 2, visibleSize.height);
    boardLayer->setPositionY(boardLayer->getPositionY() - seatDrop);
}

void GameScene::initPlayers() {
    GameManager* manager = GameManager::getInstance();
    playerCount = static_cast<int>(config.players.size());

    const float w = visibleSize.width;
    float first = 0.25f, last = 0.75f;
    if (playerCount == 2) {
        first = 0.4f, last = 0.6f;
    } else if (playerCount == 3) {
        first = 0.3f, last = 0.7f;
    } else if (playerCount == 4 && screenHeightType >= 4) {
        first = 0.2f, last = 0.8f;
    }

    players.clear();
    for (int i = 0; i < playerCount; ++i) {
        Player seat;
        seat.index = i;
        seat.type = config.players[static_cast<size_t>(i)];
        seat.color = manager->getPlayerColor(i, false);
        seat.ellipseColor = manager->getPlayerColor(i, true);
        seat.inkColor = manager->getPlayerInkColor(i, colorTheme);
        // A lone seat stands in the middle (there is no spacing to spread over).
        seat.positionX = playerCount == 1
                             ? w / 2
                             : w * first + static_cast<float>(i) * w * (last - first) /
                                               static_cast<float>(playerCount - 1);
        if (seat.type == PlayerType::Bot) {
            seat.difficulty = config.mode == GameMode::Challenge ? challengeBotDifficulty(i - 1) : config.difficulty;
        }
        players.push_back(seat);
    }

    // Against one opponent the second seat gets a random colour other than the first seat's;
    // challenges keep their fixed colours.
    if (playerCount == 2 && config.mode != GameMode::Challenge) {
        const int k = GameRandom::intInRange(1, 3);
        players[1].color = manager->getPlayerColor(k, false);
        players[1].ellipseColor = manager->getPlayerColor(k, true);
        players[1].inkColor = manager->getPlayerInkColor(k, colorTheme);
    }

    currentPlayer = &players[0];
    loadPlayerArea();
    onPlayerTurnChanged();
}

void GameScene::handleGameStarted() {
    switch (config.mode) {
    case GameMode::Challenge: {
        char params[48];
        std::snprintf(params, sizeof params, "{\"challenge\":%d}", config.challengeIndex + 1);
        PCTrackEvent("challenge_started", params);
        break;
    }
    case GameMode::QuickPlay:
        PCTrackEvent("quick_match_started", "");
        break;
    case GameMode::PassAndPlay:
        PCTrackEvent("multiplayer_started", "");
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// The board

void GameScene::generateDotsAndEdges() {
    board->build([this](Node* sender) { onTouchConnectingNode(sender); });
}

ConnectingEdge* GameScene::getEdgeById(int id) const { return board->getEdgeById(id); }
int GameScene::getEdgeCount() const { return board->getEdgeCount(); }
const std::vector<ConnectingEdge*>& GameScene::getUndrawnEdges() const { return board->getUndrawnEdges(); }
const std::vector<Sprite*>& GameScene::getHexSprites() const { return board->getHexSprites(); }
const MatchState& GameScene::getMatchState() const { return *match; }

// ---------------------------------------------------------------------------------------------
// The turn cycle

bool GameScene::isBotMover() const { return currentPlayer && currentPlayer->type == PlayerType::Bot; }

// Unlike isBotMover, this does not test currentPlayer, so it may be called only once initPlayers
// has chosen a seat.
Color3B GameScene::moverColor() const { return Color3B::fromPacked(currentPlayer->color); }

Color3B GameScene::moverInk() const { return Color3B::fromPacked(currentPlayer->inkColor); }

void GameScene::onTouchConnectingNode(Node* sender) {
    auto* edge = dynamic_cast<ConnectingEdge*>(sender);
    if (!edge || !GameManager::getInstance()->getUserIntractionEnabled() || !touchAllowed) return;
    // A drawn edge has its touch off, and a bot's turn never allows touch; both are checked
    // again so that no path can draw an edge twice or move for a bot.
    if (isBotMover() || match->isDrawn(edge->getEdgeId())) return;
    touchAllowed = false;
    stopTutorial();
    stopHint();
    refreshMatchAidButtons();
    onSelectConnectingEdge(edge);
}

void GameScene::chooseConnectingEdgeLogic() {
    // The bot thinks off the game thread, so the screen keeps animating; its pen sets off when
    // the choice is ready.
    const int difficulty = currentPlayer ? currentPlayer->difficulty : BotChoice::kMedium;
    thinkOffThread(difficulty, false, [this](int id) { onSelectConnectingEdge(getEdgeById(id)); });
}

ConnectingEdge* GameScene::findConnectingEdge() {
    const int difficulty = currentPlayer ? currentPlayer->difficulty : BotChoice::kMedium;
    const int id = BotChoice::findConnectingEdge(*match, difficulty, GameRandom::shared());
    adoptBotMemory(*match);
    return getEdgeById(id);
}

void GameScene::adoptBotMemory(const MatchState& thought) {
    // The easy bot remembers on the rules' side which completing edges it passed up; the edges
    // show the same memory.
    for (ConnectingEdge* edge : board->getUndrawnEdges()) {
        const int id = edge->getEdgeId();
        if (!thought.isBotMissedToFillHex(id)) continue;
        match->setBotMissedToFillHex(id, true);
        edge->setIsBotMissedToFillHex(true);
    }
}

void GameScene::thinkOffThread(int difficulty, bool forHint, std::function<void(int edgeId)> then) {
    const std::weak_ptr<int> alive = position;
    const int at = *position;
    // The worker gets copies of the position and of the shared generator. A bot's choice hands
    // the generator back as it left it, so a seed replays the same match; a hint leaves the
    // match's randomness alone.
    BackgroundWork::start([thought = *match, gen = GameRandom::shared(), difficulty, forHint, alive, at, this,
                           then = std::move(then)]() mutable -> std::function<void()> {
        const int id = BotChoice::findConnectingEdge(thought, difficulty, gen);
        return [thought = std::move(thought), gen, forHint, alive, at, this, then = std::move(then), id] {
            const std::shared_ptr<int> now = alive.lock();
            if (!now || *now != at) return;  // the screen has gone, or the position changed
            if (!forHint) {
                GameRandom::shared() = gen;
                adoptBotMemory(thought);
            }
            then(id);
        };
    });
}

void GameScene::onSelectConnectingEdge(ConnectingEdge* edge) {
    if (!edge) return;
    float delay = 0;
    if (isBotMover()) {
        const float u = GameRandom::unitFloat();
        if (GameManager::getInstance()->isQuickDrawEnabled()) {
            delay = 0.4f * u;
        } else {
            // The bot's pen flies from under its seat to the edge it chose.
            const Color3B color = moverInk();
            const Vec2 start = boardLayer->convertToNodeSpace(
                Vec2(currentPlayer->positionX, turnArrow->getBoundingBox().getMinY() - 19));
            Ref<Sprite> pen = Sprite::createWithSpriteFrameName("dot.png");
            pen->setColor(color);
            pen->setScale(0);
            pen->setPosition(start);
            boardLayer->addChild(pen, 1);
            Ref<Sprite> ring = Sprite::createWithSpriteFrameName("round_small.png");
            ring->setNormalizedPosition(Vec2(0.5f, 0.5f));
            ring->setColor(color);
            ring->setScale(1.3f);
            pen->addChild(ring);

            const Vec2 target = edge->getPosition();
            const float t = std::min(0.75f, std::max(0.3f, start.distance(target) * 0.016666668f / 10));
            Sprite* ringNode = ring;
            pen->runAction(Sequence::create({
                DelayTime::create(0.1f),
                ScaleTo::create(0.3f, 1.1f),
                EaseIn::create(MoveTo::create(t, target), 0.6f * t),
                Spawn::create({
                    CallFunc::create([ringNode] { ringNode->runAction(ScaleTo::create(0.3f, 0.4f)); }),
                    FadeTo::create(0.3f, 180),
                }),
                RemoveSelf::create(),
            }));
            delay = 0.6f + t;
        }
    }
    runAction(Sequence::create({
        DelayTime::create(delay),
        CallFunc::create([this, edge] { drawSelectedEdge(edge); }),
        DelayTime::create(kRulesDelay),
        CallFunc::create([this, edge] { onEdgeDrawn(edge); }),
    }));
}

void GameScene::drawSelectedEdge(ConnectingEdge* edge) {
    const bool quickBot = isBotMover() && GameManager::getInstance()->isQuickDrawEnabled();
    board->drawEdge(edge, moverInk(), quickBot);
}

void GameScene::onEdgeDrawn(ConnectingEdge* edge) {
    stopInactivityHint();
    const auto seat = static_cast<size_t>(currentPlayer->index);
    BoardView::SeatNodes nodes{scoreLabels[seat], isBotMover() ? nullptr : playerEllipses[seat], ellipseScale};
    const MoveResult result = board->applyMove(edge, moverColor(), currentPlayer->score, nodes);
    if (!result.accepted) return;  // cannot happen: a drawn edge takes no taps and no bot picks it
    ++*position;
    if (result.matchOver) {
        handleGameCompleted();
        return;
    }

    float wait = 0;
    if (!result.extraMove) {
        currentPlayer = &players[static_cast<size_t>(result.nextPlayer)];
        onPlayerTurnChanged();
        wait = PlayerArea::kTurnArrowTravel;
    }
    scheduleOnce([this](float) { nextTurnStep(); }, wait, kDelayedActionsKey);
    ++movesMade;

    GameManager* manager = GameManager::getInstance();
    if (!manager->isQuickDrawEnabled() && manager->getBotPuzzleCompleteCount() == 1 && movesMade == 4 &&
        config.mode != GameMode::PassAndPlay) {
        offerQuickDrawPrompt();
    }
}

void GameScene::nextTurnStep() {
    if (isBotMover()) {
        chooseConnectingEdgeLogic();
        return;
    }
    startInactivityHint();
    touchAllowed = true;
    refreshMatchAidButtons();
}

void GameScene::handleGameCompleted() {
    stopInactivityHint();
    refreshMatchAidButtons();
    scheduleOnce(
        [this](float) {
            openGameCompletePopup();
            GameManager::getInstance()->setUserIntractionEnabled(true);
        },
        kGameCompletedDelay, kGameCompletedKey);
}

// The hop repeats every 8 seconds until a line is drawn. The flag records that the timer exists,
// which lets stopInactivityHint be called after a bot's move too, when there is nothing to cancel.
void GameScene::startInactivityHint() {
    schedule([this](float dt) { notifyInactivity(dt); }, kInactivityInterval, kInactivityKey);
    inactivityScheduled = true;
}

void GameScene::stopInactivityHint() {
    if (!inactivityScheduled) return;
    unschedule(kInactivityKey);
    inactivityScheduled = false;
}

// ---------------------------------------------------------------------------------------------
// Taking moves back and hints

void GameScene::addMatchAidButtons() {
    const bool undo = undoAllowedInMode();
    const bool hint = hintAllowedInMode();
    if (!undo && !hint) return;
    const uint32_t color = GameManager::getThemeForegroundColor(colorTheme).packed();
    const float w = visibleSize.width;
    const float y = getTopBarItemY() - (tallScreen ? 0 : kAidButtonDrop);
    const float inset = 80 + (tallScreen ? kAidButtonStep : 0);
    auto add = [&](const char* frame, const char* name, float x) -> CButton* {
        Ref<CButton> button = CButton::create(frame, color);
        if (!button) return nullptr;
        button->setPosition(x, y);
        button->setOverStateScale(1.05f);
        button->setCascadeOpacityEnabled(true);
        button->addClickListener([this](Node* sender) { onClick(sender); }, name);
        topBar->addChild(button);
        return button;
    };
    if (undo) undoButton = add("undo.png", "undo", inset);
    if (hint) hintButton = add("hint.png", "hint", w - inset);
    if (hintButton) {
        // How many hints are left, on the bulb's shoulder.
        hintsLeftLabel = hintButton->addText(std::to_string(MatchState::kHintsPerMatch), color, 30, fonts::kExtraBold,
                                             Vec2(0.98f, 0.9f), Vec2(0.5f, 0.5f), TextHAlignment::Center);
        if (hintsLeftLabel) hintsLeftLabel->setName("hints-left");
    }
    refreshMatchAidButtons();
}

bool GameScene::isPersonToMove() const {
    return currentPlayer && !isBotMover() && touchAllowed && match && !match->isGameCompleted();
}

bool GameScene::isUndoAvailable() const {
    return undoAllowedInMode() && isPersonToMove() && match->movesBackToLastMoveOf(currentPlayer->index) > 0;
}

bool GameScene::isHintAvailable() const {
    return hintAllowedInMode() && isPersonToMove() && !hintThinking && match->hintsLeft() > 0;
}

void GameScene::refreshMatchAidButtons() {
    auto show = [](CButton* button, bool active) {
        if (!button) return;
        button->setOpacity(active ? 255 : kInactiveOpacity);
        button->setTouchEnabled(active);
    };
    show(undoButton, match && isUndoAvailable());
    show(hintButton, match && isHintAvailable());
    if (hintsLeftLabel && match) hintsLeftLabel->setString(std::to_string(match->hintsLeft()));
}

void GameScene::undoToLastPersonMove() {
    if (!isUndoAvailable()) return;
    SoundManager::getInstance()->playSound("click.mp3");
    stopHint();
    stopInactivityHint();
    for (int n = match->movesBackToLastMoveOf(currentPlayer->index); n > 0; --n) takeBackMove();
    ++undoCount;
    movesMade = match->movesMade();
    currentPlayer = &players[static_cast<size_t>(match->currentPlayer())];
    PlayerArea::slideTurnArrow(turnArrow, currentPlayer->positionX, moverColor());
    startInactivityHint();
    refreshMatchAidButtons();
}

void GameScene::takeBackMove() {
    const MoveResult move = match->undoLastMove();
    if (!move.accepted) return;
    ++*position;
    hintThinking = false;  // its answer is for the position that just went
    if (ConnectingEdge* edge = getEdgeById(move.edgeId)) board->undrawEdge(edge);
    for (int i = 0; i < move.completedCount; ++i) board->takeBackHex(move.completedHexes[static_cast<size_t>(i)]);
    Player& mover = players[static_cast<size_t>(move.mover)];
    mover.score = match->score(move.mover);
    scoreLabels[static_cast<size_t>(move.mover)]->setString(std::to_string(mover.score));
}

void GameScene::askForHint() {
    if (!isHintAvailable()) return;
    SoundManager::getInstance()->playSound("click.mp3");
    stopHint();
    hintThinking = true;
    refreshMatchAidButtons();
    // The expert's choice for the person's seat, as the game makes it for an expert bot.
    thinkOffThread(BotChoice::kExpert, true, [this](int id) {
        hintThinking = false;
        // The person may have started a move while it thought: then the hint is not wanted.
        if (isPersonToMove()) showHint(id);
        refreshMatchAidButtons();
    });
}

void GameScene::showHint(int edgeId) {
    ConnectingEdge* edge = getEdgeById(edgeId);
    if (!edge || match->isDrawn(edgeId) || !match->takeHint()) return;
    hintedEdgeId = edgeId;
    board->pulseEdge(edge, moverInk());
}

void GameScene::stopHint() {
    if (ConnectingEdge* edge = getEdgeById(hintedEdgeId)) {
        if (!match->isDrawn(hintedEdgeId)) board->stopPulse(edge);
    }
}

// ---------------------------------------------------------------------------------------------
// Leaving

void GameScene::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    if (sender->getName() == "back") {
        onActionBack();
        return;
    }
    if (sender->getName() == "undo") {
        undoToLastPersonMove();
        return;
    }
    if (sender->getName() == "hint") {
        askForHint();
        return;
    }
    BaseScene::onClick(sender);
}

void GameScene::onActionBack() {
    SoundManager::getInstance()->playSound("click.mp3");
    leaveMatch();
}

void GameScene::onNewCustomEvent(const std::string&) {}

// ---------------------------------------------------------------------------------------------
// The popups of a match and the way out

void GameScene::openGameCompletePopup() {
    // The popup decides the winner, the counters and the analytics.
    if (Ref<GameCompletePopup> popup = GameCompletePopup::createPopup(this, config, players, undoCount)) popup->show();
}

void GameScene::offerQuickDrawPrompt() {
    // Once a match: moves taken back may bring the fourth move round again.
    if (quickDrawOffered) return;
    quickDrawOffered = true;
    if (Ref<QuickDrawPopup> popup = QuickDrawPopup::createPopup(this)) popup->show();
}

void GameScene::leaveMatch() { Navigation::leaveMatch(config); }

int GameScene::challengeBotDifficulty(int botNumber) const {
    return ChallengeManager::getInstance()->getDifficulty(config.challengeIndex, botNumber);
}

// ---------------------------------------------------------------------------------------------
// Player area

void GameScene::loadPlayerArea() {
    scheduleOnce([](float) { SoundManager::getInstance()->playSound("board_load.mp3"); }, PlayerArea::kIntroDuration,
                 kBoardLoadSoundKey);

    const float seatY = seatRowY();
    laidOutSeatRowY = seatY;

    for (const Player& seat : players) {
        Sprite* disc = PlayerArea::addSeatDisc(mainLayer, seat.index, "ellipse.png",
                                               Color3B::fromPacked(seat.ellipseColor), Vec2(seat.positionX, seatY),
                                               ellipseScale);
        playerEllipses.push_back(disc);

        PlayerArea::addSeatAvatar(disc, seat.type, seat.difficulty);

        CLabel* score = PlayerArea::addScoreLabel(mainLayer, seat.index, *disc, Color3B::fromPacked(seat.inkColor));
        scoreLabels.push_back(score);
        PlayerArea::runIntro(disc);
        PlayerArea::runIntro(score);
    }

    turnArrow = PlayerArea::addTurnArrow(mainLayer, currentPlayer->positionX, turnArrowRestingTop(), moverInk());
    PlayerArea::runIntro(turnArrow);

    scheduleOnce([this](float) {
        touchAllowed = true;
        // Seat 0 is a person in every set-up the game offers; should a set-up ever seat a bot
        // first, it starts the match instead of leaving it waiting for a tap.
        if (isBotMover()) {
            touchAllowed = false;
            chooseConnectingEdgeLogic();
            return;
        }
        // A newcomer who waits before the very first move gets the hop as well.
        startInactivityHint();
        refreshMatchAidButtons();
    }, PlayerArea::kIntroDuration, kAllowPlayerTurnKey);
}

void GameScene::relayout() {
    // The seat row hangs under the top bar and moves with it; the board, with every side drawn
    // on it, fits the room left under the row.
    fitBoardAndSeatRow();
    const float dy = seatRowY() - laidOutSeatRowY;
    laidOutSeatRowY += dy;
    std::vector<Node*> row(playerEllipses.begin(), playerEllipses.end());
    row.insert(row.end(), scoreLabels.begin(), scoreLabels.end());
    if (turnArrow) row.push_back(turnArrow);
    for (Node* node : row) node->setPositionY(node->getPositionY() + dy);
}

float GameScene::seatRowY() const { return (tallScreen ? topBarCenterY - 120 : topBarCenterY) - seatDrop; }

// Uses the picture's frame height times the disc scale instead of a disc node, because
// createBoardLayer needs this value before any disc exists.
float GameScene::turnArrowRestingTop() const {
    // Below the seats' discs once they have risen into place.
    return PlayerArea::turnArrowTop(seatRowY(), PlayerArea::frameHeight("ellipse.png") * ellipseScale);
}

void GameScene::onPlayerTurnChanged() {
    if (!turnArrow || !currentPlayer) return;
    const Player& seat = *currentPlayer;
    // Only a turn passing from the last seat wraps. The first call, before any move, finds the
    // arrow already under seat 0: it slides on the spot and stays hidden in its intro with the
    // seats instead of sweeping in from the left ahead of them.
    if (seat.index == 0 && playerCount >= 3 && movesMade > 0) {
        // Wrapping from the last seat to the first: out to the right, in again from the left.
        Sprite* arrow = turnArrow;
        const float x = seat.positionX;
        const Color3B color = Color3B::fromPacked(seat.inkColor);
        turnArrow->runAction(Sequence::create({
            Spawn::create({MoveBy::create(0.11f, Vec2(100, 0)), FadeTo::create(0.11f, 0)}),
            CallFunc::create([arrow, x, color] {
                arrow->setPositionX(x - 100);
                arrow->setColor(color);
            }),
            Spawn::create({MoveBy::create(0.11f, Vec2(100, 0)), FadeTo::create(0.11f, 255)}),
        }));
        return;
    }
    PlayerArea::slideTurnArrow(turnArrow, seat.positionX, Color3B::fromPacked(seat.inkColor));
}

void GameScene::notifyInactivity(float) {
    if (!currentPlayer) return;
    Sprite* disc = playerEllipses[static_cast<size_t>(currentPlayer->index)];
    // The target is the disc's own position, so it makes two hops of height 10 and lands where it
    // stood.
    disc->runAction(JumpTo::create(0.3f, disc->getPosition(), 10, 2));
}

// ---------------------------------------------------------------------------------------------
// Tutorial hand

void GameScene::showTutorial(float) {
    GameManager* manager = GameManager::getInstance();
    if (manager->getUserSession() != 1 || manager->getGameScreenExitCount() > 1) return;
    // A very small board has no 27th edge to point at: then there is no hand.
    const std::vector<ConnectingEdge*>& undrawn = board->getUndrawnEdges();
    // Position 26 exists only with at least 27 undrawn edges, so a list of exactly 26 must also
    // return here.
    if (undrawn.size() <= kTutorialEdgePosition) return;
    ConnectingEdge* target = undrawn[kTutorialEdgePosition];
    const Color3B color = moverColor();

    Ref<Sprite> hand = Sprite::createWithSpriteFrameName("hand.png");
    // The hand's anchor is its top centre, which rests 18 above the middle of the edge. For an
    // edge at (300, 400) the rest point is (300, 418), and each cycle begins at (308.2, 399.76).
    const Vec2 rest(target->getPositionX(), target->getPositionY() + 18);
    hand->setAnchorPoint(Vec2(0.5f, 1));
    hand->setColor(color);
    hand->setName(kTutorialHandName);
    hand->setScale(0.5f);
    hand->setRotation(-30);
    // Lets the fade in stopTutorial take the halo along with the hand.
    hand->setCascadeOpacityEnabled(true);
    boardLayer->addChild(hand, 2);

    Ref<Sprite> halo = Sprite::createWithSpriteFrameName("hand_halo.png");
    halo->setNormalizedPosition(Vec2(0.5f, 0.5f));
    halo->setColor(color);
    halo->setOpacity(0);
    hand->addChild(halo);

    // The hand slides onto the edge, the halo pulses twice, the hand slides back: 2.6 s a cycle.
    const Vec2 offset(8.20f, -18.24f);
    hand->setPosition(rest + offset);
    Sprite* haloNode = halo;
    // The two moves are exact opposites, so the hand does not drift over the repeats. The 1.8 s
    // wait equals the halo's four fades, 0.5 + 0.4 + 0.5 + 0.4, so a new pulse does not start over
    // an unfinished one.
    hand->runAction(RepeatForever::create(Sequence::create({
        MoveBy::create(0.4f, -offset),
        CallFunc::create([haloNode] {
            haloNode->runAction(Sequence::create({FadeIn::create(0.5f), FadeOut::create(0.4f),
                                                  FadeIn::create(0.5f), FadeOut::create(0.4f)}));
        }),
        DelayTime::create(1.8f),
        MoveBy::create(0.4f, offset),
    })));
    tutorialShown = true;
}

void GameScene::stopTutorial() {
    // Cancelled before the flag is tested: a tap in the first second finds tutorialShown still
    // false, and the hand would otherwise appear after the move.
    unschedule(kShowTutorialKey);
    if (!tutorialShown) return;
    if (Node* hand = boardLayer->getChildByName(kTutorialHandName)) {
        // The endless slide has to stop first, or it would go on moving the hand during the fade.
        hand->stopAllActions();
        hand->runAction(Sequence::create({FadeOut::create(0.1f), RemoveSelf::create()}));
    }
    tutorialShown = false;
}

// ---------------------------------------------------------------------------------------------
// Visibility

void GameScene::onEnter() {
    BaseScene::onEnter();
    scheduleOnce([this](float dt) { showTutorial(dt); }, kTutorialDelay, kShowTutorialKey);
}

void GameScene::onExit() {
    BaseScene::onExit();
    PlayerArea::countMatchScreenExit();
}
