#pragma once
// The shipped audio player over SDL2_mixer. An effect is decoded into memory when it is loaded
// and each play of it takes a mixer channel, so effects overlap. The music goes through the
// mixer's one music stream, which decodes from the file as it plays: a long track costs neither
// start-up time nor megabytes of samples.
//
// When no audio device can be opened (a server, CI, headless runs) it opens the mixer on SDL's
// silent "dummy" driver instead: files are still really decoded, so a missing or broken sound
// is reported, and plays run silently.
#include "platform/audio/AudioPlayer.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class MixerAudioPlayer : public AudioPlayer {
public:
    MixerAudioPlayer();
    ~MixerAudioPlayer() override;
    MixerAudioPlayer(const MixerAudioPlayer&) = delete;
    MixerAudioPlayer& operator=(const MixerAudioPlayer&) = delete;

    bool preload(const std::string& path) override;
    int play(const std::string& path, bool loop, float volume) override;
    bool preloadMusic(const std::string& path) override;
    int playMusic(const std::string& path, bool loop, float volume) override;
    void pause(int trackId) override;
    void resume(int trackId) override;
    void stop(int trackId) override;

    // False only when not even the silent driver could be opened.
    bool isOpen() const { return opened; }
    // True when playing on the silent driver.
    bool isSilent() const { return silent; }
    bool isPlaying(int trackId) const;
    bool isPaused(int trackId) const;
    // The last load or play failure, for messages.
    const std::string& getLastError() const { return lastError; }

private:
    bool openMixer();
    int channelOf(int trackId) const;

    bool opened = false;
    bool silent = false;
    std::string lastError;
    // The loaded effects and music streams, by path.
    struct Loaded;
    std::unique_ptr<Loaded> loaded;
    // The track now holding each mixer channel; a finished track's channel may be reused by a
    // newer one, which must not be paused through the old id.
    std::vector<int> channelTrack;
    int musicTrack = kNoTrack;  // the track on the music stream, if any
    int nextTrackId = 1;
};

} // namespace platform
