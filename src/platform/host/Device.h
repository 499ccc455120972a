#pragma once
// The few things the game asks of the device itself: a native message box, opening a web
// address, putting a text on the clipboard and keeping the screen on.
//
// In a window these are the real thing. Headless (tests, scripts, servers) a message box is
// printed to standard error, an address is printed instead of launching a browser and a copied
// text is printed instead of reaching a clipboard; all are recorded so a test can see them.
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
    // An http:// or https:// address with no space or control character in it.
    static bool isWebAddress(const std::string& url);
    // Puts the text on the desktop's clipboard; false when the clipboard refused it.
    static bool copyToClipboard(const std::string& text);
    static void setKeepScreenOn(bool on);

    // What was shown and opened (in a window too), oldest first.
    static std::vector<MessageBox> getShownMessageBoxes();
    static std::vector<std::string> getOpenedURLs();
    static std::vector<std::string> getCopiedTexts();
    static void clearRecords();
};

} // namespace platform
