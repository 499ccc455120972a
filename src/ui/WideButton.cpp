/*
 * Makes a nine-sliced rounded button from one colour set and a size, and returns null before any
 * styling when the button itself cannot be made.
 */
#include "ui/WideButton.h"

platform::Ref<CButton> createWideButton(const WideButtonColors& colors, float width, float height) {
    platform::Ref<CButton> button = CButton::create("round_rect_2.png", colors.tint);
    if (!button) return nullptr;
    button->setScale9Enabled(true);
    button->setContentSize(platform::Size(width, height));
    button->setOverStateColor(colors.pressed);
    button->setOverStateSpriteFrame("round_rect_3.png");
    button->setCascadeOpacityEnabled(true);
    button->addShadow(colors.shadow);
    return button;
}
