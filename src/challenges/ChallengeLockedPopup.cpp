/*
 * Lays out a title, a lock picture and a message on the common popup, with both texts built from
 * the challenge's index. createPopup returns the popup only when initPopup succeeds. From then on
 * onClick is the one handler with work to do: it hides the popup for either close button.
 */
#include "challenges/ChallengeLockedPopup.h"

#include <cstdio>

#include "app/screen/BaseScene.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"

using namespace platform;

Ref<ChallengeLockedPopup> ChallengeLockedPopup::createPopup(BaseScene* scene, int index) {
    Ref<ChallengeLockedPopup> popup(new ChallengeLockedPopup());
    if (!popup->initPopup(scene, index)) return nullptr;
    return popup;
}

bool ChallengeLockedPopup::initPopup(BaseScene* host, int index) {
    if (!CPopup::init(host, 650, 800)) return false;
    // Players count from 1: index 4 reads as challenge 5.
    const int number = index + 1;
    const uint32_t textColor = themeTextColor(colorTheme);
    // Serves both texts in turn. The longer one has 54 fixed characters and an int adds at most
    // 11, so 96 bytes hold it with its terminator.
    char text[96];

    std::snprintf(text, sizeof text, "CHALLENGE %d\nLOCKED!", number);
    Ref<CLabel> title = CLabel::create(text, 54, fonts::kExtraBold);
    title->setName("title");
    title->setLineSpacing(-10);
    title->setColor(textColor);
    title->setNormalizedPosition(Vec2(0.5f, 0.85f));
    addChild(title);

    Ref<Sprite> lock = Sprite::createWithSpriteFrameName("lock.png");
    // Without the frame the popup still opens, with its texts alone.
    if (lock) {
        lock->setScale(1.7f);
        lock->setColor(Color3B::fromPacked(textColor));
        lock->setNormalizedPosition(Vec2(0.5f, 0.62f));
        addChild(lock);
    }

    std::snprintf(text, sizeof text, "Complete all previous challenges\nto unlock challenge %d.", number);
    Ref<CLabel> message = CLabel::create(text, 40, fonts::kRegular);
    message->setName("message");
    message->setLineSpacing(-5);
    message->setColor(colorTheme == ColorTheme::Dark ? Color3B(207, 220, 235) : Color3B(48, 35, 20));
    // 325 is half the width of 650 passed to init.
    message->setPosition(325, 368);
    addChild(message);

    addCloseButton2();
    return true;
}

void ChallengeLockedPopup::onClick(Node* sender) {
    // Taps are dropped while the game has user interaction switched off, the close buttons
    // included.
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    clickedButtonName = sender->getName();
    if (clickedButtonName == "close" || clickedButtonName == "close2") hide();
}

void ChallengeLockedPopup::onHide() {}

void ChallengeLockedPopup::onNewCustomEvent(const std::string&) {}
