#pragma once
// What a screen needs from the popup sitting on its overlay: the back key closes the topmost
// popup instead of reaching the screen. CPopup implements it; BaseScene only looks for it on the
// overlay's last child, so a screen never needs to know which popup is showing.
class OverlayPopup {
public:
    virtual ~OverlayPopup() = default;
    // Starts closing the popup. A popup that is already closing ignores a second call.
    virtual void hide() = 0;
};
