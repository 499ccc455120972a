/*
 * Builds the layers a screen stands on and keeps them in step with the window. The background and
 * main layer hang from the scene, the top bar sits inside the main layer, and the overlay joins
 * them on first demand. placeTopBar() turns the height class into the bar measurements that the
 * button, title and page helpers read, so init() has to finish before those are used. Whatever
 * places the bar also records topBarRest, because slideInTopBar() starts from it on every entry.
 * Keys arrive through listeners that live from onEnter() to onExit(), and an open popup gets them
 * before the screen's own way back.
 */
#include "app/screen/BaseScene.h"

#include <algorithm>

#include "app/services/Navigation.h"
#include "platform/actions/Actions.h"
#include "platform/scene/Director.h"
#include "platform/scene/EventDispatcher.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/render/Sprite.h"
#include "ui/CButton.h"
#include "ui/CLabel.h"
#include "ui/CPopup.h"
#include "ui/Fonts.h"
#include "ui/Toast.h"

using namespace platform;

namespace {

// Has to equal the event name GameManager::triggerNotification() dispatches; if they differ, no
// notification reaches onNewCustomEvent().
constexpr const char* kCustomEventName = "custom_event";
constexpr int kTopBarSlideInTag = 0x7B5A;  // the top bar's slide-in, so a new one replaces it
constexpr float kTopBarRise = 100;
constexpr int kOverlayZOrder = 5;

} // namespace

// For class 4 and a visible height of 1600 this gives a bar of 176, a bottom margin of 192 and
// items centred about 58 above the bar's lower edge.
BaseScene::TopBarMetrics BaseScene::topBarMetricsFor(int screenHeightType, float visibleHeight) {
    switch (screenHeightType) {
    case 1:
        return {116, 120, 0.5f};
    case 2:
        return {116, 116, 0.5f};
    case 3:
        return {124, 150, 0.5f};
    default:
        // Tall screens: a band proportional to the height, items in its lower third.
        if (screenHeightType >= 4) return {0.11f * visibleHeight, 0.12f * visibleHeight, 0.33f};
        // Reached for a class below 1, which gets the same values as class 3.
        return {124, 150, 0.5f};
    }
}

// The theme is copied once, so a later theme change does not recolour a screen that already
// exists. The height class is read again on each resize.
BaseScene::BaseScene() {
    GameManager* manager = GameManager::getInstance();
    screenHeightType = manager->getScreenHeightType();
    colorTheme = manager->getColorTheme();
}

bool BaseScene::init() {
    if (!Scene::init()) return false;
    // The services' news (a screenshot saved) shows on whichever screen runs.
    GameManager::getInstance()->setNoticeShower([](const std::string& text) { toast::show(text); });

    const Color3B backgroundColor = GameManager::getThemeBackgroundColor(colorTheme);
    Ref<ColorLayer> fill = ColorLayer::create(Color4B(backgroundColor, 255));
    if (!fill) return false;
    background = fill;
    addChild(fill);
    setSideBarColor(backgroundColor);

    Ref<Layer> layer = Layer::create();
    if (!layer) return false;
    mainLayer = layer;
    // Replaces the 800 by 1280 default, and must come before placeTopBar(), which measures from
    // it.
    visibleSize = mainLayer->getContentSize();
    // Anchored at its centre so that the shrink a popup gives it stays centred on the screen.
    mainLayer->setAnchorPoint(Vec2(0.5f, 0.5f));
    mainLayer->setPosition(visibleSize.width / 2, visibleSize.height / 2);
    addChild(mainLayer);

    Ref<Layer> bar = Layer::create();
    if (!bar) return false;
    topBar = bar;
    // With the anchor in the middle of the top edge, a change of bar height grows or shrinks it
    // downwards and the resting position needs no correction.
    topBar->setAnchorPoint(Vec2(0.5f, 1));
    // Lets the slide-in's fade reach the buttons and title, which are children of the bar.
    topBar->setCascadeOpacityEnabled(true);
    mainLayer->addChild(topBar);
    placeTopBar();
    return true;
}

void BaseScene::placeTopBar() {
    const TopBarMetrics metrics = topBarMetricsFor(screenHeightType, visibleSize.height);
    topBarHeight = metrics.topBarHeight;
    bottomMargin = metrics.bottomMargin;
    topBar->setContentSize(Size(visibleSize.width, topBarHeight));
    // A bar moved into a scrolling page is the page's to place.
    if (topBar->getParent() == mainLayer) {
        // A slide still running would carry the bar on from its new rest. Stopping it midway
        // leaves the bar half faded, hence the full opacity on the next line.
        topBar->stopActionByTag(kTopBarSlideInTag);
        topBar->setOpacity(255);
        topBarRest = Vec2(visibleSize.width / 2, visibleSize.height);
        topBar->setPosition(topBarRest);
    }
    // With class 3 on a 1280 high screen: 1280 - 124 + 124 * 0.5 = 1218.
    topBarCenterY = visibleSize.height - topBarHeight + topBarHeight * metrics.centerFraction;
}

// The old item line is read before placeTopBar() overwrites the values it comes from. Going from
// class 2 to class 3 moves that line from 58 to 62, so an item at 58 lands on 62. Popups are
// fitted last, once the overlay and the screen's content have their new places.
void BaseScene::onVisibleSizeChanged() {
    // Items of the top bar keep their place relative to the bar's centre line.
    const float oldItemY = getTopBarItemY();
    visibleSize = getContentSize();
    screenHeightType = GameManager::getInstance()->getScreenHeightType();
    background->setContentSize(visibleSize);
    mainLayer->setContentSize(visibleSize);
    mainLayer->setPosition(visibleSize.width / 2, visibleSize.height / 2);
    placeTopBar();
    for (const Ref<Node>& item : topBar->getChildren())
        item->setPositionY(item->getPositionY() - oldItemY + getTopBarItemY());
    if (overlayLayer) overlayLayer->setContentSize(visibleSize);
    relayout();
    if (overlayLayer) {
        for (const Ref<Node>& child : overlayLayer->getChildren())
            if (auto* popup = dynamic_cast<CPopup*>(child.get())) popup->fitToScreen(visibleSize);
    }
}

// Taking away the bar's lower edge leaves bar height times centre fraction, for example 1218 -
// (1280 - 124) = 62.
float BaseScene::getTopBarItemY() const {
    // The bar rests with its top on the screen's top edge (the slide-in moves it only for a moment).
    return topBarCenterY - (visibleSize.height - topBarHeight);
}

void BaseScene::addTopBarButtons() {
    const uint32_t color = GameManager::getThemeForegroundColor(colorTheme).packed();
    const float y = getTopBarItemY();
    struct Item {
        const char* frame;
        const char* name;
        float x;
    };
    // The base onClick() acts on "settings" only, so "back" is for the derived screen to handle. A
    // button that cannot be made is skipped and the other is still added.
    for (const Item& item : {Item{"back.png", "back", 80}, Item{"menu.png", "settings", visibleSize.width - 80}}) {
        Ref<CButton> button = CButton::create(item.frame, color);
        if (!button) continue;
        button->setPosition(item.x, y);
        button->setOverStateScale(1.05f);
        button->addClickListener([this](Node* sender) { onClick(sender); }, item.name);
        topBar->addChild(button);
    }
}

void BaseScene::addTopBarTitle(const std::string& text, const std::string& iconFrame) {
    const Color3B textColor = GameManager::getThemeForegroundColor(colorTheme);
    Ref<CLabel> title = CLabel::create(text, 54, fonts::kExtraBold);
    title->setName("title");
    title->setColor(textColor);
    title->setPosition(0.53f * visibleSize.width, getTopBarItemY());
    topBar->addChild(title);
    if (Ref<Sprite> icon = Sprite::createWithSpriteFrameName(iconFrame)) {
        icon->setColor(textColor);
        // Relative to the title's size, so the icon keeps clear of longer texts: for a title 200
        // wide it is placed 30 left of the text's edge.
        icon->setNormalizedPosition(Vec2(-0.15f, 0.5f));
        title->addChild(icon);
    }
}

void BaseScene::moveTopBarInto(Node* parent, float y) {
    Ref<Layer> bar(topBar);  // keeps it alive between the two parents
    topBar->removeFromParent(false);
    // Without the new rest, the next slide-in would put the bar back at its old height, in the
    // coordinates of the wrong parent.
    topBarRest = Vec2(visibleSize.width / 2, y);
    topBar->setPosition(topBarRest);
    parent->addChild(topBar);
}

ScrollView* BaseScene::addScrollingPage(float contentHeight) {
    Ref<ScrollView> page = ScrollView::create();
    if (!page) return nullptr;
    page->setContentSize(visibleSize);
    page->setScrollBarEnabled(false);
    page->setBounceEnabled(true);
    page->setPosition(Vec2(0, 0));
    page->setInnerContainerSize(Size(visibleSize.width, contentHeight));
    mainLayer->addChild(page);
    // The height is read back because the content is at least as tall as the screen: asking for
    // 900 on a 1280 high screen puts the bar's top at 1280.
    moveTopBarInto(page->getInnerContainer(), page->getInnerContainerSize().height);
    return page;
}

ScrollView* BaseScene::addPageBelowTopBar(float contentHeight) {
    Ref<ScrollView> page = ScrollView::create();
    if (!page) return nullptr;
    page->setContentSize(Size(visibleSize.width, visibleSize.height - topBarHeight));
    page->setScrollBarEnabled(false);
    page->setBounceEnabled(true);
    page->setPosition(Vec2(0, 0));
    page->setInnerContainerSize(Size(visibleSize.width, contentHeight));
    mainLayer->addChild(page);
    topBar->setLocalZOrder(1);  // the bar stays over the page's bounce
    return page;
}

void BaseScene::refitScrollingPage(ScrollView* page, float contentHeight) {
    const float oldInner = page->getInnerContainerSize().height;
    // At the top of the page the container's y is page height minus content height, and it rises
    // towards 0 when scrolling down. With a page of 1280 and content of 2000 the top is -720, so a
    // y of -500 means 220 scrolled.
    const float fromTop = page->getInnerContainerPosition().y - (page->getContentSize().height - oldInner);
    // Tells the two kinds of page apart: addScrollingPage() moved the bar inside,
    // addPageBelowTopBar() left it on the main layer.
    const bool barInside = topBar->getParent() == page->getInnerContainer();
    page->setContentSize(Size(visibleSize.width, barInside ? visibleSize.height : visibleSize.height - topBarHeight));
    page->setInnerContainerSize(Size(visibleSize.width, contentHeight));
    const float inner = page->getInnerContainerSize().height;
    // Since y counts from the bottom, children move by the growth to keep their distance from the
    // top: content going from 2000 to 2300 takes a child from 1900 to 2200. The bar is left out
    // because it gets its exact place below.
    for (const Ref<Node>& child : page->getInnerContainer()->getChildren())
        if (child.get() != topBar) child->setPositionY(child->getPositionY() + inner - oldInner);
    if (barInside) {
        topBarRest = Vec2(visibleSize.width / 2, inner);
        topBar->stopAllActions();
        topBar->setOpacity(255);
        topBar->setPosition(topBarRest);
    }
    const float top = page->getContentSize().height - inner;
    // The inner limit drops a bounce past the top, the outer one stops at the end of the content.
    // With a top of -400 and 220 scrolled the result is -180; with a top of -100 it is held at 0.
    page->setInnerContainerPosition(Vec2(0, std::min(0.0f, top + std::max(0.0f, fromTop))));
}

void BaseScene::setLayerRestScale(float scale) {
    layerRestScale = scale;
    if (mainLayer) mainLayer->setScale(scale);
}

// Added to the scene and not to the main layer, so a popup's shrinking of the main layer leaves it
// at full size. The member is set only on success, so a failed attempt is tried again at the next
// call.
ImageView* BaseScene::getOverlayLayer() {
    if (overlayLayer) return overlayLayer;
    Ref<ImageView> overlay = ImageView::create("square.png", Widget::TextureResType::Plist);
    if (!overlay) return nullptr;
    overlay->setScale9Enabled(true);
    overlay->setAnchorPoint(Vec2(0, 0));
    overlay->setContentSize(visibleSize);
    overlay->setColor(Color3B::black());
    addChild(overlay, kOverlayZOrder);
    setSideBarVeil(overlay);
    overlayLayer = overlay;
    return overlayLayer;
}

void BaseScene::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    if (sender->getName() == "settings") {
        Navigation::openSettings(this);
    }
}

void BaseScene::onNewCustomEvent(const std::string&) {}

// The interaction check covers the key only; onActionBack() itself does not look at it.
void BaseScene::onBackButtonPressed() {
    if (GameManager::getInstance()->getUserIntractionEnabled()) onActionBack();
}

void BaseScene::onActionBack() {}

// Runs again each time the screen is uncovered, so the listeners are registered anew to match
// their removal in onExit(). Without that removal they would pile up and one key would act several
// times.
void BaseScene::onEnter() {
    Scene::onEnter();
    slideInTopBar();
    registerListeners();
    showPendingRateApp();
}

void BaseScene::onExit() {
    Director::getInstance()->getEventDispatcher()->removeEventListenersForTarget(this, false);
    Scene::onExit();
}

void BaseScene::slideInTopBar() {
    if (!topBar) return;
    // Start from the resting place every time: a slide-in cut short by a pushed screen must not
    // leave the bar 100 units higher on each return.
    topBar->stopActionByTag(kTopBarSlideInTag);
    topBar->setPosition(topBarRest.x, topBarRest.y + kTopBarRise);
    topBar->setOpacity(0);
    // The bar waits 0.1 s, then drops by exactly the rise added above while fading in, and so ends
    // on topBarRest after 0.3 s.
    Ref<Sequence> slide = Sequence::create({
        DelayTime::create(0.1f),
        Spawn::create({MoveBy::create(0.2f, Vec2(0, -kTopBarRise)), FadeTo::create(0.2f, 255)}),
    });
    slide->setTag(kTopBarSlideInTag);
    topBar->runAction(slide);
}

void BaseScene::registerListeners() {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();

    Ref<EventListenerCustom> custom = EventListenerCustom::create(
        kCustomEventName, [this](EventCustom& event) { onNewCustomEvent(event.getPayload()); });
    dispatcher->addEventListenerWithSceneGraphPriority(custom, this);

    Ref<EventListenerKeyboard> keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode key, Event&) { handleKeyReleased(key); };
    dispatcher->addEventListenerWithSceneGraphPriority(keys, this);
}

// The order decides who gets a key: the screenshot key works even over a popup, then a popup may
// take the key as typing, and only then do Back and Delete close the popup or leave the screen.
void BaseScene::handleKeyReleased(KeyCode key) {
    if (key == KeyCode::Alt) {
        GameManager::getInstance()->takeScreenShot();
        return;
    }
    // Look at the overlay without creating it: a screen that never showed a popup has none.
    CPopup* popup = nullptr;
    // The last child is the one looked at; if it is not a popup the cast gives null and the key
    // goes on to the screen.
    if (overlayLayer && overlayLayer->getChildrenCount() > 0)
        popup = dynamic_cast<CPopup*>(overlayLayer->getChildren().back().get());
    // A popup that takes typing has the keys first.
    if (popup && popup->onTypedKey(key)) return;
    if (key != KeyCode::Back && key != KeyCode::Delete) return;
    if (popup) {
        popup->hide();
        return;
    }
    onBackButtonPressed();
}

void BaseScene::showPendingRateApp() {
    GameManager* manager = GameManager::getInstance();
    if (!manager->getShowRateApp()) return;
    // Cleared before the popup opens, so one request is served by one screen only.
    manager->setShowRateApp(false);
    Navigation::openRateApp(this);
}
