#pragma once
// Devices of the online mode for tests: each with its own settings, recent-opponents file,
// profile and engine, all talking to the real server on a loopback port. Network callbacks and
// file-write completions wait in one queue that the test runs on its own thread (the game
// thread); what each device's engine tells its listeners, and the notifications posted while
// one of its callbacks runs, are recorded under that device's name. The Director's clock only
// moves when the test advances it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/services/GameManager.h"
#include "online/client/MPEngine.h"
#include "online/client/OnlineManager.h"
#include "platform/host/HostBridge.h"
#include "platform/net/GameThreadQueue.h"
#include "platform/scene/Director.h"
#include "platform/scene/EventDispatcher.h"
#include "platform/storage/BackgroundWriter.h"
#include "platform/storage/FileSystem.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/TempDir.h"
#include "server/Server.h"

namespace onlinetest {

// A host that records analytics events instead of writing them.
class RecordingHost : public platform::HostBridge {
public:
    explicit RecordingHost(std::vector<std::string>& events_) : events(events_) {}
    void trackEvent(const std::string& name, const std::string& params) override {
        events.push_back(name + " " + params);
    }
    void rateApp() override {}
    void shareApp() override {}
    void moreApps() override {}
    void contactSupport() override {}
    std::string getCountryCode() override { return "NZ"; }
    void firebaseRequest(const std::string&, const std::string&, const std::string&) override {}

private:
    std::vector<std::string>& events;
};

// The test-side name of an engine event, as the notes record it.
inline std::string nameOf(MPEvent event) {
    switch (event) {
    case MPEvent::WaitingOnOpponent: return "waiting_on_opponent";
    case MPEvent::OpponentFound: return "opponent_found";
    case MPEvent::ServerDisconnect: return "server_disconnect";
    case MPEvent::NetworkDisconnect: return "network_disconnect";
    case MPEvent::ErrorResponse: return "error_response";
    case MPEvent::OnClosed: return "on_closed";
    case MPEvent::UnplayableToss: return "unplayable_toss";
    case MPEvent::OpponentAway: return "opponent_away";
    case MPEvent::OpponentBack: return "opponent_back";
    case MPEvent::Reconnecting: return "reconnecting";
    case MPEvent::Resumed: return "resumed";
    case MPEvent::InviteCodeReady: return "invite_code_ready";
    case MPEvent::InviteExpired: return "invite_expired";
    case MPEvent::JoinRefused: return "join_refused";
    }
    return "?";
}

inline std::vector<std::string> namesOf(std::initializer_list<MPEvent> events) {
    std::vector<std::string> out;
    for (MPEvent e : events) out.push_back(nameOf(e));
    return out;
}

// Writes what an engine tells into the notes, "<device> <event>" or "<device> message <a>".
class Recorder : public MPListener {
public:
    Recorder(std::string id_, std::vector<std::string>& notes_) : id(std::move(id_)), notes(notes_) {}
    void onEngineEvent(MPEvent event) override { notes.push_back(id + " " + nameOf(event)); }
    void onInGameMessage(const protocol::Payload& payload) override {
        notes.push_back(id + " message " + payload.action);
    }

private:
    std::string id;
    std::vector<std::string>& notes;
};

struct Device {
    std::string id;
    testing_support::TempDir dir;
    std::unique_ptr<platform::KeyValueStore> store;
    std::unique_ptr<platform::BackgroundWriter> writer;
    std::unique_ptr<OnlineManager> online;
    std::unique_ptr<MPEngine> engine;
    std::unique_ptr<Recorder> recorder;

    std::string opponentsFile() const { return dir.file(OnlineManager::kOpponentsFile); }
};

class OnlineTest : public ::testing::Test {
protected:
    // A server whose pings come fast enough for a test to see several; its turn clock keeps
    // the defaults, far longer than any test.
    static server::ServerOptions serverOptions() {
        server::ServerOptions o;
        o.port = 0;
        o.threads = 2;
        o.log = false;
        o.pingInterval = std::chrono::milliseconds(100);
        return o;
    }

    void SetUp() override {
        platform::Director::resetInstance();
        director = platform::Director::getInstance();
        platform::FileSystem::setAssetsPath(TESSALY_ASSETS_DIR);
        post = queue.poster();
        platform::HostBridge::setInstance(std::make_unique<RecordingHost>(analytics));
        listener = director->getEventDispatcher()->addCustomEventListener(
            "custom_event", [this](platform::EventCustom& e) { notes.push_back(current + " " + e.getPayload()); });
    }

    void TearDown() override {
        devices.clear();
        if (srv) srv->stop();
        queue.runPending();
        director->getEventDispatcher()->removeEventListener(listener);
        platform::HostBridge::setInstance(nullptr);
        platform::Director::resetInstance();
    }

    void startServer(server::ServerOptions o = serverOptions()) {
        if (srv) srv->stop();
        srv = std::make_unique<server::Server>(o);
        std::string error;
        ASSERT_TRUE(srv->start(error)) << error;
        url = "ws://127.0.0.1:" + std::to_string(srv->port());
    }


    // Tasks from this poster run as the named device's.
    platform::Poster posterFor(const std::string& id) {
        return [this, id](platform::Task task) {
            post([this, id, task = std::move(task)] {
                current = id;
                task();
                current.clear();
            });
        };
    }

    // A device whose player id is id; settings are set before the profile is made.
    Device& device(const std::string& id, const std::map<std::string, std::string>& settings = {}) {
        auto d = std::make_unique<Device>();
        d->id = id;
        d->store = std::make_unique<platform::KeyValueStore>(d->dir.file("settings.json"));
        d->store->setStringForKey("player_id", id);
        for (const auto& [key, value] : settings) d->store->setStringForKey(key, value);
        d->writer = std::make_unique<platform::BackgroundWriter>(posterFor(id));
        d->online = std::make_unique<OnlineManager>(*d->store, d->opponentsFile(), *d->writer);
        d->engine = std::make_unique<MPEngine>(*d->store, *d->online);
        d->recorder = std::make_unique<Recorder>(id, notes);
        d->engine->addListener(d->recorder.get());
        platform::WebSocketClient::Options options;
        options.poster = posterFor(id);
        d->engine->setSocketOptions(options);
        d->engine->setServerEndPoint(url);
        devices.push_back(std::move(d));
        return *devices.back();
    }

    // A server message handed to a device's engine as if its socket had delivered it.
    void feed(Device& d, const std::string& text) { d.engine->onMessage(nullptr, text); }

    // Runs callbacks as they come until done() holds (false after a generous limit).
    bool runUntil(const std::function<bool()>& done) { return queue.runUntil(done); }

    int count(const std::string& who, const std::string& note) const {
        return int(std::count(notes.begin(), notes.end(), who + " " + note));
    }
    bool heard(const std::string& who, const std::string& note) const { return count(who, note) > 0; }
    int count(const std::string& who, MPEvent event) const { return count(who, nameOf(event)); }
    bool heard(const std::string& who, MPEvent event) const { return count(who, event) > 0; }
    int countAll(MPEvent event) const {
        int n = 0;
        for (const auto& d : devices) n += count(d->id, event);
        return n;
    }
    // What one device posted, in order.
    std::vector<std::string> notesOf(const std::string& who) const {
        std::vector<std::string> out;
        for (const auto& n : notes)
            if (n.compare(0, who.size() + 1, who + " ") == 0) out.push_back(n.substr(who.size() + 1));
        return out;
    }

    // first asks for a quick match, then second: the server pairs them with first as creator,
    // and both have heard the toss.
    bool match(Device& first, Device& second) {
        first.engine->quickMatch();
        if (!runUntil([&] { return heard(first.id, MPEvent::WaitingOnOpponent); })) return false;
        second.engine->quickMatch();
        return runUntil([&] {
            return heard(first.id, MPEvent::OpponentFound) && heard(second.id, MPEvent::OpponentFound);
        });
    }

    platform::Director* director = nullptr;
    testing_support::GameThreadQueue queue;
    platform::Poster post;
    std::unique_ptr<server::Server> srv;
    std::string url;
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<std::string> notes;      // "<device> <event>", "<device> message <a>", "<device> <notification>"
    std::string current;                 // the device whose callback is running
    platform::EventListenerCustom* listener = nullptr;
    std::vector<std::string> analytics;  // "<event> <parameters>"
};

} // namespace onlinetest
