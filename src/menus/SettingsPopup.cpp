#include "menus/SettingsPopup.h"

#include "app/screen/BaseScene.h"
#include "app/services/PlatformBridge.h"
#include "app/services/SoundManager.h"
#include "menus/SwitchLook.h"
#include "ui/CButton.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"

using namespace platform;

namespace {

struct Row {
    const char* name;  // also the analytics event's stem: "sound_on", "music_off", ...
    const char* label;
    Vec2 at;  // x a fraction of the width, y down from the top edge
    bool (*get)();
    void (*set)(bool);
};

// The body holds the title and the three rows with even margins: no blank foot.
constexpr float kWidth = 650, kHeight = 560;

// Row centres, measured down from the body's top edge.
const Row kRows[] = {
    {"sound", "Sounds", {0.5f, 225}, [] { return SoundManager::getInstance()->isSoundEnabled(); },
     [](bool on) { SoundManager::getInstance()->setSoundEnabled(on); }},
    {"music", "Music", {0.5f, 315}, [] { return SoundManager::getInstance()->isMusicEnabled(); },
     [](bool on) { SoundManager::getInstance()->setMusicEnabled(on); }},
    {"quick_draw", "Quick Draw", {0.5f, 405}, [] { return GameManager::getInstance()->isQuickDrawEnabled(); },
     [](bool on) { GameManager::getInstance()->setQuickDrawEnabled(on); }},
};

} // namespace

Ref<SettingsPopup> SettingsPopup::createPopup(BaseScene* scene) {
    Ref<SettingsPopup> popup(new SettingsPopup());
    if (!popup->initPopup(scene)) return nullptr;
    return popup;
}

bool SettingsPopup::initPopup(BaseScene* host) {
    if (!CPopup::init(host, kWidth, kHeight)) return false;
    const uint32_t color = themeTextColor(colorTheme);
    Ref<CLabel> title = CLabel::create("MENU", 54, fonts::kExtraBold);
    title->setColor(color);
    title->setPosition(kWidth / 2, kHeight - 97.5f);
    addChild(title);

    for (const Row& row : kRows) {
        // An invisible touch area as large as the row: a tap anywhere on it toggles.
        Ref<CButton> button = CButton::create("square.png", kNoTint);
        if (!button) continue;
        button->setScale9Enabled(true);
        button->setOpacity(0);
        button->setContentSize(Size(350, 100));
        button->setPosition(row.at.x * kWidth, kHeight - row.at.y);
        bindButton(button, row.name);
        addChild(button);
        SwitchLook::build(button, row.get());

        Ref<CLabel> label = CLabel::create(row.label, 40, fonts::kRegular);
        label->setAnchorPoint(Vec2(0, 0.5f));
        label->setHorizontalAlignment(TextHAlignment::Left);
        label->setColor(color);
        label->setNormalizedPosition(Vec2(0, 0.5f));
        button->addChild(label);
    }
    return true;
}

void SettingsPopup::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    clickedButtonName = sender->getName();
    if (clickedButtonName == "close") {
        hide();
        return;
    }
    for (const Row& row : kRows) {
        if (clickedButtonName != row.name) continue;
        // Read before the write: with sound on, on becomes false, the setter gets false and the
        // event is "sound_off".
        const bool on = !row.get();
        row.set(on);
        // The sender is the touch area the switch was built on, so only this row is redrawn.
        SwitchLook::apply(sender, on);
        PCTrackEvent(std::string(row.name) + (on ? "_on" : "_off"), "");
        // After the change: switching effects off is silent, switching them on clicks.
        SoundManager::getInstance()->playSound("click.mp3");
        return;
    }
}

void SettingsPopup::onNewCustomEvent(const std::string&) {}

void SettingsPopup::onHide() {}
