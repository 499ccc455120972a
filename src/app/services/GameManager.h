#pragma once
// The process-wide keeper of the player's settings and counters, the colour theme, the screen
// height class, the player colours and the user-interaction gate; also the way non-visual code
// tells the showing screen that something happened (notifications).
//
// Persistent values live in the key-value store and every write is flushed at once; the
// in-memory values start fresh on each launch. Lives from first use to the end of the process.
#include "platform/base/Color.h"

#include <cstdint>
#include <string>

namespace platform {
class KeyValueStore;
class Scene;
}

enum class ColorTheme { Light = 0, Dark = 1 };

class GameManager {
public:
    // Notification names travel in a 30-byte buffer: at most this many characters.
    static constexpr size_t kMaxNotificationLength = 29;

    static GameManager* getInstance();

    // A manager over the given store (the singleton uses the game's shared store). Reads
    // "color_theme" now.
    explicit GameManager(platform::KeyValueStore& store);
    virtual ~GameManager() = default;
    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

    bool init() { return true; }

    // --- in memory ---
    virtual ColorTheme getColorTheme() { return colorTheme; }
    virtual bool getUserIntractionEnabled() { return userInteractionEnabled; }
    virtual void setUserIntractionEnabled(bool enabled) { userInteractionEnabled = enabled; }
    virtual int getHomeScreenEnterCount() { return homeScreenEnterCount; }
    virtual void setHomeScreenEnterCount(int count) { homeScreenEnterCount = count; }
    virtual int getGameScreenExitCount() { return gameScreenExitCount; }
    virtual void setGameScreenExitCount(int count) { gameScreenExitCount = count; }
    virtual bool getShowRateApp() { return showRateApp; }
    virtual void setShowRateApp(bool show) { showRateApp = show; }

    // --- persistent ---
    void setColorTheme(ColorTheme theme);
    void incrUserSession();
    int getUserSession();
    bool isQuickDrawEnabled();
    void setQuickDrawEnabled(bool enabled);
    bool isRateAppBtnClicked();
    void setRateAppBtnClicked(bool clicked);
    int getBotPuzzleCompleteCount();
    void incrBotPuzzleCompleteCount();
    int getLastSelectedDifficulty();
    void setLastSelectedDifficulty(int difficulty);

    // --- look ---
    // 1 (4:3) to 5 (19.5:9), from the running view's visible height / width; computed afresh.
    int getScreenHeightType();
    // The class for a visible height / width ratio; a ratio exactly on a boundary (1.48, 1.62,
    // 1.98, 2.1) belongs to the higher class.
    static int screenHeightTypeForRatio(double ratio);
    // Seat colour packed as r * 65536 + g * 256 + b; strong picks the deeper variant. There are
    // four seats; any other index (it may come from the network) wraps around onto them, so
    // index 4 is seat 0's colour and -1 is seat 3's.
    static uint32_t getPlayerColor(int index, bool strong);
    // The seat's colour for what is drawn thin on the screen's background (drawn sides, score
    // digits, the turn arrow, statistics): the pale colour in the dark theme, a darker shade of
    // the same hue in the light theme. Indices wrap as in getPlayerColor.
    static uint32_t getPlayerInkColor(int index, ColorTheme theme);
    static platform::Color3B getThemeBackgroundColor(ColorTheme theme);
    static platform::Color3B getThemeForegroundColor(ColorTheme theme);

    // --- frame services ---
    // Tells the showing screen and its popup, popup first, before returning. Names longer than
    // kMaxNotificationLength are refused with a warning (nobody could be listening for them).
    void triggerNotification(const std::string& name);
    // The app went to the background / came back.
    void handleGameStopped() {}
    void handleGameResumed() {}

    // --- screen switching and screenshots (GameManagerScenes.cpp) ---
    // push false: the screen replaces the running one, which is released; push true: it goes on
    // top and the old one comes back when it is popped. Both take effect at the next frame. A null
    // screen (a createScene() that failed) keeps the current one and prints an error.
    void loadScene(platform::Scene* scene, bool push);
    // Developer screenshot: the frame as shown, saved as "<milliseconds since 1970>.png" in the
    // data directory.
    void takeScreenShot();
    // How a short line of news reaches the player ("Screenshot saved: ..."): the screen base
    // shows it as a toast; until one is set it goes nowhere.
    using NoticeShower = void (*)(const std::string& text);
    void setNoticeShower(NoticeShower shower) { noticeShower = shower; }
    void showNotice(const std::string& text) const {
        if (noticeShower) noticeShower(text);
    }
    // --- end of screen switching and screenshots ---

private:
    NoticeShower noticeShower = nullptr;
    platform::KeyValueStore& store;
    ColorTheme colorTheme = ColorTheme::Light;
    bool userInteractionEnabled = true;
    int homeScreenEnterCount = 0;
    int gameScreenExitCount = 0;
    bool showRateApp = false;
};
