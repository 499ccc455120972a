/*
 * Builds a title, a message and one button, and acts on a press directly in onClick(): "close"
 * hides the popup, while "rate_app" clicks and hands over to the host app without hiding. Nothing
 * is left to do after hiding, so onHide() is empty.
 */
#include "menus/RateAppPopup.h"

#include "app/screen/BaseScene.h"
#include "app/services/PlatformBridge.h"
#include "app/services/SoundManager.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"
#include "ui/WideButton.h"

using namespace platform;

Ref<RateAppPopup> RateAppPopup::createPopup(BaseScene* scene) {
    Ref<RateAppPopup> popup(new RateAppPopup());
    if (!popup->initPopup(scene)) return nullptr;
    return popup;
}

bool RateAppPopup::initPopup(BaseScene* host) {
    if (!CPopup::init(host, 650, 700)) return false;
    Ref<CLabel> title = CLabel::create("LIKE THIS GAME?", 54, fonts::kExtraBold);
    title->setColor(themeTextColor(colorTheme));
    title->setNormalizedPosition(Vec2(0.5f, 0.83f));
    addChild(title);

    Ref<CLabel> message = CLabel::create("Please take a moment to rate\nthis app. It won't take more \nthan a minute.",
                                         40, fonts::kRegular);
    message->setLineSpacing(-4);
    message->setAdditionalKerning(4);
    // The message has its own pair of colours, a pale blue on the dark theme and a dark brown
    // otherwise, instead of the title's theme colour.
    message->setColor(colorTheme == ColorTheme::Dark ? Color3B(207, 220, 235) : Color3B(48, 35, 20));
    // Fixed coordinates: 325 is half of the 650 width passed to init(), so the two have to change
    // together.
    message->setPosition(325, 357);
    addChild(message);

    Ref<CButton> rate = createWideButton(kBlueButton, 410, 105);
    if (rate) {
        rate->setNormalizedPosition(Vec2(0.5f, 0.19f));
        rate->addText("RATE THE APP", 0xFFFFFF, 40, fonts::kExtraBold, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f),
                      TextHAlignment::Center);
        bindButton(rate, "rate_app");
        addChild(rate);
    }
    return true;
}

void RateAppPopup::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    clickedButtonName = sender->getName();
    if (clickedButtonName == "close") {
        hide();
    } else if (clickedButtonName == "rate_app") {
        SoundManager::getInstance()->playSound("click.mp3");
        // Whichever screen shows the popup, the offer counts as the home screen's.
        PCRateApp("home_screen");
    }
}

void RateAppPopup::onNewCustomEvent(const std::string&) {}

void RateAppPopup::onHide() {}
