#pragma once
// Pieces the two match set-up popups share: their title, the board-size page texts and the
// PLAY button.
#include <string>
#include <vector>

#include "board/core/BoardTypes.h"
#include "platform/base/Geometry.h"
#include "ui/WideButton.h"

class CPopup;

// 54 pt at the top of the popup, in its theme colour.
void addSetupTitle(CPopup& popup, const std::string& title);
// "7 x 5": rows first, as players read a board.
std::vector<std::string> gridSizeTexts(const std::vector<GridSize>& sizes);
// The 420 x 115 "play" button with its text and icon, bound to the popup's onClick.
void addSetupPlayButton(CPopup& popup, const WideButtonColors& colors, platform::Vec2 position);
