#pragma once
// The waiting screen between the lobby and an online match: it starts the search for a quick
// match (or waits for the toss of a rematch) with the player's own avatar facing an empty disc
// with a question mark and three blinking dots, and once the opponent and the toss are known
// shows the opponent, their record and the board for three seconds and opens the match. A connection that closes before that sends the player back to the lobby, which
// then says it could not reach the server; so does a toss this game cannot play, at once, with
// its own line.
#include <string>
#include <vector>

#include "app/screen/BaseScene.h"
#include "app/services/Navigation.h"
#include "online/client/MPEngine.h"

class CLabel;
namespace platform {
class Sprite;
}

class MPMatchingScene : public BaseScene, public MPListener {
public:
    static constexpr int kSceneTag = Navigation::sceneTag(Navigation::Screen::Matching);
    static constexpr float kShowOpponentSeconds = 3.0f;
    static constexpr const char* kSearchingTitle = "FINDING AN OPPONENT";
    static constexpr const char* kFoundTitle = "OPPONENT FOUND";

    static platform::Ref<MPMatchingScene> createScene(MPEngine::GameType gameType);
    explicit MPMatchingScene(MPEngine::GameType gameType) : gameType(gameType) {}
    ~MPMatchingScene() override;
    bool init() override;
    // Places everything under the top bar for the current visible size: the title, the two
    // seats facing each other with VS between them, the records and the board line.
    void layOut();

    void beginQuickMatch();
    void beginRematch();
    void onEventOpponentFound();
    void startGame(float dt);
    void onActionBack() override;
    void onClick(platform::Node* sender) override;
    // The host's answer with the server address ("EVENT_MP_SERVER_FOUND").
    void onNewCustomEvent(const std::string& name) override;
    void onEngineEvent(MPEvent event) override;
    void onInGameMessage(const protocol::Payload& payload) override;
    void onEnter() override;
    void onExit() override;

    MPEngine::GameType getGameType() const { return gameType; }
    // The opponent's lines.
    CLabel* getNameLabel() const { return opponent.name; }
    CLabel* getWinsLabel() const { return opponent.wins; }
    CLabel* getLossesLabel() const { return opponent.losses; }
    CLabel* getTitleLabel() const { return titleLabel; }
    CLabel* getBoardLabel() const { return boardLabel; }

protected:
    void relayout() override { layOut(); }

private:
    MPEngine::GameType gameType;
    // One side of the screen: a disc with an avatar (or "?"), the name line and the record.
    struct Seat {
        platform::Sprite* disc = nullptr;
        CLabel* name = nullptr;
        CLabel* wins = nullptr;
        CLabel* losses = nullptr;
    };
    bool addSeat(Seat& seat, const std::string& discName, const std::string& labelPrefix);
    static void fillSeat(const Seat& seat, const std::string& name, const std::string& country, int wins,
                         int losses);

    Seat own, opponent;
    CLabel* titleLabel = nullptr;
    CLabel* versusLabel = nullptr;
    CLabel* boardLabel = nullptr;
    std::vector<platform::Sprite*> waitingDots;
    bool opponentShown = false;
};
