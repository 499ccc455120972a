#pragma once
// Plays the game's sounds: preload a file, play it once or looping at a volume, and pause,
// resume or stop it by the track id that play returned.
//
// AudioPlayer is the interface the game talks to; MixerAudioPlayer is the one that ships.
// A test may put a recording player in its place to see which sounds were asked for.
#include <string>

namespace platform {

class AudioPlayer {
public:
    static constexpr int kNoTrack = -1;

    virtual ~AudioPlayer() = default;

    // The game's player, a MixerAudioPlayer opened on first use.
    static AudioPlayer& getInstance();

    // Loads and decodes the file now, so the first play does not stall; false (with a message
    // on standard error) when the file is missing or cannot be decoded.
    virtual bool preload(const std::string& path) = 0;
    // Starts the file (loading it first if needed) at volume 0..1; returns a track id, or
    // kNoTrack when nothing could be played.
    virtual int play(const std::string& path, bool loop, float volume) = 0;
    virtual void pause(int trackId) = 0;
    virtual void resume(int trackId) = 0;
    virtual void stop(int trackId) = 0;
};

} // namespace platform
