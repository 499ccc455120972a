/*
 * Shows an explanation of quick draw with a switch that changes the stored setting. initPopup lays
 * out the texts and draws the switch in its current state; from then on each tap in onClick reads
 * the setting, stores its opposite and redraws the switch to match. Because the tap itself does
 * all the work, closing has nothing left to save.
 */
#include "menus/QuickDrawPopup.h"

#include "app/screen/BaseScene.h"
#include "app/services/PlatformBridge.h"
#include "app/services/SoundManager.h"
#include "menus/SwitchLook.h"
#include "platform/render/Sprite.h"
#include "ui/CButton.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"
#include "ui/WideButton.h"

using namespace platform;

namespace {

// The trailing spaces keep room for the menu button's icon after "menu".
const char* const kNote = "Quick draw setting can be changed\nanytime from the top right menu     ";

} // namespace

Ref<QuickDrawPopup> QuickDrawPopup::createPopup(BaseScene* scene) {
    Ref<QuickDrawPopup> popup(new QuickDrawPopup());
    if (!popup->initPopup(scene)) return nullptr;
    return popup;
}

bool QuickDrawPopup::initPopup(BaseScene* host) {
    // When the base set-up fails nothing is built, and createPopup returns null, so callers have
    // to check the result.
    if (!CPopup::init(host, 650, 700)) return false;
    const uint32_t text = themeTextColor(colorTheme);
    const Color3B message = colorTheme == ColorTheme::Dark ? Color3B(207, 220, 235) : Color3B(48, 35, 20);

    Ref<CLabel> title = CLabel::create("QUICK DRAW", 54, fonts::kExtraBold);
    title->setColor(text);
    title->setNormalizedPosition(Vec2(0.5f, 0.87f));
    addChild(title);

    Ref<CLabel> body = CLabel::create("Quick draw enables opponent\nto respond quickly.", 40, fonts::kRegular);
    body->setLineSpacing(-5);
    body->setColor(message);
    body->setPosition(325, 469);
    addChild(body);

    // An invisible touch area (its own image at opacity 0, not passed on to the switch).
    Ref<CButton> toggle = CButton::create("square.png", 0xFFFFFF);
    // Without the button's image the popup still opens, with its texts but no switch.
    if (toggle) {
        toggle->setScale9Enabled(true);
        toggle->setContentSize(Size(350, 100));
        toggle->setNormalizedPosition(Vec2(0.5f, 0.5f));
        toggle->setOpacity(0);
        bindButton(toggle, "quick_draw");
        addChild(toggle);
        Ref<CLabel> caption = CLabel::create("Quick Draw", 40, fonts::kRegular);
        caption->setColor(text);
        caption->setAnchorPoint(Vec2(0, 0.5f));
        caption->setHorizontalAlignment(TextHAlignment::Left);
        // Left anchor on the left edge: the caption starts where the touch area starts. As a child
        // of the toggle it moves along with it.
        caption->setNormalizedPosition(Vec2(0, 0.5f));
        toggle->addChild(caption);
        // Drawn from the stored setting, so a popup opened again shows what the last tap left.
        SwitchLook::build(toggle, GameManager::getInstance()->isQuickDrawEnabled());
    }

    Ref<CLabel> note = CLabel::create(kNote, 36, fonts::kRegular);
    note->setLineSpacing(-5);
    note->setColor(message);
    note->setPosition(325, 238);
    addChild(note);
    Ref<Sprite> menu = Sprite::createWithSpriteFrameName("menu.png");
    menu->setColor(Color3B::fromPacked(text));
    menu->setScale(0.45f);
    // A slightly negative x anchor puts the icon's left edge 0.04 of its width to the right of the
    // given position, a small gap after the text.
    menu->setAnchorPoint(Vec2(-0.04f, 0.5f));
    // From the first of the kept spaces, so the icon does not cover the end of "menu".
    menu->setPosition(note->getLetterPosition(note->getStringLength() - 5));
    // A child of the note, because getLetterPosition is asked of the note and the icon has to
    // share its coordinates. The 5 subtracted above equals the number of trailing spaces in kNote;
    // changing one means changing the other.
    note->addChild(menu);

    addCloseButton2();
    return true;
}

void QuickDrawPopup::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    clickedButtonName = sender->getName();
    if (clickedButtonName == "close" || clickedButtonName == "close2") {
        hide();
    } else if (clickedButtonName == "quick_draw") {
        GameManager* manager = GameManager::getInstance();
        // The new state comes from the setting and not from how the switch looks, so the stored
        // value, the picture and the tracked event all follow the same flag.
        const bool on = !manager->isQuickDrawEnabled();
        manager->setQuickDrawEnabled(on);
        // The sender is the toggle itself, the same node that SwitchLook::build was given.
        SwitchLook::apply(sender, on);
        PCTrackEvent(on ? "quick_draw_on" : "quick_draw_off", "");
        SoundManager::getInstance()->playSound("click.mp3");
    }
}

void QuickDrawPopup::onNewCustomEvent(const std::string&) {}

void QuickDrawPopup::onHide() {}
