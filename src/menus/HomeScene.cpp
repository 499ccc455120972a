#include "menus/HomeScene.h"

#include <algorithm>
#include <iterator>

#include "app/services/Navigation.h"
#include "app/services/PlatformBridge.h"
#include "app/services/SoundManager.h"
#include "menus/QuickPlayPopup.h"
#include "menus/QuitGamePopup.h"
#include "menus/RateAppPopup.h"
#include "platform/actions/Actions.h"
#include "platform/render/Sprite.h"
#include "ui/Fonts.h"
#include "ui/WideButton.h"

using namespace platform;

namespace {

constexpr const char* kButtonFont = fonts::kExtraBold;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr float kLogoRise = 50;
constexpr float kSmallButtonDrop = 50;
constexpr float kHelpPushDelay = 0.1f;
// On squat screens (height class 1) the small buttons sit lower and the large ones follow them
// down, so the logos, the large buttons and the small row stand apart.
constexpr float kSquatSmallRowY = 0.075f;  // of the height; 0.15 elsewhere
constexpr float kSquatLargeDrop = 64;

struct Icon {
    const char* frame;
    uint32_t tint;
    Vec2 position, anchor;
    float scale = 1;
};

struct LargeButton {
    const char* name;
    WideButtonColors colors;
    const char* text;
    Vec2 textAt;
    Icon icons[2];
    // Only this many entries of icons are filled in; an unused one has a null frame and must not
    // reach addIcon().
    int iconCount;
    int zOrder;
};

// Top to bottom; the upper button is drawn over the lower ones. The PVP badge sits on the top
// edge of its button, clear of the long MULTIPLAYER label and of the button above.
const LargeButton kLargeButtons[] = {
    {"quick_play", kRedButton, "PLAY", {0.08f, 0.5f}, {{"play.png", kWhite, {0.92f, 0.5f}, {1, 0.5f}}}, 1, 2},
    {"multiplayer", kBlueButton, "MULTIPLAYER", {0.25f, 0.5f},
     {{"battle.png", kWhite, {0.08f, 0.5f}, {0, 0.5f}}, {"pvp.png", kNoTint, {0.99f, 0.95f}, {1, 0.5f}, 0.8f}}, 2, 1},
    {"challenges", kSlateButton, "CHALLENGES", {0.25f, 0.5f}, {{"trophy.png", kWhite, {0.08f, 0.5f}, {0, 0.5f}}}, 1, 0},
};

struct SmallButton {
    const char* name;
    const char* icon;    // the theme button's icon depends on the theme
    bool opensAppPage;  // shown only where there is a page to open
};

// Right to left, the row centred under the large buttons.
constexpr float kSmallButtonStep = 90;
const SmallButton kSmallButtons[] = {
    {"rate_app", "rate_app.png", true}, {"help", "help.png", false}, {"more_apps", "more_apps.png", true},
    {"share", "invite.png", false},     {"theme", nullptr, false},
};

// Raise by `rise` (negative lowers) and hide; then wait, and slide back while fading in.
void introduce(Node* node, float rise, float delay, float moveTime, float fadeTime) {
    // The node must already be at its resting place, because MoveBy takes back exactly the rise
    // added here. With a rise of 50, a node resting at 1000 starts at 1050 and comes down; with
    // -50 it starts at 950 and comes up.
    node->setPositionY(node->getPositionY() + rise);
    node->setOpacity(0);
    node->runAction(Sequence::create({
        DelayTime::create(delay),
        Spawn::create({MoveBy::create(moveTime, Vec2(0, -rise)), FadeTo::create(fadeTime, 255)}),
    }));
}

} // namespace

Ref<HomeScene> HomeScene::createScene() {
    Ref<HomeScene> scene(new HomeScene());
    if (!scene->init()) return nullptr;
    scene->setTag(Navigation::sceneTag(Navigation::Screen::Home));
    return scene;
}

bool HomeScene::init() {
    if (!BaseScene::init()) return false;
    layOut();
    return true;
}

void HomeScene::layOut() {
    const float restScale = screenHeightType == 1 ? 0.9f : 1.0f;
    if (restScale != getLayerRestScale()) setLayerRestScale(restScale);
    addLogos();
    addLargeButtons();
    addSmallButtons();
}

void HomeScene::relayout() {
    // The menu holds no state: it is made again for the new height, intros and all.
    std::vector<Ref<Node>> old;
    for (const Ref<Node>& child : mainLayer->getChildren())
        if (child.get() != topBar) old.push_back(child);
    for (const Ref<Node>& child : getChildren())
        for (const SmallButton& entry : kSmallButtons)
            if (child->getName() == entry.name) old.push_back(child);
    for (const Ref<Node>& node : old) node->removeFromParent(true);
    layOut();
}

void HomeScene::addLogos() {
    const float w = visibleSize.width, h = visibleSize.height;
    Ref<Sprite> logo = Sprite::create("pngFiles/logo.png");
    logo->setName("logo");
    logo->setPosition(w / 2, 0.8f * h);
    logo->setScale(1.1f);
    mainLayer->addChild(logo);
    // Measured after setScale(), so it is the drawn lower edge, and before introduce() lifts the
    // logo. Read after that, it would leave the small logo resting 50 too high.
    const float bottom = logo->getBoundingBox().getMinY();

    Ref<Sprite> subLogo = Sprite::create("pngFiles/logo_small.png");
    subLogo->setName("sub_logo");
    subLogo->setPosition(w / 2, bottom - 50);
    subLogo->setScale(1.3f);
    mainLayer->addChild(subLogo);

    for (Node* node : {static_cast<Node*>(logo.get()), static_cast<Node*>(subLogo.get())})
        introduce(node, kLogoRise, 0.1f, 0.15f, 0.2f);
}

void HomeScene::addLargeButtons() {
    const float w = visibleSize.width;
    float y = -1;
    for (const LargeButton& entry : kLargeButtons) {
        Ref<CButton> button = createWideButton(entry.colors, 420, 115);
        if (!button) continue;
        button->addText(entry.text, kWhite, 40, kButtonFont, entry.textAt, Vec2(0, 0.5f), TextHAlignment::Center);
        for (int i = 0; i < entry.iconCount; ++i) {
            const Icon& icon = entry.icons[i];
            if (Node* picture = button->addIcon(icon.frame, icon.tint, icon.position, icon.anchor))
                picture->setScale(icon.scale);
        }
        button->addClickListener([this](Node* sender) { onClick(sender); }, entry.name);
        button->setVisible(false);
        mainLayer->addChild(button, entry.zOrder);

        // Each button slides down from the resting place of the one above it.
        const float step = 1.2f * button->getContentSize().height;
        if (y < 0) y = visibleSize.height / 2 + step - (screenHeightType == 1 ? kSquatLargeDrop : 0);
        const Vec2 from(w / 2, y);
        y -= step;
        CButton* node = button;
        button->runAction(Sequence::create({
            CallFunc::create([node, from] { node->setPosition(from); }),
            DelayTime::create(0.1f),
            Show::create(),
            MoveTo::create(0.15f, Vec2(w / 2, y)),
        }));
    }
}

void HomeScene::addSmallButtons() {
    const uint32_t background = GameManager::getThemeBackgroundColor(colorTheme).packed();
    const uint32_t foreground = GameManager::getThemeForegroundColor(colorTheme).packed();
    const float rowY = (screenHeightType == 1 ? kSquatSmallRowY : 0.15f) * visibleSize.height;
    const bool appPages = PCHasAppPages();
    int shown = 0;
    for (const SmallButton& entry : kSmallButtons)
        if (appPages || !entry.opensAppPage) ++shown;
    const float rightmostX = visibleSize.width / 2 + kSmallButtonStep * static_cast<float>(shown - 1) / 2;
    int i = 0;
    for (const SmallButton& entry : kSmallButtons) {
        if (entry.opensAppPage && !appPages) continue;
        Ref<CButton> button = CButton::create("square.png", background);
        if (!button) continue;
        button->setScale9Enabled(true);
        button->setContentSize(Size(70, 70));
        button->setScale(0.9f);
        button->setOverStateScale(1.05f);
        button->setCascadeOpacityEnabled(true);
        button->setPosition(rightmostX - kSmallButtonStep * static_cast<float>(i), rowY);
        const char* icon = entry.icon ? entry.icon : colorTheme == ColorTheme::Dark ? "light_on.png" : "light_off.png";
        button->addIcon(icon, foreground, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
        button->addClickListener([this](Node* sender) { onClick(sender); }, entry.name);
        // On the screen itself, not the main layer: a popup does not shrink them.
        addChild(button);
        introduce(button, -kSmallButtonDrop, i % 2 == 0 ? 0.32f : 0.31f, 0.2f, 0.2f);
        ++i;
    }
}

void HomeScene::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    SoundManager* sound = SoundManager::getInstance();
    const std::string& name = sender->getName();
    if (name == "theme") {
        onActionChangeTheme();
    } else if (name == "challenges" || name == "help") {
        const Navigation::Screen screen = name == "help" ? Navigation::Screen::Help : Navigation::Screen::Challenges;
        // Until the screen is part of the game the button only says so.
        if (Navigation::isBuilt(screen)) {
            sound->playSound("click.mp3");
            if (screen == Navigation::Screen::Help) PCTrackEvent("help", "");
        }
        Navigation::go(screen);
    } else if (name == "multiplayer") {
        // The way into the online mode; its lobby offers pass-and-play as well.
        sound->playSound("click.mp3");
        Navigation::go(Navigation::Screen::Lobby);
    } else if (name == "quick_play") {
        // No click: the popup plays its own opening sound.
        if (Ref<QuickPlayPopup> popup = QuickPlayPopup::createPopup(this)) popup->show();
    } else if (name == "share") {
        sound->playSound("click.mp3");
        PCShare();
    } else if (name == "more_apps") {
        sound->playSound("click.mp3");
        PCMoreApps();
    } else if (name == "rate_app") {
        if (Ref<RateAppPopup> popup = RateAppPopup::createPopup(this)) popup->show();
    } else {
        BaseScene::onClick(sender);
    }
}

void HomeScene::onActionChangeTheme() {
    SoundManager::getInstance()->playSound("click.mp3");
    GameManager* manager = GameManager::getInstance();
    // The old theme is read before it is switched, and one flag picks both the new theme and the
    // colour reported. The switch has to come before go(), or the new screen would be built in the
    // old colours.
    const bool toLight = manager->getColorTheme() == ColorTheme::Dark;
    manager->setColorTheme(toLight ? ColorTheme::Light : ColorTheme::Dark);
    PCTrackEvent("theme_changed", toLight ? "{\"color\":\"light\"}" : "{\"color\":\"dark\"}");
    // Screens read the theme when they are built: a new home screen shows the other one.
    Navigation::go(Navigation::Screen::Home);
}

void HomeScene::onActionBack() {
    SoundManager::getInstance()->playSound("click.mp3");
    // Asked first: a stray Esc does not close the game.
    if (Ref<QuitGamePopup> popup = QuitGamePopup::createPopup(this)) popup->show();
}

void HomeScene::onNewCustomEvent(const std::string&) {}

void HomeScene::onEnterTransitionDidFinish() {
    BaseScene::onEnterTransitionDidFinish();
    GameManager* manager = GameManager::getInstance();
    const int enters = manager->getHomeScreenEnterCount() + 1;
    manager->setHomeScreenEnterCount(enters);
    const int launch = manager->getUserSession();
    if (launch == 1 && enters == 1) {
        scheduleOnce([](float) { Navigation::go(Navigation::Screen::Help); }, kHelpPushDelay, "first-enter");
        return;
    }
    if ((launch == 3 || launch == 7) && enters == 1 && !manager->isRateAppBtnClicked() && PCHasAppPages()) {
        if (Ref<RateAppPopup> popup = RateAppPopup::createPopup(this)) popup->show();
    }
}
