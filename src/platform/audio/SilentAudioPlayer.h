#pragma once
// The player of runs without sound output (headless): it opens no audio device and decodes
// nothing, so starting and ending such a run costs no audio thread. It still checks that every
// file it is given exists, and keeps each track's paused state, so the game behaves as it does
// with sound.
#include "platform/audio/AudioPlayer.h"

#include <set>
#include <string>

namespace platform {

class SilentAudioPlayer : public AudioPlayer {
public:
    bool preload(const std::string& path) override;
    int play(const std::string& path, bool loop, float volume) override;
    bool preloadMusic(const std::string& path) override { return preload(path); }
    int playMusic(const std::string& path, bool loop, float volume) override;
    void pause(int trackId) override;
    void resume(int trackId) override;
    void stop(int trackId) override;

    // A track is playing from its play until stop (nothing ends by itself here).
    bool isPlaying(int trackId) const;
    bool isPaused(int trackId) const;
    const std::string& getLastError() const { return lastError; }

private:
    std::string lastError;
    std::set<std::string> checked;  // files known to exist
    std::set<int> playing, paused;
    int musicTrack = kNoTrack;
    int nextTrackId = 1;
};

} // namespace platform
