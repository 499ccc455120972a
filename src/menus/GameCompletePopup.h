#pragma once
// The end of a local match: decides the winner, shows a result title and every seat's final
// score, counts finished matches against bots, reports the result, and offers PLAY AGAIN (the
// same set-up anew) and CONTINUE (back to the menu the match came from). Everything but the
// display happens when the popup is built, so it is recorded even if the player leaves the app
// while the popup shows. Gets copies of the match's set-up and seats.
#include <string>
#include <vector>

#include "board/core/BoardTypes.h"
#include "ui/CPopup.h"

class BaseScene;

class GameCompletePopup : public CPopup {
public:
    // The seats holding the best score, in seat order.
    static std::vector<int> winnersOf(const std::vector<Player>& players);
    // "win" (seat 0 alone), "loss" (another seat alone) or "tie" (two or more).
    static const char* resultWord(const std::vector<int>& winners);

    // undos: how many times the person took moves back; a quick match's end event reports them.
    static platform::Ref<GameCompletePopup> createPopup(BaseScene* scene, GameConfig config, std::vector<Player> players,
                                                        int undos = 0);
    bool init(BaseScene* scene, GameConfig config, std::vector<Player> players, int undos = 0);
    using CPopup::init;

    // The win or lose sound, then the drop-in onto a lighter overlay than other popups'.
    void show() override;
    void onClick(platform::Node* sender) override;
    void onHide() override;
    void trackEvents(const std::vector<int>& winners);
    void onNewCustomEvent(const std::string& name) override;

    const std::string& getTitle() const { return title; }
    int getWon() const { return won; }

private:
    // The newest unlocked challenge was won: open the next one and say so.
    void unlockNextChallenge();
    void addSeats(const std::vector<Player>& players);
    void addButtons();

    GameConfig config;
    int undoCount = 0;
    int won = 0;
    std::string title;
};
