#pragma once
// The common base of every full screen except the splash: a theme-coloured background, the main
// layer with the screen's content, the top bar band inside it, and a lazily made overlay above
// everything that carries popups. It also receives the game's notifications while showing and
// turns the back and screenshot keys into calls. Owned by the Director's screen stack.
#include <string>

#include "app/services/GameManager.h"
#include "platform/base/Geometry.h"
#include "platform/scene/Event.h"
#include "platform/scene/Layer.h"
#include "platform/scene/Scene.h"
#include "ui/PopupHost.h"

namespace platform {
class ImageView;
class ScrollView;
}

class BaseScene : public platform::Scene, public PopupHost {
public:
    // Top-bar height, bottom margin and the fraction of the bar's height at which its items are
    // centred, for a screen height class (1..5) and the visible height.
    struct TopBarMetrics {
        float topBarHeight;
        float bottomMargin;
        float centerFraction;
    };
    static TopBarMetrics topBarMetricsFor(int screenHeightType, float visibleHeight);

    BaseScene();
    // Builds the layers; a derived screen runs this before its own content.
    bool init() override;

    platform::Layer* getLayer() const override { return mainLayer; }
    // Created on first use: a black nine-slice image over the whole screen, z-order 5, that
    // dims the side bars of a wide window too.
    platform::ImageView* getOverlayLayer() override;
    // Null until getOverlayLayer() first made it; lets callers look without creating it.
    platform::ImageView* findOverlayLayer() const override { return overlayLayer; }

    // The main layer's scale when no popup is showing (a popup shrinks it and gives it back).
    void setLayerRestScale(float scale);
    float getLayerRestScale() const override { return layerRestScale; }

    platform::Layer* getTopBar() const { return topBar; }
    platform::Size getVisibleSize() const { return visibleSize; }
    int getScreenHeightType() const { return screenHeightType; }
    float getTopBarHeight() const { return topBarHeight; }
    float getBottomMargin() const { return bottomMargin; }
    // Screen y on which the top bar's items are centred.
    float getTopBarCenterY() const { return topBarCenterY; }
    // The same height in the top bar's own coordinates, for items added to it.
    float getTopBarItemY() const;
    ColorTheme getColorTheme() const { return colorTheme; }

    // The back ("back.png", name "back", x 80) and settings ("menu.png", name "settings", x W - 80)
    // buttons in the top bar, tinted with the theme's text colour and bound to onClick.
    void addTopBarButtons();
    // The screen's title in the top bar at 0.53 of the width, with its icon left of the text.
    void addTopBarTitle(const std::string& text, const std::string& iconFrame);
    // Moves the top bar (anchored at its middle-top) into parent with its top at y, so that it
    // scrolls with a page; its slide-in then starts from there.
    void moveTopBarInto(platform::Node* parent, float y);
    // A vertical page the size of the screen on the main layer (no scroll bar, bouncing) whose
    // content is contentHeight tall (at least the screen's height), with the top bar moved to the
    // top of the content so it scrolls away with the page. Null if the view cannot be made.
    platform::ScrollView* addScrollingPage(float contentHeight);
    // A vertical page filling the screen below the top bar, which stays in place above it;
    // contentHeight as for addScrollingPage.
    platform::ScrollView* addPageBelowTopBar(float contentHeight);
    // After a resize: the page made by either function takes the new screen's height and holds
    // contentHeight, its content still hanging from the top and scrolled as far from the top as
    // before (as far as it still goes). A top bar inside the page moves to its new top.
    void refitScrollingPage(platform::ScrollView* page, float contentHeight);

    // Bound to every button of the screen; the base handles "settings". Screens call it for the
    // names they do not handle themselves.
    virtual void onClick(platform::Node* sender);
    // Every notification while the screen is showing; the base ignores them.
    virtual void onNewCustomEvent(const std::string& name);
    // The back key when no popup is showing: the screen's way back, while interaction is enabled.
    virtual void onBackButtonPressed();
    // The screen's way back, for its back button and the back key; the base does nothing.
    virtual void onActionBack();

    // Becoming visible (also when uncovered by a pop): the top bar slides in, the notification
    // and key listeners are registered and a pending rate-app request is served. Leaving the
    // running scene removes every listener whose target is the screen itself, so a derived
    // screen binds its own listeners to child nodes, or registers them again in onEnter.
    void onEnter() override;
    void onExit() override;

    // A resized window: the background, the main layer, the top bar and the overlay take the new
    // visible size and height class, the screen places its content again (relayout) and an open
    // popup is centred again. The match, scroll offsets and the popup's own state stay.
    void onVisibleSizeChanged() override;

protected:
    // The screen's own part of a resize: place its content for the new visibleSize and
    // screenHeightType. The base has nothing more to place.
    virtual void relayout() {}

    platform::Layer* background = nullptr;
    platform::Layer* mainLayer = nullptr;
    platform::ImageView* overlayLayer = nullptr;
    platform::Layer* topBar = nullptr;
    platform::Size visibleSize{800, 1280};
    int screenHeightType = 3;
    float topBarHeight = 124;
    float bottomMargin = 150;
    float topBarCenterY = 0;
    ColorTheme colorTheme;
    float layerRestScale = 1;
    platform::Vec2 topBarRest;  // where the top bar rests in its parent

private:
    void placeTopBar();
    void slideInTopBar();
    void registerListeners();
    void handleKeyReleased(platform::KeyCode key);
    void showPendingRateApp();
};
