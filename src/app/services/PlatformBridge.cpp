/*
 * Passes the game's requests to the host and turns the host's answers into game effects. Requests
 * go to the HostBridge instance, looked up anew on each call; answers come back through one
 * handler that picks the effect by kind. The only state kept here is the server address receiver,
 * which the handler reads and PCSetServerEndPointReceiver replaces.
 */
#include "app/services/PlatformBridge.h"

#include "app/services/GameManager.h"
#include "platform/host/HostBridge.h"
#include "platform/scene/Director.h"
#include "platform/storage/GameThread.h"
#include "platform/storage/KeyValueStore.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

// Starts empty and is built on first use, so a receiver can be registered before or after the
// bridge is set up.
std::function<void(const std::string&)>& serverEndPointReceiver() {
    static std::function<void(const std::string&)> receiver;
    return receiver;
}

} // namespace

void PCTrackEvent(const std::string& name, const std::string& params) {
    platform::HostBridge::getInstance().trackEvent(name, params);
}

void PCRateApp(const std::string& triggeredBy) {
    // Written with a JSON writer, so a trigger text with a quote or backslash in it still makes
    // valid parameters.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("triggered_by");
    // The explicit length keeps a text with a null character in it whole. A trigger of menu gives
    // {"triggered_by":"menu"}.
    w.String(triggeredBy.c_str(), rapidjson::SizeType(triggeredBy.size()));
    w.EndObject();
    PCTrackEvent("rate_app", std::string(buffer.GetString(), buffer.GetSize()));
    GameManager::getInstance()->setRateAppBtnClicked(true);
    platform::HostBridge::getInstance().rateApp();
}

void PCShare() {
    PCTrackEvent("share_app", "");
    platform::HostBridge::getInstance().shareApp();
}

void PCShareText(const std::string& text) {
    platform::HostBridge::getInstance().shareText(text);
}

void PCMoreApps() {
    PCTrackEvent("more_apps", "");
    platform::HostBridge::getInstance().moreApps();
}

bool PCHasAppPages() { return platform::HostBridge::getInstance().hasAppPages(); }

void PCContactSupport() { platform::HostBridge::getInstance().contactSupport(); }

std::string PCGetCountryCode() { return platform::HostBridge::getInstance().getCountryCode(); }

void PCFirebaseRequest(const std::string& kind, const std::string& value, const std::string& extra) {
    platform::HostBridge::getInstance().firebaseRequest(kind, value, extra);
}

void handleFirebaseResponse(const std::string& kind, const std::string& value, const std::string& extra) {
    if (kind == "userId") {
        auto& store = platform::KeyValueStore::getInstance();
        store.setStringForKey("player_id", value);
        store.flush();
    } else if (kind == "copied") {
        GameManager::getInstance()->showNotice("Copied to the clipboard");
    } else if (kind == "server") {
        // The receiver gets the address before the event goes out, so whoever reacts to the event
        // finds it already delivered. Calling an empty std::function would throw, hence the test;
        // the event is sent even when no receiver is registered.
        if (auto& receiver = serverEndPointReceiver()) receiver(value);
        GameManager::getInstance()->triggerNotification("EVENT_MP_SERVER_FOUND");
    }
}

void PCSetServerEndPointReceiver(std::function<void(const std::string&)> receiver) {
    // There is one slot: a new receiver replaces the last, and an empty one disconnects it.
    serverEndPointReceiver() = std::move(receiver);
}

void PCSetUpPlatformBridge() {
    // The poster is installed before the drain below is queued, so a task arriving between the two
    // steps goes to the Director.
    platform::setGameThreadPoster([](platform::Task task) {
        // During shutdown the Director may be gone; a late completion has nobody to tell.
        if (auto* director = platform::Director::getInstanceIfExists()) director->post(std::move(task));
    });
    // Tasks posted before the poster was installed (nothing runs them otherwise).
    if (auto* director = platform::Director::getInstanceIfExists())
        director->post([] { platform::runPendingGameThreadTasks(); });
    auto& host = platform::HostBridge::getInstance();
    // Set before start, so an answer that comes while the host is starting already has its
    // handler.
    host.setResponseHandler(handleFirebaseResponse);
    host.start();
}
