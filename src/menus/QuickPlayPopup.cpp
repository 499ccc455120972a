/*
 * Offers difficulty, board size and number of bots on three pagers and turns the chosen pages into
 * a match of one person against bots. Clicks go to onClick, which hides the popup for close and
 * play and otherwise tries each pager in turn until one knows the name. onHide starts the match
 * only if play was the last button clicked. Of the three choices only the difficulty is stored for
 * the next opening.
 */
#include "menus/QuickPlayPopup.h"

#include <algorithm>
#include <cstdio>

#include "app/screen/BaseScene.h"
#include "app/services/Navigation.h"
#include "board/core/Difficulty.h"
#include "menus/SetupPopupParts.h"
#include "ui/CLabel.h"

using namespace platform;

// Page d carries the label of difficulty d, so startGame can use the page index as the difficulty
// unchanged. The list is built on the first call and lives until the program ends, which makes the
// returned reference lasting.
const std::vector<std::string>& QuickPlayPopup::difficultyPages() {
    static const std::vector<std::string> pages = [] {
        std::vector<std::string> labels;
        for (int d = 0; d < Difficulty::kCount; ++d) labels.push_back(Difficulty::label(d));
        return labels;
    }();
    return pages;
}

std::vector<GridSize> QuickPlayPopup::gridSizeOptions(int screenHeightType) {
    // Rows x columns as players read them; GridSize holds columns first.
    static const int kRowsCols[5][3][2] = {
        {{5, 5}, {6, 6}, {7, 7}}, {{5, 4}, {6, 5}, {7, 6}}, {{5, 4}, {6, 5}, {7, 5}},
        {{6, 4}, {7, 5}, {8, 5}}, {{7, 4}, {8, 5}, {9, 5}},
    };
    // Classes outside 1 to 5 use the nearest row of the table: 0 is read as 1, and 8 as 5.
    const int row = std::clamp(screenHeightType, 1, 5) - 1;
    std::vector<GridSize> sizes;
    // Swaps the pair: class 4 starts with {6, 4}, which becomes GridSize{4, 6}, 4 columns and 6
    // rows.
    for (const auto& option : kRowsCols[row]) sizes.push_back(GridSize{option[1], option[0]});
    return sizes;
}

Ref<QuickPlayPopup> QuickPlayPopup::createPopup(BaseScene* scene) {
    Ref<QuickPlayPopup> popup(new QuickPlayPopup());
    if (!popup->initPopup(scene)) return nullptr;
    return popup;
}

bool QuickPlayPopup::initPopup(BaseScene* host) {
    if (!CPopup::init(host, 650, 850)) return false;
    gridSizes = gridSizeOptions(screenHeightType);
    addSetupTitle(*this, "QUICK MATCH");

    // A hand-edited settings file may hold any number: the nearest page is used.
    difficulty = std::make_unique<OptionPager>(
        *this, OptionPager::Layout{"Difficulty", {325, 645}, {325, 595}, "prev_difficulty", "next_difficulty"},
        difficultyPages(), GameManager::getInstance()->getLastSelectedDifficulty());
    gridSize = std::make_unique<OptionPager>(
        *this, OptionPager::Layout{"Grid Size", {325, 492}, {325, 442}, "prev_grid_size", "next_grid_size"},
        gridSizeTexts(gridSizes), 0);
    bots = std::make_unique<OptionPager>(
        *this, OptionPager::Layout{"Total Bots", {325, 339}, {325, 289}, "prev_total_bots", "next_total_bots"},
        std::vector<std::string>{"1", "2", "3"}, 0);

    addSetupPlayButton(*this, kRedButton, Vec2(325, 136));
    return true;
}

void QuickPlayPopup::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    clickedButtonName = sender->getName();
    if (clickedButtonName == "close" || clickedButtonName == "play") {
        hide();
        return;
    }
    for (OptionPager* pager : {difficulty.get(), gridSize.get(), bots.get()})
        if (pager->handleArrow(clickedButtonName)) return;
}

void QuickPlayPopup::onHide() {
    // Page 0 reads "1", so page 2 gives three bots and, with the person, four seats.
    if (clickedButtonName == "play") startGame(bots->currentPage() + 1);
}

void QuickPlayPopup::onNewCustomEvent(const std::string&) {}

void QuickPlayPopup::startGame(int botCount) {
    const int d = difficulty->currentPage();
    const GridSize size = gridSizes[static_cast<size_t>(std::clamp(gridSize->currentPage(), 0, 2))];
    // Stored only when a match starts; closing the popup drops a changed difficulty.
    GameManager::getInstance()->setLastSelectedDifficulty(d);

    GameConfig config;
    config.rows = size.rows;
    config.cols = size.cols;
    // The person has to come first: GameCompletePopup counts a match as won when seat 0 alone has
    // the best score.
    config.players.push_back(PlayerType::Human);
    config.players.insert(config.players.end(), static_cast<size_t>(botCount), PlayerType::Bot);
    config.mode = GameMode::QuickPlay;
    config.challengeIndex = 0;
    config.difficulty = d;
    Navigation::startMatch(config);
}
