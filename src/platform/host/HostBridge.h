#pragma once
// The services the app around the game offers: analytics, the rating page, sharing, the
// maker's other apps, the device's country and a remote-configuration request whose answers
// come back through one callback. A host that shares by putting the text on the clipboard
// answers "copied", so the game can say so.
//
// The game calls these through the installed host; the desktop host is installed unless the
// start-up code installs another (a phone host beside it, or a test's). Calls are made on the
// game thread and return at once; answers are delivered on the game thread.
#include <functional>
#include <memory>
#include <string>

namespace platform {

class HostBridge {
public:
    using ResponseHandler =
        std::function<void(const std::string& kind, const std::string& value, const std::string& extra)>;

    virtual ~HostBridge() = default;

    // The installed host; the desktop host over the shared store and data folder by default.
    static HostBridge& getInstance();
    // Replaces the installed host (null goes back to the default).
    static void setInstance(std::unique_ptr<HostBridge> host);

    // Analytics: an event name and a parameter text that is empty or a small JSON object.
    virtual void trackEvent(const std::string& name, const std::string& params) = 0;
    virtual void rateApp() = 0;
    virtual void shareApp() = 0;
    // Shares a text the player chose to pass on; a host that cannot shares the app instead.
    virtual void shareText(const std::string& text) {
        (void)text;
        shareApp();
    }
    virtual void moreApps() = 0;
    // Whether rating and more apps lead anywhere; the game hides their buttons when not. A
    // phone's store is always there.
    virtual bool hasAppPages() const { return true; }
    virtual void contactSupport() = 0;
    // A short country code such as "US", or "" when unknown.
    virtual std::string getCountryCode() = 0;
    // Starts a request whose answer arrives later through the response handler.
    virtual void firebaseRequest(const std::string& kind, const std::string& value, const std::string& extra) = 0;

    // Who hears the answers. start() tells the host that the game is ready for them (the host
    // then announces what it knows unasked, such as the user id).
    void setResponseHandler(ResponseHandler handler) { responseHandler = std::move(handler); }
    virtual void start() {}

protected:
    // Runs the handler; hosts call this on the game thread.
    void deliverResponse(const std::string& kind, const std::string& value, const std::string& extra) {
        if (responseHandler) responseHandler(kind, value, extra);
    }

private:
    ResponseHandler responseHandler;
};

} // namespace platform
