/*
 * Checks both directions of the bridge between the game and its host, with a host that logs calls
 * instead of carrying them out. Outgoing PC calls end up as strings in the fixture's call list.
 * Incoming answers are injected through the host and show up in the key-value store, the end point
 * receiver, the "custom_event" listener or a notice. The fixture connects handler, receiver and
 * listener before each test and takes receiver, listener and host away afterwards, because they
 * are registered outside the fixture and would outlast it.
 */
#include "app/services/GameManager.h"
#include "app/services/PlatformBridge.h"
#include "platform/host/HostBridge.h"
#include "platform/scene/Director.h"
#include "platform/scene/EventDispatcher.h"
#include "platform/storage/KeyValueStore.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace {

// A host that records the calls it gets and can deliver answers as a real one would.
class RecordingHost : public platform::HostBridge {
public:
    // Refers to the fixture's vector, so the log stays readable after the host is handed over; the
    // vector must outlive the host.
    std::vector<std::string>& calls;
    explicit RecordingHost(std::vector<std::string>& c) : calls(c) {}
    void trackEvent(const std::string& name, const std::string& params) override {
        // One space always separates name and parameters, so an event without parameters is logged
        // with a trailing space, as in "event share_app ".
        calls.push_back("event " + name + " " + params);
    }
    void rateApp() override { calls.push_back("rateApp"); }
    void shareApp() override { calls.push_back("shareApp"); }
    void moreApps() override { calls.push_back("moreApps"); }
    void contactSupport() override { calls.push_back("support"); }
    std::string getCountryCode() override { return "NZ"; }
    void firebaseRequest(const std::string& kind, const std::string& value, const std::string& extra) override {
        calls.push_back("request " + kind);
    }
    // Passes through the handler set with setResponseHandler. The tests look at the results right
    // after this call, without running a frame, so the handler has to act before it returns.
    void answer(const std::string& kind, const std::string& value) { deliverResponse(kind, value, ""); }
};

struct BridgeTest : ::testing::Test {
    std::vector<std::string> calls;
    // Not owned: the constructor moves the host into HostBridge and keeps this pointer only to
    // inject answers.
    RecordingHost* host = nullptr;
    std::vector<std::string> notifications;
    std::vector<std::string> endPoints;
    platform::EventListenerCustom* listener = nullptr;
    platform::KeyValueStore& store = platform::KeyValueStore::getInstance();

    BridgeTest() {
        auto owned = std::make_unique<RecordingHost>(calls);
        // Taken before the move, which leaves owned empty.
        host = owned.get();
        platform::HostBridge::setInstance(std::move(owned));
        host->setResponseHandler(handleFirebaseResponse);
        PCSetServerEndPointReceiver([this](const std::string& a) { endPoints.push_back(a); });
        listener = platform::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
            "custom_event", [this](platform::EventCustom& e) { notifications.push_back(e.getPayload()); });
    }
    // The receiver and the listener both capture this, so they must be gone before the fixture's
    // members are. The host goes here too, while the vector it refers to still exists.
    ~BridgeTest() override {
        platform::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
        PCSetServerEndPointReceiver(nullptr);
        platform::HostBridge::setInstance(nullptr);
    }
};

} // namespace

TEST_F(BridgeTest, UserIdAnswersAreStoredAndALaterOneOverwrites) {
    host->answer("userId", "first-id");
    // A second store opened on the same path reads the file, so this sees what was flushed and not
    // merely what the shared store holds in memory.
    EXPECT_EQ(platform::KeyValueStore(store.getPath()).getStringForKey("player_id"), "first-id")
        << "stored and flushed";
    host->answer("userId", "second-id");
    EXPECT_EQ(platform::KeyValueStore(store.getPath()).getStringForKey("player_id"), "second-id");
    EXPECT_TRUE(notifications.empty());
}

TEST_F(BridgeTest, ServerAnswerSetsTheAddressThenTellsTheScreen) {
    host->answer("server", "ws://10.0.0.5:8080");
    EXPECT_EQ(endPoints, std::vector<std::string>{"ws://10.0.0.5:8080"});
    EXPECT_EQ(notifications, std::vector<std::string>{"EVENT_MP_SERVER_FOUND"});
}

TEST_F(BridgeTest, OtherAnswersChangeNothing) {
    // A known value is written first, so that a stray overwrite by one of the answers below would
    // show.
    store.setStringForKey("player_id", "kept");
    store.flush();
    // Kinds are matched exactly: "userid" and "Server" differ from handled kinds only in case and
    // must be ignored.
    for (const char* kind : {"", "userid", "Server", "config"}) host->answer(kind, "value");
    EXPECT_EQ(platform::KeyValueStore(store.getPath()).getStringForKey("player_id"), "kept");
    EXPECT_TRUE(notifications.empty());
    EXPECT_TRUE(endPoints.empty());
}

TEST_F(BridgeTest, ACopiedAnswerSaysSoInANotice) {
    // Static so that the lambda can reach it without a capture, and cleared because it keeps its
    // contents if the test is repeated in one run.
    static std::vector<std::string> notices;
    notices.clear();
    GameManager::getInstance()->setNoticeShower([](const std::string& text) { notices.push_back(text); });
    host->answer("copied", "Play me in Tessaly: code ABC123");
    GameManager::getInstance()->setNoticeShower(nullptr);
    EXPECT_EQ(notices, std::vector<std::string>{"Copied to the clipboard"});
}

TEST_F(BridgeTest, StoreCallsSendTheirEventFirst) {
    // The flag lives in a singleton; clearing it first makes the check below prove that PCRateApp
    // set it.
    GameManager::getInstance()->setRateAppBtnClicked(false);
    PCShare();
    PCMoreApps();
    PCRateApp("home_screen");
    PCContactSupport();
    PCFirebaseRequest("server", "", "");
    EXPECT_EQ(calls, (std::vector<std::string>{"event share_app ", "shareApp", "event more_apps ", "moreApps",
                                               "event rate_app {\"triggered_by\":\"home_screen\"}", "rateApp",
                                               "support", "request server"}));
    EXPECT_TRUE(GameManager::getInstance()->isRateAppBtnClicked());
    EXPECT_EQ(PCGetCountryCode(), "NZ");
}

TEST_F(BridgeTest, RateTriggerTextIsEscapedIntoValidParameters) {
    PCRateApp("a \"quoted\" \\ trigger");
    ASSERT_FALSE(calls.empty());
    // The event is logged before rateApp, so it is entry 0; cutting off its name leaves the bare
    // JSON.
    const std::string params = calls[0].substr(std::string("event rate_app ").size());
    rapidjson::Document doc;
    ASSERT_FALSE(doc.Parse(params.c_str()).HasParseError()) << params;
    EXPECT_STREQ(doc["triggered_by"].GetString(), "a \"quoted\" \\ trigger");
}
