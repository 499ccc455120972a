/*
 * Carries out device requests through SDL, or prints them to standard error when headless. All
 * state sits in one process-wide State behind one mutex. Message boxes, addresses and copied texts
 * are recorded first, whatever happens to them next, and the lock is let go before headlessNow,
 * which takes it again, and before the calls into SDL.
 */
#include "platform/host/DeviceImpl.h"

#include <cctype>
#include <cstdio>
#include <mutex>

namespace platform {
namespace {

struct State {
    std::mutex mutex;
    bool headless = false;
    bool headlessSet = false;
    bool keepScreenOn = false;
    SDL_Window* window = nullptr;
    std::vector<Device::MessageBox> boxes;
    std::vector<std::string> urls;
    std::vector<std::string> copied;
};

// A local static is built on first use, so calls made during start-up of other static objects find
// it ready.
State& state() {
    static State s;
    return s;
}

bool headlessNow() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // An explicit setHeadless wins in both directions; the video driver is consulted only when it
    // was not called.
    if (s.headlessSet) return s.headless;
    // Nobody said: without a real video driver there is no one to show a dialog to.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    return !driver || std::string(driver) == "dummy" || std::string(driver) == "offscreen";
}

} // namespace

void Device::setHeadless(bool headless) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().headless = headless;
    state().headlessSet = true;
}

void Device::Impl::setWindow(SDL_Window* window) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().window = window;
}

void Device::showMessageBox(const std::string& text, const std::string& title) {
    SDL_Window* window = nullptr;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().boxes.push_back({title, text});
        // The window is copied out so that the lock is not held while the dialog waits for the
        // player, which would block other threads that use Device.
        window = state().window;
    }
    if (headlessNow() ||
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), window) != 0) {
        // Headless, or the dialog could not be shown: the message must still reach someone.
        std::fprintf(stderr, "tessaly: %s: %s\n", title.c_str(), text.c_str());
    }
}

// The game only ever opens web pages. The addresses come from the settings file, so anything
// else (a local file, another program's scheme, text the opener would read as an option) is
// refused rather than handed to the desktop's opener.
bool Device::isWebAddress(const std::string& url) {
    // Without a colon the whole text is taken as the scheme. A bare "http" passes the next test
    // but fails the one after, where comparing from the very end of the string sees an empty piece
    // and does not throw.
    std::string scheme;
    for (char c : url.substr(0, url.find(':'))) scheme += char(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") return false;
    // Something must follow the "://": for https the address has to be longer than 5 + 3
    // characters.
    if (url.compare(scheme.size(), 3, "://") != 0 || url.size() == scheme.size() + 3) return false;
    // The cast keeps bytes of 0x80 and up, as in UTF-8 text, from turning negative and being
    // refused as control characters.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return true;
}

bool Device::openURL(const std::string& url) {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // Recorded before any check, so empty and refused addresses show up in getOpenedURLs too.
        state().urls.push_back(url);
    }
    if (url.empty()) return false;
    if (!isWebAddress(url)) {
        std::fprintf(stderr, "tessaly: not opening '%s': only http:// and https:// addresses are opened\n",
                     url.c_str());
        return false;
    }
    if (headlessNow()) {
        std::fprintf(stderr, "tessaly: open %s\n", url.c_str());
        // Printing counts as opened, so headless callers take the same path as with a browser.
        return true;
    }
    if (SDL_OpenURL(url.c_str()) != 0) {
        std::fprintf(stderr, "tessaly: cannot open %s: %s\n", url.c_str(), SDL_GetError());
        return false;
    }
    return true;
}

bool Device::copyToClipboard(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().copied.push_back(text);
    }
    if (headlessNow()) {
        std::fprintf(stderr, "tessaly: copied to the clipboard: %s\n", text.c_str());
        return true;
    }
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        std::fprintf(stderr, "tessaly: cannot copy to the clipboard: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

void Device::setKeepScreenOn(bool on) {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().keepScreenOn = on;
    }
    // The screen saver belongs to SDL's video subsystem, so without it there is nothing to switch.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (on) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
}

// The record getters return copies made under the lock, so a caller can walk the list while other
// threads add to it.
std::vector<Device::MessageBox> Device::getShownMessageBoxes() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().boxes;
}

std::vector<std::string> Device::getOpenedURLs() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().urls;
}

std::vector<std::string> Device::getCopiedTexts() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().copied;
}

// Empties the three records and leaves the headless choice and the window as they are.
void Device::clearRecords() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().boxes.clear();
    state().urls.clear();
    state().copied.clear();
}

} // namespace platform
