#pragma once
// Every sound of the game goes through here: short effects by file name and the one looping
// background track, honouring the player's effects and music switches (kept in the store).
// Lives from first use to the end of the process.
#include <string>
#include <vector>

namespace platform {
class AudioPlayer;
class KeyValueStore;
}

class SoundManager {
public:
    static SoundManager* getInstance();

    // A manager over the given store and player (the singleton uses the game's shared ones).
    SoundManager(platform::KeyValueStore& store, platform::AudioPlayer& player);
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    bool init() { return true; }

    // The game's sound files under "soundFiles/", in preload order (the music, streamed, last).
    static const std::vector<std::string>& getSoundFiles();
    void preloadSounds();

    // Plays "soundFiles/" + name once at full volume; the track id, or -1 when effects are off.
    int playSound(const std::string& name);
    bool isSoundEnabled();
    void setSoundEnabled(bool enabled);

    // Starts the background track, or resumes it where it was paused; nothing with music off.
    void playMusic();
    // Pauses the background track (playMusic resumes it).
    void stopMusic();
    bool isMusicEnabled();
    void setMusicEnabled(bool enabled);
    int getMusicTrackId() const { return musicTrackId; }

    // Plays through another player from now on (a test's recording one); the music starts anew
    // on it.
    void setAudioPlayer(platform::AudioPlayer& other);

private:
    platform::KeyValueStore& store;
    platform::AudioPlayer* player;
    int musicTrackId = -1;
};
