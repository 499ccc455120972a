#pragma once
// Plays the game's sounds: preload a file, play it once or looping at a volume, and pause,
// resume or stop it by the track id that play returned. Short effects are decoded whole when
// preloaded; the long music track is streamed, decoded a little at a time as it plays.
//
// AudioPlayer is the interface the game talks to; MixerAudioPlayer is the one that ships and
// SilentAudioPlayer the one of runs without sound output. A test may put a recording player in
// their place to see which sounds were asked for.
#include <string>

namespace platform {

class AudioPlayer {
public:
    static constexpr int kNoTrack = -1;

    virtual ~AudioPlayer() = default;

    // The game's player, made on first use: a MixerAudioPlayer, or a SilentAudioPlayer once
    // useSilentPlayer() has been called.
    static AudioPlayer& getInstance();
    // For runs that have no sound output (headless): the game's player then opens no audio
    // device at all. Call before the first use of getInstance().
    static void useSilentPlayer();

    // Loads and decodes an effect now, so the first play does not stall; false (with a message
    // on standard error) when the file is missing or cannot be decoded.
    virtual bool preload(const std::string& path) = 0;
    // Starts an effect (loading it first if needed) at volume 0..1; returns a track id, or
    // kNoTrack when nothing could be played.
    virtual int play(const std::string& path, bool loop, float volume) = 0;
    // Opens a streamed track now, so a missing or unreadable file is reported before it is
    // needed; nothing of it is decoded yet.
    virtual bool preloadMusic(const std::string& path) = 0;
    // Starts a streamed track; one plays at a time, so this stops the one before. A track id,
    // or kNoTrack.
    virtual int playMusic(const std::string& path, bool loop, float volume) = 0;
    // By the id of an effect or of a streamed track.
    virtual void pause(int trackId) = 0;
    virtual void resume(int trackId) = 0;
    virtual void stop(int trackId) = 0;
};

} // namespace platform
