#pragma once
// The screen of an online match between the player on this device (seat 0) and one remote
// opponent (seat 1). The board, its edges and the award of hexagons are the local match's
// (the shared board view); what is particular here: the set-up comes from the toss in MPEngine's
// gameData, only seat 0's moves come from taps and each is sent to the opponent, the opponent's
// arrive as "drawn" messages, seat 0 has a turn timer, the board may start with prefilled edges
// that block hexagons for nobody, and the match can end early (quit, time-out, opponent gone,
// line lost). Each end sets `ended` once and opens exactly one popup.
//
// A dropped line (MPEngine's coming back): while this device's line is away the board is veiled
// and takes no taps under "Reconnecting... N"; once back, the board is brought to the match as
// the server knows it: the opponent's moves this side missed are drawn, and a move of this side
// the server never got is sent again. While the opponent's line is away, "Opponent
// reconnecting... N" shows over its disc and the turn timer stands still.
//
// The opponent's messages are checked before they touch the board: a move that is not the
// opponent's to make, or names an edge that is drawn or not on this board, is ignored. A move
// that arrives while the opponent's previous one is still being drawn waits for it.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/screen/BaseScene.h"
#include "app/services/Navigation.h"
#include "online/client/MPEngine.h"
#include "online/client/OnlineManager.h"
#include "online/OnlinePopups.h"

namespace platform {
class Layer;
class Sprite;
}
class BoardGeometry;
class BoardView;
class CLabel;
class ConnectingEdge;
class MatchState;

class MPGameScene : public BaseScene, public MPListener {
public:
    static constexpr int kSceneTag = Navigation::sceneTag(Navigation::Screen::OnlineMatch);
    static constexpr int kTurnSeconds = 15;
    static constexpr int kExtraMoveSeconds = 10;

    // Built from MPEngine's gameData; null when the screen cannot be built.
    static platform::Ref<MPGameScene> createScene();

    MPGameScene();
    ~MPGameScene() override;
    bool init() override;

    void initPlayers();
    void generateDotsAndEdges();
    void prefillEdges();
    void handleGameStarted();
    void loadPlayerArea();
    void onPlayerTurnChanged();

    // --- moves ---
    void onTouchConnectingNode(platform::Node* sender);
    void onSelectConnectingEdge(ConnectingEdge* edge);
    void drawSelectedEdge(ConnectingEdge* edge);
    void onEdgeDrawn(ConnectingEdge* edge);
    void handleGameCompleted();

    // --- turn timer ---
    void scheduleTimer(int seconds);
    void unscheduleTimer();

    // --- the engine's news and the opponent's messages, while the screen shows ---
    void onEngineEvent(MPEvent event) override;
    void onInGameMessage(const protocol::Payload& payload) override;

    // --- leaving ---
    void onClick(platform::Node* sender) override;
    void onActionBack() override;

    void onEnter() override;
    void onExit() override;

    // --- read access for tests and tools ---
    const std::vector<OnlinePlayer>& getPlayers() const { return players; }
    const OnlinePlayer* getCurrentPlayer() const { return currentPlayer; }
    ConnectingEdge* getEdgeById(int id) const;
    const std::vector<ConnectingEdge*>& getUndrawnEdges() const;
    const MatchState& getMatchState() const;
    const BoardGeometry& getGeometry() const;
    platform::Layer* getBoardLayer() const { return boardLayer; }
    bool isTouchAllowed() const { return touchAllowed; }
    bool isEnded() const { return ended; }
    bool isTimerRunning() const { return timerRunning; }
    // Every edge drawn by either seat since the match began, in the order drawn here.
    const std::vector<int>& getDrawnOrder() const { return drawnOrder; }
    int getSecondsLeft() const { return secondsLeft; }
    int getNeutralHexCount() const;
    platform::Sprite* getTimerEllipse() const { return timerEllipse; }
    CLabel* getTimerLabel() const { return timerLabel; }
    platform::Sprite* getTurnArrow() const { return turnArrow; }
    float getEllipseScale() const { return ellipseScale; }

protected:
    void relayout() override;

private:
    // Under the seat row's turn arrow.
    float boardTopLimit() const;
    // Fits the board into the room under the seat row; on a short screen the row then comes
    // down with the board where the board leaves room under itself.
    void fitBoardAndSeatRow();
    void growBoardToRoom(float topLimit);
    float seatRowY() const;
    float discHeight() const;
    void nextTurnStep(bool completedHex);
    void onTimerTick();
    void receiveOpponentMove(int idx);
    void playQueuedOpponentMove();
    // Ends the match once: false when it had already ended.
    bool endMatch();
    void opponentLeft(OpponentLeftCoz reason);
    // --- a dropped line ---
    void showReconnecting(int seconds);
    void applyResumed(const protocol::MatchSnapshot& match);
    void drawAtOnce(int edgeId);
    void showOpponentAway(int seconds);
    void hideOpponentAway();
    void pauseTurnTimer();
    void resumeTurnTimer();
    template <class P, class... Args>
    void openPopup(Args&&... args);

    platform::Layer* boardLayer = nullptr;
    std::vector<CLabel*> scoreLabels;
    std::vector<platform::Sprite*> playerEllipses;
    float ellipseScale = 0.8f;
    platform::Sprite* turnArrow = nullptr;
    std::vector<OnlinePlayer> players;
    OnlinePlayer* currentPlayer = nullptr;
    int cols = 0, rows = 0;
    bool tallScreen = false;
    float seatDrop = 0;  // how far a short screen's seat row comes down out of the top bar
    float laidOutSeatRowY = 0;  // where the player area stands now
    bool touchAllowed = false;
    bool ended = false;
    platform::Sprite* timerEllipse = nullptr;
    CLabel* timerLabel = nullptr;
    int secondsLeft = 0;
    bool timerRunning = false;

    std::unique_ptr<BoardView> board;
    MatchState* match = nullptr;
    // From a move's start until its next-turn step.
    bool moveInProgress = false;
    // Opponent moves that came while its previous move was still being drawn.
    std::deque<int> queuedOpponentMoves;
    std::vector<int> drawnOrder;
    ConnectingEdge* edgeInProgress = nullptr;  // drawn, its rules not applied yet

    platform::Node* reconnectVeil = nullptr;
    CLabel* reconnectLabel = nullptr;
    CLabel* opponentAwayLabel = nullptr;
    int opponentAwayLeft = 0;
    int pausedSeconds = 0;  // the turn timer stood still with this many left; 0: it runs
};
