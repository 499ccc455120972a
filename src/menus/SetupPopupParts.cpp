/*
 * Supplies the common pieces of the set-up popups as free functions, each adding to the popup it
 * is given or, for the size texts, returning strings in the order of the boards passed in. The
 * caller must have initialised its popup before adding parts.
 */
#include "menus/SetupPopupParts.h"

#include <cstdio>

#include "ui/CLabel.h"
#include "ui/CPopup.h"
#include "ui/Fonts.h"

using namespace platform;

void addSetupTitle(CPopup& popup, const std::string& title) {
    Ref<CLabel> label = CLabel::create(title, 54, fonts::kExtraBold);
    label->setColor(CPopup::themeTextColor(GameManager::getInstance()->getColorTheme()));
    label->setNormalizedPosition(Vec2(0.5f, 0.87f));
    popup.addChild(label);
}

std::vector<std::string> gridSizeTexts(const std::vector<GridSize>& sizes) {
    std::vector<std::string> texts;
    for (const GridSize& size : sizes) {
        // Room enough for any two ints: at most 11 characters each, 3 for " x " and the final null
        // make 26.
        char text[32];
        std::snprintf(text, sizeof text, "%d x %d", size.rows, size.cols);
        texts.push_back(text);
    }
    return texts;
}

void addSetupPlayButton(CPopup& popup, const WideButtonColors& colors, Vec2 position) {
    Ref<CButton> play = createWideButton(colors, 420, 115);
    if (!play) return;
    play->setPosition(position);
    play->addText("PLAY", 0xFFFFFF, 40, fonts::kExtraBold, Vec2(0.08f, 0.5f), Vec2(0, 0.5f),
                  TextHAlignment::Center);
    play->addIcon("play.png", 0xFFFFFF, Vec2(0.92f, 0.5f), Vec2(1, 0.5f));
    // Both set-up popups compare the clicked name with "play" in onClick and onHide, so this
    // string must match theirs.
    popup.bindButton(play, "play");
    popup.addChild(play);
}
