#pragma once
// The few things the game asks of the device itself: a native message box, opening a web
// address and keeping the screen on.
//
// In a window these are the real thing. Headless (tests, scripts, servers) a message box is
// printed to standard error and an address is printed instead of launching a browser; both are
// recorded so a test can see them.
#include <string>
#include <vector>

namespace platform {

class Device {
public:
    struct MessageBox {
        std::string title, text;
    };

    // The runner says whether there is a window; the message box is shown over it (the runner
    // hands the window over through DeviceImpl.h).
    static void setHeadless(bool headless);
    struct Impl;

    static void showMessageBox(const std::string& text, const std::string& title);
    // Opens the address in the player's browser; false when it could not be handed over or is
    // not an http:// or https:// address (those are refused).
    static bool openURL(const std::string& url);
    static void setKeepScreenOn(bool on);

    // What was shown and opened (in a window too), oldest first.
    static std::vector<MessageBox> getShownMessageBoxes();
    static std::vector<std::string> getOpenedURLs();
    static void clearRecords();
};

} // namespace platform
