#pragma once
// The game's large rounded button (menus, set-up and result popups): "round_rect_2.png" in a
// colour, nine-sliced to its size, a darker tint and "round_rect_3.png" while pressed, opacity
// cascading to its text and icons, and a shadow plate in a deeper shade behind it.
#include <cstdint>

#include "platform/base/Ref.h"
#include "ui/CButton.h"

struct WideButtonColors {
    uint32_t tint;
    uint32_t pressed;
    uint32_t shadow;
};

// The three colour sets the game uses.
constexpr WideButtonColors kRedButton{0xDE645E, 0x995C59, 0xD7453D};
constexpr WideButtonColors kBlueButton{0x2E85CC, 0x1D5072, 0x23669C};
constexpr WideButtonColors kSlateButton{0x5B748B, 0x2D4E66, 0x3C5572};

// Null when the button cannot be made. Text, icons and the click are the caller's.
platform::Ref<CButton> createWideButton(const WideButtonColors& colors, float width, float height);
