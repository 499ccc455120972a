#pragma once
// The waiting screen between the lobby and an online match: it starts the search for a quick
// match (or waits for the toss of a rematch), shows an empty disc with a question mark and three
// blinking dots meanwhile, and once the opponent is known shows them for three seconds and opens
// the match. A connection that closes before that sends the player back to the lobby, which
// then says it could not reach the server; so does a toss this game cannot play, at once, with
// its own line.
#include <string>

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

    static platform::Ref<MPMatchingScene> createScene(MPEngine::GameType gameType);
    explicit MPMatchingScene(MPEngine::GameType gameType) : gameType(gameType) {}
    ~MPMatchingScene() override;
    bool init() override;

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
    CLabel* getNameLabel() const { return nameLabel; }
    CLabel* getWinsLabel() const { return winsLabel; }
    CLabel* getLossesLabel() const { return lossesLabel; }

private:
    MPEngine::GameType gameType;
    platform::Sprite* opponentDisc = nullptr;
    CLabel* nameLabel = nullptr;
    CLabel* winsLabel = nullptr;
    CLabel* lossesLabel = nullptr;
    bool opponentShown = false;
};
