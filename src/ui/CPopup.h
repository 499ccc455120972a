#pragma once
// The base of every modal popup: a theme-coloured panel with a close button that drops in from
// above onto the screen's darkened overlay while the screen shrinks a little, and flies back up
// when closed. It owns everything a popup does with input: the overlay swallows touches while the
// popup is shown, the popup swallows touches on itself while it animates in or out, the back key
// hides it (the screen asks the overlay's last child), and a popup that is gone leaves the screen
// fully usable. Only one popup sits on a screen: creating one removes the one before.
//
// Convention for the popups: onClick records the pressed button's name in clickedButtonName;
// whatever leaves the popup (a match, another screen) runs in onHide(), after the hide animation.
// Owned by the screen's overlay; removal releases it.
#include <cstdint>
#include <string>

#include "app/services/GameManager.h"
#include "platform/base/Geometry.h"
#include "platform/render/Sprite.h"
#include "platform/scene/Event.h"
#include "ui/PopupHost.h"

namespace platform {
class Widget;
}

class CPopup : public platform::Sprite {
public:
    CPopup();

    // Builds the width x height panel for the screen and puts it on the screen's overlay, above
    // the top edge, after removing any popup already there (at once, without its onHide). False
    // when the panel's image cannot be made.
    virtual bool init(PopupHost* scene, float width, float height);
    using platform::Sprite::init;

    // Bound to every button of the popup, the close button ("close") included.
    virtual void onClick(platform::Node* sender);
    // Every notification while the popup is on a showing screen, before the screen hears it.
    virtual void onNewCustomEvent(const std::string& name);
    // The hide animation is over; the popup is removed right after.
    virtual void onHide();
    // A key released while this popup is on top; true when the popup took it (digits typed into
    // it, say), else the screen treats it as usual. The base takes none.
    virtual bool onTypedKey(platform::KeyCode key);
    // Drop in (0.6 s) onto a darkened, touch-blocking overlay; nothing when already shown.
    virtual void show();
    // Fly out (0.4 s, then 0.2 s) and remove itself; nothing when not shown (also while hiding).
    virtual void hide();

    // The screen took a new visible size: a shown popup sits in its middle again at the scale
    // of the new height class, one not yet shown waits above the new top edge.
    void fitToScreen(platform::Size visible);

    // True from show() until the drop-in has settled, and from hide() on: taps on the popup go nowhere.
    bool isAnimating() const;
    float getPopupScale() const { return popupScale; }
    ColorTheme getColorTheme() const { return colorTheme; }

    void onEnter() override;
    void onExit() override;

    // Theme colours every popup uses: text and icons, and the panel.
    static uint32_t themeTextColor(ColorTheme theme);
    static uint32_t themePanelColor(ColorTheme theme);

    // Binds a button of the popup to onClick under the name.
    void bindButton(platform::Node* button, const std::string& name);
    // The wide blue CLOSE button ("close2", 400 x 100) low on the panel, at normalised (0.5, 0.15).
    void addCloseButton2();

protected:
    // The drop-in of show(), after the caller has played its sound and set isShown: the overlay
    // fades to the given opacity.
    void animateIn(uint8_t overlayOpacity);
    // show() with another sound and overlay opacity; nothing when already shown.
    void showWith(const std::string& sound, uint8_t overlayOpacity);

    PopupHost* scene = nullptr;
    platform::Size visibleSize;
    int screenHeightType = 3;
    float popupScale = 1;
    bool isShown = false;
    std::string clickedButtonName;
    ColorTheme colorTheme;

private:
    void blockTouches(bool block);

    // The topmost child, as large as the panel: touch-enabled only while the popup animates.
    platform::Widget* touchShield = nullptr;
};
