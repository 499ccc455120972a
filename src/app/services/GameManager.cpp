/*
 * Reads and writes the player's saved values straight through the key-value store, and derives the
 * screen class and colours from fixed thresholds and tables. Of the saved values only the theme is
 * also held in memory: the constructor loads it and setColorTheme() updates both copies. The other
 * getters ask the store on every call and fall back to 0 or false. Notifications leave as a single
 * custom event that carries the name as its payload.
 */
#include "app/services/GameManager.h"

#include "platform/base/Counter.h"
#include "platform/scene/Director.h"
#include "platform/scene/EventDispatcher.h"
#include "platform/storage/KeyValueStore.h"

#include <cstdio>

namespace {

// These strings identify data already saved on players' devices; changing one makes its old value
// unreachable, and the getter returns its default.
constexpr const char* kColorThemeKey = "color_theme";
constexpr const char* kSessionCountKey = "session_count";
constexpr const char* kQuickDrawKey = "quick_draw_enabled";
constexpr const char* kRateAppClickedKey = "rate_app_btn_clicked";
constexpr const char* kBotPuzzleCompleteKey = "bot_puzzle_complete_count";
constexpr const char* kLastDifficultyKey = "last_selected_difficulty";

// The three colour tables share the seat as index, so their entries must stay in the same order.
constexpr uint32_t kPlayerColors[4] = {0xF79B8E, 0x7AC9F4, 0xFFD200, 0x79C879};
constexpr uint32_t kStrongPlayerColors[4] = {0xF4715E, 0x1FA4ED, 0xFFA800, 0x4FB74F};
// The seat hues darkened until they read on the light theme's cream: at least 5:1 against it, so
// thin anti-aliased digits stay above 4.5:1. On the dark slate the pale colours already read.
constexpr uint32_t kLightInkColors[4] = {0xC43E2C, 0x1470A8, 0x876800, 0x2E7A2E};

} // namespace

GameManager* GameManager::getInstance() {
    static GameManager instance(platform::KeyValueStore::getInstance());
    return &instance;
}

GameManager::GameManager(platform::KeyValueStore& store_) : store(store_) {
    // Only a stored 1 means dark; any other number gives the light theme. setColorTheme() stores
    // the enum's number, so Dark has to remain 1.
    colorTheme = store.getIntegerForKey(kColorThemeKey, 0) == 1 ? ColorTheme::Dark : ColorTheme::Light;
}

void GameManager::setColorTheme(ColorTheme theme) {
    colorTheme = theme;
    store.setIntegerForKey(kColorThemeKey, static_cast<int>(theme));
    store.flush();
}

void GameManager::incrUserSession() {
    store.setIntegerForKey(kSessionCountKey, platform::counterPlus(getUserSession(), 1));
    store.flush();
}

int GameManager::getUserSession() { return store.getIntegerForKey(kSessionCountKey, 0); }

bool GameManager::isQuickDrawEnabled() { return store.getBoolForKey(kQuickDrawKey, false); }

void GameManager::setQuickDrawEnabled(bool enabled) {
    store.setBoolForKey(kQuickDrawKey, enabled);
    store.flush();
}

bool GameManager::isRateAppBtnClicked() { return store.getBoolForKey(kRateAppClickedKey, false); }

void GameManager::setRateAppBtnClicked(bool clicked) {
    store.setBoolForKey(kRateAppClickedKey, clicked);
    store.flush();
}

int GameManager::getBotPuzzleCompleteCount() { return store.getIntegerForKey(kBotPuzzleCompleteKey, 0); }

void GameManager::incrBotPuzzleCompleteCount() {
    store.setIntegerForKey(kBotPuzzleCompleteKey, platform::counterPlus(getBotPuzzleCompleteCount(), 1));
    store.flush();
}

int GameManager::getLastSelectedDifficulty() { return store.getIntegerForKey(kLastDifficultyKey, 0); }

void GameManager::setLastSelectedDifficulty(int difficulty) {
    store.setIntegerForKey(kLastDifficultyKey, difficulty);
    store.flush();
}

int GameManager::screenHeightTypeForRatio(double r) {
    // The ratio comes from a float division (1184 / 800 is a hair under 1.48 in floating point);
    // the tolerance puts exact boundary screens into the higher class as intended.
    constexpr double kTolerance = 1e-4;
    // Tested from the highest boundary down, so the first match decides: 1280 / 800 = 1.6 fails
    // 1.62, passes 1.48 and gives class 2.
    if (r >= 2.1 - kTolerance) return 5;
    if (r >= 1.98 - kTolerance) return 4;
    if (r >= 1.62 - kTolerance) return 3;
    if (r >= 1.48 - kTolerance) return 2;
    return 1;
}

int GameManager::getScreenHeightType() {
    platform::Size visible = platform::Director::getInstance()->getVisibleSize();
    // Avoids dividing by zero while the view has no width; the lowest class is returned instead.
    if (visible.width <= 0) return 1;
    return screenHeightTypeForRatio(double(visible.height) / double(visible.width));
}

uint32_t GameManager::getPlayerColor(int index, bool strong) {
    // In C++ the remainder keeps the sign, so a second step is needed for negative indices: -1 % 4
    // is -1, plus 4 is 3, and 3 % 4 stays 3. Index 5 gives 1 + 4 = 5, then 1.
    const int seat = ((index % 4) + 4) % 4;
    return strong ? kStrongPlayerColors[seat] : kPlayerColors[seat];
}

uint32_t GameManager::getPlayerInkColor(int index, ColorTheme theme) {
    const int seat = ((index % 4) + 4) % 4;
    return theme == ColorTheme::Dark ? kPlayerColors[seat] : kLightInkColors[seat];
}

platform::Color3B GameManager::getThemeBackgroundColor(ColorTheme theme) {
    return theme == ColorTheme::Dark ? platform::Color3B(25, 52, 65) : platform::Color3B(252, 255, 245);
}

// The dark theme's foreground is the light theme's background colour, so a change to one usually
// concerns the other.
platform::Color3B GameManager::getThemeForegroundColor(ColorTheme theme) {
    return theme == ColorTheme::Dark ? platform::Color3B(252, 255, 245) : platform::Color3B(62, 96, 111);
}

void GameManager::triggerNotification(const std::string& name) {
    // A name of exactly 29 characters still goes out; one of 30 is refused.
    if (name.size() > kMaxNotificationLength) {
        std::fprintf(stderr, "tessaly: notification \"%s\" is longer than %zu characters; not sent\n",
                     name.c_str(), kMaxNotificationLength);
        return;
    }
    platform::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("custom_event", name);
}
