/*
 * Shows all avatars as a grid of buttons and applies a pick at once, without closing. initPopup()
 * tags each button with its avatar's index, and onClick() passes that tag to OnlineManager, which
 * holds the profile. The ring and the name label are then brought into line with the new choice.
 * placeRing() serves both the first display and later picks.
 */
#include "menus/AvatarChangePopup.h"

#include "app/screen/BaseScene.h"
#include "online/client/OnlineManager.h"
#include "platform/render/Sprite.h"
#include "ui/CButton.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"

using namespace platform;

Vec2 AvatarChangePopup::gridPosition(int i) {
    // Dividing the width by 7 gives six columns with equal gaps and side margins. Avatar 7 is in
    // column 1 of row 1: x = 650 / 7 * 2, about 186, and y = 745 - 238 - 100 = 407.
    return Vec2(kWidth / 7 * static_cast<float>(i % 6 + 1), kHeight - kFirstRowDown - kRowStep * static_cast<float>(i / 6));
}

Ref<AvatarChangePopup> AvatarChangePopup::createPopup(BaseScene* scene) {
    Ref<AvatarChangePopup> popup(new AvatarChangePopup());
    if (!popup->initPopup(scene)) return nullptr;
    return popup;
}

bool AvatarChangePopup::initPopup(BaseScene* host) {
    if (!CPopup::init(host, kWidth, kHeight)) return false;
    OnlineManager* online = OnlineManager::getInstance();
    const uint32_t text = themeTextColor(colorTheme);

    Ref<CLabel> title = CLabel::create("AVATAR", 54, fonts::kExtraBold);
    title->setPosition(kWidth / 2, kHeight - 85);
    title->setColor(text);
    addChild(title);
    Ref<CLabel> name = CLabel::create(online->getPlayerName(), 44, fonts::kRegular);
    // A plain pointer for later updates; the popup's child list keeps the label alive.
    nameLabel = name;
    nameLabel->setName("player-name");
    nameLabel->setPosition(kWidth / 2, kHeight - 144.5f);
    nameLabel->setColor(text);
    addChild(nameLabel);

    const int chosen = online->getPlayerAvatarIdx();
    for (int i = 0; i < online->getAvatarCount(); ++i) {
        Ref<CButton> avatar = CButton::create(online->getAvatar(i), kNoTint);
        // A button that cannot be made leaves a hole, since positions and tags follow i and not
        // the number of buttons added.
        if (!avatar) continue;
        avatar->setPosition(gridPosition(i));
        avatar->setOverStateScale(1.05f);
        avatar->setTag(i);
        bindButton(avatar, "avatar");
        addChild(avatar);
        // When the stored index matches no avatar this never runs, and the popup opens without a
        // ring.
        if (i == chosen) placeRing(avatar->getPosition());
    }
    return true;
}

void AvatarChangePopup::placeRing(Vec2 at) {
    if (!selectionRing) {
        // Made on first use: a player without a valid avatar has no ring until they pick one.
        Ref<Sprite> ring = Sprite::createWithSpriteFrameName("round_big.png");
        if (!ring) return;
        selectionRing = ring;
        selectionRing->setName("ring");
        selectionRing->setColor(Color3B::fromPacked(themeTextColor(colorTheme)));
        selectionRing->setScale(0.76f);
        addChild(selectionRing);
    }
    selectionRing->setPosition(at);
}

void AvatarChangePopup::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    clickedButtonName = sender->getName();
    if (clickedButtonName == "close") return hide();
    if (clickedButtonName != "avatar") return;
    OnlineManager* online = OnlineManager::getInstance();
    const int i = sender->getTag();
    // The order matters: the avatar is stored and the name assigned before the label reads the
    // name back, and the notification goes last so that its receivers find both already changed.
    online->setPlayerAvatarIdx(i);
    online->assignName(i);
    placeRing(sender->getPosition());
    nameLabel->setString(online->getPlayerName());
    GameManager::getInstance()->triggerNotification("avatar_change");
}

void AvatarChangePopup::onNewCustomEvent(const std::string&) {}
void AvatarChangePopup::onHide() {}
