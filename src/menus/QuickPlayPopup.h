#pragma once
// The set-up of a match of one person against bots, opened from the home screen: a difficulty,
// a board size and a number of bots, each on a pager, and PLAY. The difficulty last played is
// remembered between runs; the board and bot count start at their first option. The match starts
// once the popup has flown out.
#include <memory>
#include <string>
#include <vector>

#include "board/core/BoardTypes.h"
#include "menus/OptionPager.h"
#include "ui/CPopup.h"

class BaseScene;

class QuickPlayPopup : public CPopup {
public:
    // The difficulty pages in order; a page's index is the bots' difficulty.
    static const std::vector<std::string>& difficultyPages();
    // The three boards offered on a screen of the height class (1 to 5), smallest first.
    static std::vector<GridSize> gridSizeOptions(int screenHeightType);

    static platform::Ref<QuickPlayPopup> createPopup(BaseScene* scene);
    bool initPopup(BaseScene* scene);

    void onClick(platform::Node* sender) override;
    void onHide() override;
    void onNewCustomEvent(const std::string& name) override;
    // Stores the difficulty and replaces the screen with the match against `bots` bots.
    void startGame(int bots);

    const OptionPager& difficultyPager() const { return *difficulty; }
    const OptionPager& gridSizePager() const { return *gridSize; }
    const OptionPager& botsPager() const { return *bots; }

private:
    std::vector<GridSize> gridSizes;
    std::unique_ptr<OptionPager> difficulty, gridSize, bots;
};
