#pragma once
// The popups that end an online match: the result with its rematch handshake, and the four
// early ends (quitting, running out of time, the line lost, the opponent gone). Each books the
// match in the player's counters and in the recent-opponents record as it is built (the quit
// confirmation only once YES is pressed), and each way out but an agreed rematch or NO leads
// to the lobby.
#include <string>
#include <vector>

#include "online/client/MPEngine.h"
#include "online/client/OnlineManager.h"
#include "ui/CPopup.h"

class BaseScene;

// Why the opponent is gone; other values read as Disconnected.
enum class OpponentLeftCoz { Disconnected = 0, TimedOut = 1, Quit = 2 };

namespace OnlinePopupParts {
// A name of more than 16 bytes is cut to its first 14 bytes, never inside a character, and
// ".." is put after it.
std::string shortName(const std::string& name);
// The name, and " [country]" after it when there is a country.
std::string nameLine(const std::string& name, const std::string& country);
// The picture of that avatar on a disc, centred at the given fraction of the disc; nothing for
// a number outside the catalogue.
void addAvatar(platform::Node* disc, int avatar, platform::Vec2 at = platform::Vec2(0.5f, 0.5f));
// The k-th (0 to 2) of a row of waiting dots: the dots show one after another, then all hide,
// every two seconds.
void blinkInTurn(platform::Node* dot, int k);
// Both seats on a popup: disc with avatar, name line and final score at the given heights.
void addPlayerPanels(CPopup& popup, const std::vector<OnlinePlayer>& players, float discY, float nameY,
                     float scoreY);
}  // namespace OnlinePopupParts

class MPGameCompletePopup : public CPopup, public MPListener {
public:
    enum RematchState { Idle = 0, InviteSent = 1, InviteReceived = 2, Agreed = 3, Declined = 4 };

    // players: this device's seat first. Books the result while it is built.
    static platform::Ref<MPGameCompletePopup> createPopup(BaseScene* scene, std::vector<OnlinePlayer> players);
    ~MPGameCompletePopup() override;
    bool initPopup(BaseScene* scene, const std::vector<OnlinePlayer>& players);

    void show() override;
    void onClick(platform::Node* sender) override;
    void onEngineEvent(MPEvent event) override;
    void onInGameMessage(const protocol::Payload& payload) override;
    void onHide() override;
    void onEnter() override;
    void onExit() override;
    void showWaitingResponseAnim();
    void hideWaitingResponseAnim();
    void handleInviteRequest();
    void trackEvents();

    int getWon() const { return won; }
    int getRematchState() const { return rematchState; }
    const std::string& getTitle() const { return title; }

private:
    // Both sides want the rematch: the popup goes and the matching screen follows.
    void agreeRematch();

    int won = 0;
    int rematchState = Idle;
    std::string title;
};

class MPGameQuitPopup : public CPopup {
public:
    static platform::Ref<MPGameQuitPopup> createPopup(BaseScene* scene);
    bool initPopup(BaseScene* scene);
    void show() override;
    void onClick(platform::Node* sender) override;
    void onHide() override;
};

// An end popup whose only ways out are its close button and EXIT; either hides it.
class MPExitPopup : public CPopup {
public:
    void onClick(platform::Node* sender) override;
};

class MPGameTimeoutPopup : public MPExitPopup {
public:
    static platform::Ref<MPGameTimeoutPopup> createPopup(BaseScene* scene);
    bool initPopup(BaseScene* scene);
    void show() override;
    void onHide() override;
};

class MPNetDisconnectPopup : public MPExitPopup {
public:
    static platform::Ref<MPNetDisconnectPopup> createPopup(BaseScene* scene);
    bool initPopup(BaseScene* scene);
    void show() override;
    void onHide() override;
};

class MPOpponentLeftPopup : public MPExitPopup {
public:
    static const char* reasonText(OpponentLeftCoz reason);
    static platform::Ref<MPOpponentLeftPopup> createPopup(BaseScene* scene, std::vector<OnlinePlayer> players,
                                                          OpponentLeftCoz reason);
    bool initPopup(BaseScene* scene, const std::vector<OnlinePlayer>& players, OpponentLeftCoz reason);
    void show() override;
    void onHide() override;
};
