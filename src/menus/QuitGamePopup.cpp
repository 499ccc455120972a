/*
 * Builds a two-button question and turns the answer into an action in two steps: onClick() records
 * the pressed node's name and hides the popup, and onHide() reads that name to decide whether the
 * app ends. The name in clickedButtonName is the link between the two, so it has to be set before
 * hide() is called.
 */
#include "menus/QuitGamePopup.h"

#include "app/screen/BaseScene.h"
#include "app/services/Navigation.h"
#include "app/services/SoundManager.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"
#include "ui/WideButton.h"

using namespace platform;

Ref<QuitGamePopup> QuitGamePopup::createPopup(BaseScene* scene) {
    Ref<QuitGamePopup> popup(new QuitGamePopup());
    if (!popup->initPopup(scene)) return nullptr;
    return popup;
}

bool QuitGamePopup::initPopup(BaseScene* host) {
    if (!CPopup::init(host, 650, 520)) return false;
    // Preset to a name other than "yes", so that hiding the popup without a button press leaves
    // the game running.
    clickedButtonName = "close";
    Ref<CLabel> title = CLabel::create("QUIT THE GAME?", 54, fonts::kExtraBold);
    title->setColor(themeTextColor(colorTheme));
    title->setNormalizedPosition(Vec2(0.5f, 0.78f));
    addChild(title);
    struct Choice {
        const WideButtonColors& colors;
        float x;
        const char* name;
        const char* text;
    };
    for (const Choice& c : {Choice{kRedButton, 0.3f, "yes", "YES"}, Choice{kBlueButton, 0.7f, "no", "NO"}}) {
        Ref<CButton> button = createWideButton(c.colors, 200, 105);
        // A button that cannot be made is skipped, and the popup still opens.
        if (!button) continue;
        button->setNormalizedPosition(Vec2(c.x, 0.3f));
        button->addText(c.text, 0xFFFFFF, 40, fonts::kExtraBold, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f),
                        TextHAlignment::Center);
        bindButton(button, c.name);
        addChild(button);
    }
    return true;
}

void QuitGamePopup::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    clickedButtonName = sender->getName();
    SoundManager::getInstance()->playSound("click.mp3");
    hide();
}

void QuitGamePopup::onHide() {
    if (clickedButtonName == "yes") Navigation::endApp();
}
