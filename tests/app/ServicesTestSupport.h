#pragma once
// Helpers for the tests of the game's services: a store over a fresh temporary file, and an
// audio player that records what it was asked to play instead of playing it.
#include "platform/audio/AudioPlayer.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// A store in its own folder; restart() reopens it from the file as a new launch would.
struct StoreFile {
    TempDir dir;
    std::unique_ptr<platform::KeyValueStore> store =
        std::make_unique<platform::KeyValueStore>(dir.file("settings.json"));
    platform::KeyValueStore& restart() {
        store = std::make_unique<platform::KeyValueStore>(dir.file("settings.json"));
        return *store;
    }
};

class RecordingAudioPlayer : public platform::AudioPlayer {
public:
    struct Call {
        std::string what;  // "preload", "play", "preload-music", "play-music", "pause", "resume", "stop"
        std::string file;  // the file name after its last '/', for the preloads and plays
        int track = -1;
        bool loop = false;
        float volume = 0;
    };
    std::vector<Call> calls;

    bool preload(const std::string& path) override {
        calls.push_back({"preload", name(path)});
        return true;
    }
    int play(const std::string& path, bool loop, float volume) override {
        calls.push_back({"play", name(path), nextId, loop, volume});
        return nextId++;
    }
    bool preloadMusic(const std::string& path) override {
        calls.push_back({"preload-music", name(path)});
        return true;
    }
    int playMusic(const std::string& path, bool loop, float volume) override {
        calls.push_back({"play-music", name(path), nextId, loop, volume});
        return nextId++;
    }
    void pause(int id) override { calls.push_back({"pause", "", id}); }
    void resume(int id) override { calls.push_back({"resume", "", id}); }
    void stop(int id) override { calls.push_back({"stop", "", id}); }

    std::vector<std::string> summary() const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            out.push_back(c.what + (c.file.empty() ? "" : " " + c.file) +
                          (c.what.rfind("preload", 0) == 0 ? "" : " #" + std::to_string(c.track)));
        return out;
    }

private:
    static std::string name(const std::string& path) {
        auto slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    int nextId = 7;
};

} // namespace testing_support
