#pragma once
// The list of every challenge: one row each with its number, board size, the pictures of its bots
// and a lock or an arrow, in a page that scrolls under the top bar. An unlocked row starts its
// challenge; a locked one says what to win first. Built once from the catalogue and the stored
// progress when the screen is made. Owned by the Director's screen stack.
#include <string>

#include "app/screen/BaseScene.h"
#include "board/core/BoardTypes.h"

namespace platform {
class ScrollView;
}

class ChallengesScene : public BaseScene {
public:
    static constexpr float kRowHeight = 180;
    static constexpr float kRowWidth = 700;

    static platform::Ref<ChallengesScene> createScene();
    bool init() override;

    void onClick(platform::Node* sender) override;
    void onActionBack() override;
    void startGame(const GameConfig& config);
    void onNewCustomEvent(const std::string& name) override;

    platform::ScrollView* getScrollView() const { return scrollView; }

protected:
    // The list takes the new height, its rows under the new top bar, scrolled as before.
    void relayout() override;

private:
    float contentHeight() const;
    void addRow(int index, int lastUnlocked, float y);

    platform::ScrollView* scrollView = nullptr;
};
