#pragma once
// The screen of a match played on one device: one person against one to three bots (quick play),
// a challenge against bots, or two to four people passing the device. It shows the top bar, the
// seats with their scores and the turn arrow, and the board; it runs the turn cycle with its
// animations, sounds and delays. Every rule decision (which hexagons an edge completes, whose turn
// it is, what a bot draws) comes from the pure board core; this class holds the nodes and the
// timing. Owned by the Director's screen stack; it keeps plain pointers to the nodes it made.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/screen/BaseScene.h"
#include "app/services/Navigation.h"
#include "board/core/BoardTypes.h"
#include "platform/base/Geometry.h"

namespace platform {
class Label;
class Layer;
class Sprite;
}
class BoardView;
class CButton;
class CLabel;
class ConnectingEdge;
class MatchState;

class GameScene : public BaseScene {
public:
    static constexpr int kSceneTag = Navigation::sceneTag(Navigation::Screen::LocalMatch);

    // Null when the set-up cannot be played (no seats or more than four, a board outside 1 to 10
    // rows of 2 to 10 columns) or the screen cannot be built; the reason goes to standard error.
    static platform::Ref<GameScene> createScene(GameConfig config);
    // Whether a set-up can be played on this screen.
    static bool isPlayableConfig(const GameConfig& config);

    explicit GameScene(GameConfig config);
    ~GameScene() override;
    bool init() override;

    void initPlayers();
    void handleGameStarted();

    // --- the board, laid out and drawn by the shared board view ---
    void generateDotsAndEdges();

    // --- the turn cycle ---
    // Tap handler of every edge; the sender is the edge.
    void onTouchConnectingNode(platform::Node* sender);
    void chooseConnectingEdgeLogic();
    // The bot's choice for the seat to move; null only when no edge is left.
    ConnectingEdge* findConnectingEdge();
    void onSelectConnectingEdge(ConnectingEdge* edge);
    void drawSelectedEdge(ConnectingEdge* edge);
    void onEdgeDrawn(ConnectingEdge* edge);
    void handleGameCompleted();

    // --- leaving ---
    void onClick(platform::Node* sender) override;
    void onActionBack() override;
    void onNewCustomEvent(const std::string& name) override;

    // --- player area, tutorial hand and inactivity hop ---
    void loadPlayerArea();
    void onPlayerTurnChanged();
    void showTutorial(float dt);
    void stopTutorial();
    void notifyInactivity(float dt);

    void onEnter() override;
    void onExit() override;

    // --- read access for the end-of-match popup, tests and tools ---
    const GameConfig& getConfig() const { return config; }
    const std::vector<Player>& getPlayers() const { return players; }
    const Player* getCurrentPlayer() const { return currentPlayer; }
    int getPlayerCount() const { return playerCount; }
    platform::Layer* getBoardLayer() const { return boardLayer; }
    const std::vector<ConnectingEdge*>& getUndrawnEdges() const;
    // Every edge by its id in the board's creation order.
    ConnectingEdge* getEdgeById(int id) const;
    int getEdgeCount() const;
    const std::vector<platform::Sprite*>& getHexSprites() const;
    const std::vector<CLabel*>& getScoreLabels() const { return scoreLabels; }
    const std::vector<platform::Sprite*>& getPlayerEllipses() const { return playerEllipses; }
    platform::Sprite* getTurnArrow() const { return turnArrow; }
    float getEllipseScale() const { return ellipseScale; }
    bool isTouchAllowed() const { return touchAllowed; }
    bool isTutorialShown() const { return tutorialShown; }
    bool isInactivityScheduled() const { return inactivityScheduled; }
    bool isTallScreen() const { return tallScreen; }
    int getMovesMade() const { return movesMade; }
    const MatchState& getMatchState() const;

    // --- taking moves back and hints (matches against bots) ---
    // Undo takes back the person's last move and every bot move after it; quick matches only.
    bool isUndoAvailable() const;
    // Hint pulses the side the expert bot would draw for the person; quick matches and challenges.
    bool isHintAvailable() const;
    bool isHintThinking() const { return hintThinking; }
    // The edge the last hint showed, -1 before the first.
    int getHintedEdgeId() const { return hintedEdgeId; }
    int getUndoCount() const { return undoCount; }

protected:
    platform::Layer* boardLayer = nullptr;
    GameConfig config;
    std::vector<CLabel*> scoreLabels;
    std::vector<platform::Sprite*> playerEllipses;
    float ellipseScale = 0.8f;
    platform::Sprite* turnArrow = nullptr;
    std::vector<Player> players;
    Player* currentPlayer = nullptr;
    int playerCount = 0;
    bool inactivityScheduled = false;
    bool tallScreen = false;
    int movesMade = 0;
    bool tutorialShown = false;
    bool touchAllowed = false;
    float laidOutSeatRowY = 0;  // where the seat row was placed, for a resize to move it from
    float seatDrop = 0;         // how far a short screen's seat row comes down out of the top bar

private:
    void relayout() override;
    void createBoardLayer();
    void nextTurnStep();
    void startInactivityHint();
    float seatRowY() const;
    // Fits the board under the seat row, then lets both come down where the board leaves room.
    void fitBoardAndSeatRow();
    float turnArrowRestingTop() const;
    void stopInactivityHint();
    bool isBotMover() const;
    // The mover's fill for won hexagons, and its ink for what is drawn on the background.
    platform::Color3B moverColor() const;
    platform::Color3B moverInk() const;

    void openGameCompletePopup();
    void offerQuickDrawPrompt();
    void leaveMatch();
    int challengeBotDifficulty(int botNumber) const;

    // The undo and hint buttons, beside back and settings (below them where the seats take the bar).
    void addMatchAidButtons();
    void refreshMatchAidButtons();
    void undoToLastPersonMove();
    void takeBackMove();
    void askForHint();
    void showHint(int edgeId);
    void stopHint();
    // The bot's choice is made on the worker on a copy of the position; then continues with it
    // on the game thread, unless the position has changed meanwhile.
    void thinkOffThread(int difficulty, bool forHint, std::function<void(int edgeId)> then);
    void adoptBotMemory(const MatchState& thought);
    bool undoAllowedInMode() const { return config.mode == GameMode::QuickPlay; }
    bool hintAllowedInMode() const { return config.mode == GameMode::Challenge || config.mode == GameMode::QuickPlay; }
    bool isPersonToMove() const;

    std::unique_ptr<BoardView> board;
    MatchState* match = nullptr;  // the board view's rules
    // Counts every change of the position (moves and take-backs); a thought that comes back for
    // an older count, or after the screen has gone, is dropped.
    std::shared_ptr<int> position = std::make_shared<int>(0);
    CButton* undoButton = nullptr;
    CButton* hintButton = nullptr;
    platform::Label* hintsLeftLabel = nullptr;
    bool hintThinking = false;
    int hintedEdgeId = -1;
    int undoCount = 0;
    bool quickDrawOffered = false;
};
