/*
 * Plays effects on SDL_mixer channels and one music stream beside them, falling back to SDL's
 * dummy driver when no device can be used. Files are loaded once per path and kept until the
 * destructor. Each successful start takes a new id from nextTrackId; channelTrack holds the id
 * last started on each channel and musicTrack that of the music, and pause, resume, stop and the
 * queries look their id up there. When even the dummy driver fails, opened is false, loads are
 * refused and the play methods return kNoTrack.
 */
#include "platform/audio/MixerAudioPlayer.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace platform {

// Has no destructor of its own: MixerAudioPlayer frees the contents while the mixer is still open.
// Only successful loads are stored, so a path that failed is tried again on the next call.
struct MixerAudioPlayer::Loaded {
    std::map<std::string, Mix_Chunk*> chunks;
    std::map<std::string, Mix_Music*> musics;

    Mix_Chunk* chunk(const std::string& path, bool opened, std::string& lastError);
    Mix_Music* music(const std::string& path, bool opened, std::string& lastError);
};

namespace {

constexpr int kChannels = 32;

// Stereo, mixed in blocks of 1024 sample frames; at 44100 Hz a block is about 23 ms of sound.
bool openDevice() { return Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) == 0; }

extern "C" void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// The sound library SDL opens on Linux prints each step of a failed device search to standard
// error ("ALSA lib confmisc.c:855:(parse_card) cannot find card '0'", nine lines on a machine
// without a sound card) before our own one-line account of what happened. SDL loads it at run
// time, so it is reached the same way, and the game links nothing more for it.
void silenceAlsaMessages() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(ignoreAlsaMessage);
    // Kept loaded: SDL holds the same library and the handler must stay valid.
}

} // namespace

MixerAudioPlayer::MixerAudioPlayer() : loaded(std::make_unique<Loaded>()) { opened = openMixer(); }

MixerAudioPlayer::~MixerAudioPlayer() {
    if (!opened) return;
    // Playback ends before the data is freed, and the data is freed before the mixer that decodes
    // it closes.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [path, chunk] : loaded->chunks) Mix_FreeChunk(chunk);
    for (auto& [path, music] : loaded->musics) Mix_FreeMusic(music);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool MixerAudioPlayer::openMixer() {
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    // Has to precede SDL_InitSubSystem(), whose device search prints the messages.
    silenceAlsaMessages();
    // No sound card, no sound server: decode and mix into nothing on SDL's "dummy" driver
    // rather than lose the checks that every sound file loads.
    std::string why;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
        // Override priority beats a driver set in the environment; the reset below keeps later
        // audio starts from being forced onto the dummy driver.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        bool ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (!ok) {
            lastError = std::string("no audio: ") + SDL_GetError();
            std::fprintf(stderr, "tessaly: warning: %s\n", lastError.c_str());
            return false;
        }
        silent = true;
    }
    if (!openDevice()) {
        if (why.empty()) why = Mix_GetError();
        // The subsystem may be shared with other code: switch its driver rather than restart it.
        if (SDL_AudioInit("dummy") != 0 || !openDevice()) {
            lastError = std::string("no audio: ") + Mix_GetError();
            std::fprintf(stderr, "tessaly: warning: %s\n", lastError.c_str());
            // Balances the successful SDL_InitSubSystem() above; the earlier failure return has no
            // start to undo.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        silent = true;
    }
    if (silent) {
        std::fprintf(stderr, "tessaly: no audio device (%s); sounds play silently\n", why.c_str());
    } else {
        const char* driver = SDL_GetCurrentAudioDriver();
        // A dummy or disk driver chosen from outside opens without an error, yet nothing is heard,
        // so it counts as silent too.
        silent = driver && (std::string(driver) == "dummy" || std::string(driver) == "disk");
    }
    Mix_AllocateChannels(kChannels);
    channelTrack.assign(kChannels, kNoTrack);
    return true;
}

Mix_Chunk* MixerAudioPlayer::Loaded::chunk(const std::string& path, bool opened, std::string& lastError) {
    auto it = chunks.find(path);
    if (it != chunks.end()) return it->second;
    if (!opened) {
        lastError = "cannot load " + path + ": audio is not open";
        return nullptr;
    }
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    // The 1 makes SDL_mixer close the file, also when decoding fails. Despite its name the call
    // reads other formats than WAV too.
    Mix_Chunk* chunk = file ? Mix_LoadWAV_RW(file, 1) : nullptr;
    if (!chunk) {
        lastError = "cannot load sound " + path + ": " + (file ? Mix_GetError() : "no such file");
        std::fprintf(stderr, "tessaly: warning: %s\n", lastError.c_str());
        return nullptr;
    }
    chunks[path] = chunk;
    return chunk;
}

bool MixerAudioPlayer::preload(const std::string& path) { return loaded->chunk(path, opened, lastError) != nullptr; }

Mix_Music* MixerAudioPlayer::Loaded::music(const std::string& path, bool opened, std::string& lastError) {
    auto it = musics.find(path);
    if (it != musics.end()) return it->second;
    if (!opened) {
        lastError = "cannot load " + path + ": audio is not open";
        return nullptr;
    }
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    // The stream keeps the file open and reads it as it plays.
    Mix_Music* music = file ? Mix_LoadMUS_RW(file, 1) : nullptr;
    if (!music) {
        lastError = "cannot load music " + path + ": " + (file ? Mix_GetError() : "no such file");
        std::fprintf(stderr, "tessaly: warning: %s\n", lastError.c_str());
        return nullptr;
    }
    musics[path] = music;
    return music;
}

bool MixerAudioPlayer::preloadMusic(const std::string& path) { return loaded->music(path, opened, lastError) != nullptr; }

int MixerAudioPlayer::playMusic(const std::string& path, bool loop, float volume) {
    Mix_Music* music = loaded->music(path, opened, lastError);
    if (!music) return kNoTrack;
    if (Mix_PlayMusic(music, loop ? -1 : 0) != 0) {
        lastError = "cannot play " + path + ": " + Mix_GetError();
        return kNoTrack;
    }
    // Rounds to the mixer's scale of 0 to 128: 0.7 gives 89.6 + 0.5, cut to 90. The clamp matters
    // below 0, where the mixer would only report the volume.
    Mix_VolumeMusic(int(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
    // The new id replaces the old one, so calls with the previous track's id no longer reach the
    // music.
    musicTrack = nextTrackId++;
    return musicTrack;
}

int MixerAudioPlayer::play(const std::string& path, bool loop, float volume) {
    Mix_Chunk* chunk = loaded->chunk(path, opened, lastError);
    if (!chunk) return kNoTrack;
    // -1 picks a free channel; with all of them busy the call fails and the new effect is dropped,
    // leaving the running ones alone.
    int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0) {
        lastError = "cannot play " + path + ": " + Mix_GetError();
        return kNoTrack;
    }
    Mix_Volume(channel, int(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
    int id = nextTrackId++;
    if (size_t(channel) >= channelTrack.size()) channelTrack.resize(size_t(channel) + 1, kNoTrack);
    // Overwrites the id of the sound that used this channel before, so a stale id cannot pause or
    // stop the new one.
    channelTrack[size_t(channel)] = id;
    return id;
}

int MixerAudioPlayer::channelOf(int trackId) const {
    // Idle slots hold kNoTrack, so searching for it would match a channel.
    if (trackId == kNoTrack) return -1;
    auto it = std::find(channelTrack.begin(), channelTrack.end(), trackId);
    return it == channelTrack.end() ? -1 : int(it - channelTrack.begin());
}

void MixerAudioPlayer::pause(int trackId) {
    if (trackId != kNoTrack && trackId == musicTrack) {
        Mix_PauseMusic();
        return;
    }
    int ch = channelOf(trackId);
    // The id stays in channelTrack after a sound ends by itself, hence the check that the channel
    // still plays.
    if (ch >= 0 && Mix_Playing(ch)) Mix_Pause(ch);
}

void MixerAudioPlayer::resume(int trackId) {
    if (trackId != kNoTrack && trackId == musicTrack) {
        Mix_ResumeMusic();
        return;
    }
    int ch = channelOf(trackId);
    if (ch >= 0 && Mix_Playing(ch)) Mix_Resume(ch);
}

void MixerAudioPlayer::stop(int trackId) {
    if (trackId != kNoTrack && trackId == musicTrack) {
        Mix_HaltMusic();
        musicTrack = kNoTrack;
        return;
    }
    int ch = channelOf(trackId);
    if (ch < 0) return;
    Mix_HaltChannel(ch);
    channelTrack[size_t(ch)] = kNoTrack;
}

bool MixerAudioPlayer::isPlaying(int trackId) const {
    // The mixer counts paused music as playing.
    if (trackId != kNoTrack && trackId == musicTrack) return Mix_PlayingMusic() && !Mix_PausedMusic();
    int ch = channelOf(trackId);
    return ch >= 0 && Mix_Playing(ch) && !Mix_Paused(ch);
}

// A track that has ended is neither paused nor playing, which is why the mixer is first asked
// whether it still plays; an unknown id gives false as well.
bool MixerAudioPlayer::isPaused(int trackId) const {
    if (trackId != kNoTrack && trackId == musicTrack) return Mix_PlayingMusic() && Mix_PausedMusic();
    int ch = channelOf(trackId);
    return ch >= 0 && Mix_Playing(ch) && Mix_Paused(ch);
}

} // namespace platform
