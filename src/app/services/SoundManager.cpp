/*
 * Turns sound names into asset paths and plays them through the current player, after checking the
 * switches in the store. The switches are read from the store on each call and not cached, so a
 * change counts from the next sound on. The music is tracked by one id: -1 means no track to
 * resume, and any other value is a track that is paused and resumed, not started again.
 */
#include "app/services/SoundManager.h"

#include "platform/audio/AudioPlayer.h"
#include "platform/storage/FileSystem.h"
#include "platform/storage/KeyValueStore.h"

namespace {

constexpr const char* kSoundEnabledKey = "sound_enabled";
constexpr const char* kMusicEnabledKey = "music_enabled";
constexpr const char* kMusicFile = "bg.mp3";
constexpr float kMusicVolume = 0.6f;

std::string soundPath(const std::string& name) {
    return platform::FileSystem::fullPathForAsset("soundFiles/" + name);
}

} // namespace

SoundManager* SoundManager::getInstance() {
    static SoundManager instance(platform::KeyValueStore::getInstance(), platform::AudioPlayer::getInstance());
    return &instance;
}

SoundManager::SoundManager(platform::KeyValueStore& store_, platform::AudioPlayer& player_)
    : store(store_), player(&player_) {}

void SoundManager::setAudioPlayer(platform::AudioPlayer& other) {
    player = &other;
    // A track id belongs to the player that gave it, so the old one must not be used to resume or
    // pause on the new player.
    musicTrackId = -1;
}

const std::vector<std::string>& SoundManager::getSoundFiles() {
    static const std::vector<std::string> files = {
        "popup.mp3", "click.mp3", "connect.mp3", "connect_reward.mp3", "board_load.mp3",
        "win.mp3",   "lose.mp3",  "timer_tick.mp3", kMusicFile,
    };
    return files;
}

void SoundManager::preloadSounds() {
    // A file that fails is reported by the player; the game plays on without that sound. The
    // music is only opened here: it is streamed as it plays.
    for (const auto& name : getSoundFiles()) {
        if (name == kMusicFile) player->preloadMusic(soundPath(name));
        else player->preload(soundPath(name));
    }
}

int SoundManager::playSound(const std::string& name) {
    if (!isSoundEnabled()) return -1;
    return player->play(soundPath(name), false, 1.0f);
}

// With nothing stored yet, effects count as on.
bool SoundManager::isSoundEnabled() { return store.getBoolForKey(kSoundEnabledKey, true); }

void SoundManager::setSoundEnabled(bool enabled) {
    store.setBoolForKey(kSoundEnabledKey, enabled);
    store.flush();
}

void SoundManager::playMusic() {
    if (!isMusicEnabled()) return;
    if (musicTrackId != -1) {
        player->resume(musicTrackId);
        return;
    }
    musicTrackId = player->playMusic(soundPath(kMusicFile), true, kMusicVolume);
}

void SoundManager::stopMusic() {
    // The id is kept, so the next playMusic resumes this track and does not start a second one
    // over it.
    if (musicTrackId != -1) player->pause(musicTrackId);
}

bool SoundManager::isMusicEnabled() { return store.getBoolForKey(kMusicEnabledKey, true); }

void SoundManager::setMusicEnabled(bool enabled) {
    store.setBoolForKey(kMusicEnabledKey, enabled);
    store.flush();
    // The switch must be stored before this call, because playMusic reads it again and would
    // return at once on the old value.
    if (enabled) playMusic();
    else if (musicTrackId != -1) player->pause(musicTrackId);
}
