#pragma once
// The set-up of a match for two to four people on one device, opened from the home screen: a
// board size and a number of players, each on a pager, and PLAY. Nothing is remembered between
// openings. The match starts once the popup has flown out.
#include <memory>
#include <string>
#include <vector>

#include "board/core/BoardTypes.h"
#include "menus/OptionPager.h"
#include "ui/CPopup.h"

class BaseScene;

class PassNPlayPopup : public CPopup {
public:
    // The three boards offered on a screen of the height class (1 to 5): one row more than the
    // quick match's in the same place.
    static std::vector<GridSize> gridSizeOptions(int screenHeightType);

    static platform::Ref<PassNPlayPopup> createPopup(BaseScene* scene);
    bool initPopup(BaseScene* scene);

    void onClick(platform::Node* sender) override;
    void onHide() override;
    void onNewCustomEvent(const std::string& name) override;
    // Replaces the screen with a match of `players` people.
    void startGame(int players);

    const OptionPager& gridSizePager() const { return *gridSize; }

private:
    std::vector<GridSize> gridSizes;
    std::unique_ptr<OptionPager> gridSize, players;
};
