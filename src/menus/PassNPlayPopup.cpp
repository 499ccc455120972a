/*
 * Turns the pages chosen on two pagers into a match in which every seat is human. onClick records
 * the clicked name, then either starts hiding the popup or lets the pagers try the name; onHide
 * reads the name back and calls startGame if it was the play button. The gridSizes list supplies
 * the page texts and is later indexed by page number, so its order must not change in between.
 */
#include "menus/PassNPlayPopup.h"

#include <algorithm>

#include "app/screen/BaseScene.h"
#include "app/services/Navigation.h"
#include "menus/QuickPlayPopup.h"
#include "menus/SetupPopupParts.h"

using namespace platform;

// Only the rows grow: height class 1 has 5 x 5, 6 x 6 and 7 x 7 in the quick match, which become 6
// x 5, 7 x 6 and 8 x 7 here, rows first.
std::vector<GridSize> PassNPlayPopup::gridSizeOptions(int screenHeightType) {
    std::vector<GridSize> sizes = QuickPlayPopup::gridSizeOptions(screenHeightType);
    for (GridSize& size : sizes) ++size.rows;
    return sizes;
}

Ref<PassNPlayPopup> PassNPlayPopup::createPopup(BaseScene* scene) {
    Ref<PassNPlayPopup> popup(new PassNPlayPopup());
    if (!popup->initPopup(scene)) return nullptr;
    return popup;
}

bool PassNPlayPopup::initPopup(BaseScene* host) {
    if (!CPopup::init(host, 650, 750)) return false;
    gridSizes = gridSizeOptions(screenHeightType);
    addSetupTitle(*this, "PASS N PLAY");
    gridSize = std::make_unique<OptionPager>(
        *this, OptionPager::Layout{"Grid Size", {325, 522.5f}, {325, 472.5f}, "prev_grid_size", "next_grid_size"},
        gridSizeTexts(gridSizes), 0);
    players = std::make_unique<OptionPager>(
        *this,
        OptionPager::Layout{"Total Players", {325, 372.5f}, {325, 322.5f}, "prev_total_players", "next_total_players"},
        std::vector<std::string>{"2", "3", "4"}, 0);
    addSetupPlayButton(*this, kBlueButton, Vec2(325, 135));
    return true;
}

void PassNPlayPopup::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    // Stored before hide(), because onHide decides by this name whether a match starts.
    clickedButtonName = sender->getName();
    if (clickedButtonName == "close" || clickedButtonName == "play") {
        hide();
        return;
    }
    for (OptionPager* pager : {gridSize.get(), players.get()})
        if (pager->handleArrow(clickedButtonName)) return;
}

void PassNPlayPopup::onHide() {
    // Page 0 reads "2", so the page index plus 2 is the number of people.
    if (clickedButtonName == "play") startGame(players->currentPage() + 2);
}

void PassNPlayPopup::onNewCustomEvent(const std::string&) {}

void PassNPlayPopup::startGame(int people) {
    // The bounds are those of the three sizes on offer and have to change with their number.
    const GridSize size = gridSizes[static_cast<size_t>(std::clamp(gridSize->currentPage(), 0, 2))];
    GameConfig config;
    config.rows = size.rows;
    config.cols = size.cols;
    config.players.assign(static_cast<size_t>(people), PlayerType::Human);
    config.mode = GameMode::PassAndPlay;
    config.challengeIndex = 0;
    config.difficulty = 0;
    Navigation::startMatch(config);
}
