/*
 * Tracks playback without making sound: each successful play hands out a fresh id, and the sets
 * playing and paused record its state. Both kinds of play go through preload first, which opens a
 * path until that once succeeds and then remembers it in checked. A failed check sets lastError
 * and the play returns kNoTrack.
 */
#include "platform/audio/SilentAudioPlayer.h"

#include <cstdio>

namespace platform {

bool SilentAudioPlayer::preload(const std::string& path) {
    if (checked.count(path)) return true;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        lastError = "cannot load sound " + path + ": no such file";
        std::fprintf(stderr, "tessaly: warning: %s\n", lastError.c_str());
        return false;
    }
    std::fclose(file);
    checked.insert(path);
    return true;
}

int SilentAudioPlayer::play(const std::string& path, bool, float) {
    if (!preload(path)) return kNoTrack;
    const int id = nextTrackId++;
    playing.insert(id);
    return id;
}

int SilentAudioPlayer::playMusic(const std::string& path, bool loop, float volume) {
    if (!preload(path)) return kNoTrack;
    // Comes after the file check, so a missing file leaves the current music running.
    stop(musicTrack);
    musicTrack = play(path, loop, volume);
    return musicTrack;
}

void SilentAudioPlayer::pause(int trackId) {
    if (playing.count(trackId)) paused.insert(trackId);
}

void SilentAudioPlayer::resume(int trackId) { paused.erase(trackId); }

void SilentAudioPlayer::stop(int trackId) {
    playing.erase(trackId);
    paused.erase(trackId);
}

bool SilentAudioPlayer::isPlaying(int trackId) const { return playing.count(trackId) && !paused.count(trackId); }

bool SilentAudioPlayer::isPaused(int trackId) const { return paused.count(trackId) > 0; }

} // namespace platform
