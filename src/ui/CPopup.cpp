/*
 * Runs a modal popup as three parallel animations: the panel moves, the overlay fades and the
 * screen's content scales. init() must succeed first, since it stores the host and parks the panel
 * out of sight; show() then starts the three, and hide() reverses them and ends in a callback that
 * removes the popup. isShown changes when an animation is started, not when it ends, and the touch
 * shield covers the time between. Each animation has a tag, so a new one stops its predecessor on
 * the same node.
 */
#include "ui/CPopup.h"

#include "ui/Fonts.h"
#include "ui/WideButton.h"

#include "app/services/SoundManager.h"
#include "platform/actions/Actions.h"
#include "platform/scene/Director.h"
#include "platform/scene/EventDispatcher.h"
#include "platform/scene/Layer.h"
#include "platform/ui/ImageView.h"
#include "ui/CButton.h"
#include "ui/WideButton.h"

using namespace platform;

namespace {

constexpr const char* kPanelFrame = "round_rect_1.png";
constexpr const char* kSound = "popup.mp3";
constexpr uint8_t kOverlayOpacity = 220;
// A factor on the content's rest scale, not a scale of its own: a rest scale of 0.9 shrinks to
// 0.855.
constexpr float kShownScreenScale = 0.95f;
// Tags of the moves that replace one another: a hide during the drop-in stops the drop-in
// (two moves on one node would add up), and the screen's shrink and its undoing likewise.
constexpr int kPopupMoveTag = 0x50A1;
constexpr int kScreenScaleTag = 0x50A2;
// The overlay outlives its popups, so a new popup uses this tag to stop a fade the previous one
// left running.
constexpr int kOverlayFadeTag = 0x50A3;
// Above anything a popup puts into itself.
constexpr int kShieldZOrder = 100000;

// Popups shrink a little on squat screens.
float popupScaleFor(int screenHeightType) { return screenHeightType == 1 ? 0.86f : screenHeightType == 2 ? 0.96f : 1.0f; }

} // namespace

uint32_t CPopup::themeTextColor(ColorTheme theme) { return GameManager::getThemeForegroundColor(theme).packed(); }

uint32_t CPopup::themePanelColor(ColorTheme theme) { return GameManager::getThemeBackgroundColor(theme).packed(); }

CPopup::CPopup() {
    GameManager* manager = GameManager::getInstance();
    visibleSize = Director::getInstance()->getVisibleSize();
    screenHeightType = manager->getScreenHeightType();
    popupScale = popupScaleFor(screenHeightType);
    // The theme is read once, here; fitToScreen() refreshes the other cached values but not this
    // one.
    colorTheme = manager->getColorTheme();
}

bool CPopup::init(PopupHost* host, float width, float height) {
    // Checked before the overlay is touched, so a failure here leaves the popup already showing in
    // place.
    if (!host || !Sprite::initWithSpriteFrameName(kPanelFrame) || !getSpriteFrame()) return false;
    setCenterRectNormalized(Rect(0.4f, 0.4f, 0.2f, 0.2f));
    setContentSize(Size(width, height));
    // Puts the panel's lower edge exactly on the top of the screen: with a visible height of 1280,
    // a panel height of 600 and a scale of 0.86, the centre is at 1280 + 258 = 1538.
    setPosition(visibleSize.width / 2, visibleSize.height + popupScale * height / 2);
    setScale(popupScale);
    setColor(Color3B::fromPacked(themePanelColor(colorTheme)));

    ImageView* overlay = host->getOverlayLayer();
    if (!overlay) return false;
    scene = host;
    overlay->removeAllChildren(true);
    // The popup that was there may have been showing: its blocking overlay must not outlive it
    // (show() turns it on again).
    overlay->setTouchEnabled(false);
    // A fade still running would go on changing the opacity after it is set to 0 below.
    overlay->stopActionByTag(kOverlayFadeTag);
    overlay->setOpacity(0);
    overlay->addChild(this);

    Ref<CButton> close = CButton::create("close.png", themeTextColor(colorTheme));
    // A missing close image does not fail the popup; it just has no such button.
    if (close) {
        close->setPosition(width - 60, height - 60);
        close->setOverStateScale(1.05f);
        bindButton(close, "close");
        addChild(close);
    }

    Ref<Widget> shield = Widget::create();
    shield->setName("popup-touch-shield");
    shield->setAnchorPoint(Vec2(0, 0));
    shield->setContentSize(Size(width, height));
    addChild(shield, kShieldZOrder);
    // A plain pointer: the child list keeps the shield alive, so a derived popup must not remove
    // all its children.
    touchShield = shield;
    return true;
}

void CPopup::addCloseButton2() {
    Ref<CButton> close = createWideButton(kBlueButton, 400, 100);
    if (!close) return;
    close->setNormalizedPosition(Vec2(0.5f, 0.15f));
    close->addText("CLOSE", 0xFFFFFF, 32, fonts::kExtraBold, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f),
                   TextHAlignment::Center);
    bindButton(close, "close2");
    addChild(close);
}

void CPopup::bindButton(Node* button, const std::string& name) {
    auto* cbutton = dynamic_cast<CButton*>(button);
    if (!cbutton) return;
    // The handler captures the popup without holding a reference, so bind only buttons that do not
    // outlive it. Nodes that are not a CButton are ignored above.
    cbutton->addClickListener([this](Node* sender) { onClick(sender); }, name);
}

// The base ignores clicks, so even the close button hides nothing until a derived popup's onClick
// calls hide().
void CPopup::onClick(Node*) {}

void CPopup::onNewCustomEvent(const std::string&) {}

void CPopup::onHide() {}

bool CPopup::onTypedKey(platform::KeyCode) { return false; }

// The shield's touch state is the only record of animating; there is no separate flag to keep in
// step.
bool CPopup::isAnimating() const { return touchShield && touchShield->isTouchEnabled(); }

void CPopup::blockTouches(bool block) {
    if (touchShield) touchShield->setTouchEnabled(block);
}

void CPopup::show() { showWith(kSound, kOverlayOpacity); }

void CPopup::showWith(const std::string& sound, uint8_t overlayOpacity) {
    // During a hide isShown is already false, so show() passes this check. animateIn() then stops
    // the departing move together with its final callback, and the popup comes back without
    // onHide() or removal.
    if (isShown) return;
    SoundManager::getInstance()->playSound(sound);
    isShown = true;
    animateIn(overlayOpacity);
}

void CPopup::animateIn(uint8_t overlayOpacity) {
    blockTouches(true);
    stopActionByTag(kPopupMoveTag);
    Ref<Sequence> drop = Sequence::create({
        EaseBackOut::create(MoveTo::create(0.6f, Vec2(visibleSize.width / 2, visibleSize.height / 2))),
        CallFunc::create([this] {
            // hide() raises the shield for its own flight, so the drop-in may lower it only while
            // the popup still counts as shown.
            if (isShown) blockTouches(false);
        }),
    });
    drop->setTag(kPopupMoveTag);
    runAction(drop);

    ImageView* overlay = scene->getOverlayLayer();
    overlay->setTouchEnabled(true);
    overlay->stopActionByTag(kOverlayFadeTag);
    Ref<FadeTo> darken = FadeTo::create(0.6f, overlayOpacity);
    darken->setTag(kOverlayFadeTag);
    overlay->runAction(darken);

    Node* screen = scene->getLayer();
    screen->stopActionByTag(kScreenScaleTag);
    // The target is computed from the rest scale, not the current one, so repeated shows do not
    // shrink the screen further.
    Ref<ScaleTo> shrink = ScaleTo::create(0.3f, scene->getLayerRestScale() * kShownScreenScale);
    shrink->setTag(kScreenScaleTag);
    screen->runAction(shrink);
}

void CPopup::hide() {
    if (!isShown) return;
    SoundManager::getInstance()->playSound(kSound);
    blockTouches(true);

    stopActionByTag(kPopupMoveTag);
    const float height = getContentSize().height;
    // onHide() runs about 0.6 s after hide(): 0.4 s of flight and 0.2 s of pause. By then the
    // overlay's fade (0.1 + 0.3 s) and the screen's growth (0.2 s) have had time to finish.
    Ref<Sequence> leave = Sequence::create({
        EaseBackIn::create(MoveTo::create(0.4f, Vec2(visibleSize.width / 2, visibleSize.height + height * popupScale / 2))),
        DelayTime::create(0.2f),
        CallFunc::create([this] {
            Ref<CPopup> keep(this);  // onHide may replace the screen or put a new popup here
            // Must come before onHide(): a popup shown from there turns the overlay's touch on,
            // and switching it off afterwards would unblock the screen beneath it.
            if (ImageView* overlay = scene->findOverlayLayer()) overlay->setTouchEnabled(false);
            onHide();
            removeFromParent(true);
        }),
    });
    leave->setTag(kPopupMoveTag);
    runAction(leave);

    ImageView* overlay = scene->getOverlayLayer();
    // Taps beside the panel reach the screen again at once, while the shield still blocks those on
    // the panel.
    overlay->setTouchEnabled(false);
    overlay->stopActionByTag(kOverlayFadeTag);
    Ref<Sequence> brighten = Sequence::create({DelayTime::create(0.1f), FadeTo::create(0.3f, 0)});
    brighten->setTag(kOverlayFadeTag);
    overlay->runAction(brighten);

    Node* screen = scene->getLayer();
    screen->stopActionByTag(kScreenScaleTag);
    Ref<ScaleTo> grow = ScaleTo::create(0.2f, scene->getLayerRestScale());
    grow->setTag(kScreenScaleTag);
    screen->runAction(grow);

    // Cleared now rather than at the end of the flight, so a second hide() does nothing and
    // fitToScreen() can recognise a popup that is leaving.
    isShown = false;
}

void CPopup::fitToScreen(Size visible) {
    visibleSize = visible;
    screenHeightType = GameManager::getInstance()->getScreenHeightType();
    popupScale = popupScaleFor(screenHeightType);
    // A popup not shown is either waiting for show() or leaving; only the leaving one has a move
    // running.
    const bool hiding = !isShown && getActionByTag(kPopupMoveTag);
    if (hiding) return;  // on its way out; it removes itself
    setScale(popupScale);
    if (!isShown) {
        setPosition(visibleSize.width / 2, visibleSize.height + popupScale * getContentSize().height / 2);
        return;
    }
    // A drop-in cut short lands at once.
    stopActionByTag(kPopupMoveTag);
    setPosition(visibleSize.width / 2, visibleSize.height / 2);
    // Stopping the drop-in also drops the callback that lowers the shield, so it is lowered here;
    // otherwise the popup would stay deaf to taps.
    blockTouches(false);
}

void CPopup::onEnter() {
    Sprite::onEnter();
    Ref<EventListenerCustom> custom = EventListenerCustom::create(
        "custom_event", [this](EventCustom& event) { onNewCustomEvent(event.getPayload()); });
    // Registered on every enter and removed in onExit(), so a popup that enters again does not
    // hear each notification twice.
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(custom, this);
}

void CPopup::onExit() {
    Director::getInstance()->getEventDispatcher()->removeEventListenersForTarget(this, false);
    Sprite::onExit();
}
