/*
 * Plays generated WAV tones and undecodable bytes through MixerAudioPlayer and checks the track
 * states it reports. Each test writes its files into its own TempDir, opens a player, and follows
 * the ids that play and playMusic return through pause, resume and stop, with
 * AudioPlayer::kNoTrack meaning nothing started. No test waits for a sound to end, so the state
 * checks depend on the tones outlasting them. The last test changes SDL_AUDIODRIVER for the whole
 * process and puts it back before it ends.
 */
#include "platform/audio/MixerAudioPlayer.h"
#include "platform/storage/FileSystem.h"
#include "platform/storage/TempDir.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>

using platform::AudioPlayer;
using platform::FileSystem;
using platform::MixerAudioPlayer;
using testing_support::TempDir;

namespace {

// Low byte first, as RIFF requires, whatever the host's byte order: 0x1234 is appended as 34 12.
void put16(std::string& s, uint16_t v) { s += char(v & 0xff); s += char(v >> 8); }
// The low half goes first too, so 22050 (0x5622) becomes 22 56 00 00.
void put32(std::string& s, uint32_t v) { put16(s, uint16_t(v & 0xffff)); put16(s, uint16_t(v >> 16)); }

// A mono 16-bit PCM tone, long enough to still be playing while the test looks at it.
std::string toneWav(double seconds, double hz) {
    const uint32_t rate = 22050;
    // The cast drops a fractional sample; 5.0 seconds gives 110250 samples, or 220500 bytes of
    // data.
    const uint32_t samples = uint32_t(seconds * rate);
    std::string data;
    for (uint32_t i = 0; i < samples; ++i)
        put16(data, uint16_t(int16_t(8000 * std::sin(2 * M_PI * hz * i / rate))));
    std::string wav = "RIFF";
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the fmt chunk, 8 of
    // the data header, then the samples. Five seconds gives 220536.
    put32(wav, uint32_t(36 + data.size()));
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);         // PCM
    put16(wav, 1);         // mono
    put32(wav, rate);
    put32(wav, rate * 2);  // bytes per second
    put16(wav, 2);         // block align
    put16(wav, 16);        // bits
    wav += "data";
    put32(wav, uint32_t(data.size()));
    return wav + data;
}

} // namespace

TEST(MixerAudioPlayer, DecodesPlaysPausesAndResumesAGeneratedSound) {
    TempDir dir;
    const std::string tone = dir.file("tone.wav");
    ASSERT_TRUE(FileSystem::writeFileAtomically(tone, toneWav(5.0, 440)));

    MixerAudioPlayer player;
    ASSERT_TRUE(player.isOpen()) << player.getLastError();
    ASSERT_TRUE(player.preload(tone)) << player.getLastError();

    // One file on two tracks at once must give two ids, because pause and stop below address a
    // track by its id.
    const int music = player.play(tone, true, 0.6f);
    const int effect = player.play(tone, false, 1.0f);
    ASSERT_NE(music, AudioPlayer::kNoTrack);
    ASSERT_NE(effect, AudioPlayer::kNoTrack);
    EXPECT_NE(music, effect);
    EXPECT_TRUE(player.isPlaying(music));

    player.pause(music);
    EXPECT_TRUE(player.isPaused(music));
    EXPECT_TRUE(player.isPlaying(effect)) << "pausing one track leaves the others";
    player.resume(music);
    EXPECT_TRUE(player.isPlaying(music));

    player.stop(effect);
    EXPECT_FALSE(player.isPlaying(effect));
    player.pause(effect);  // a finished track's id is harmless
    EXPECT_TRUE(player.isPlaying(music));
}

TEST(MixerAudioPlayer, StreamedMusicPausesResumesAndGivesWayToTheNextTrack) {
    TempDir dir;
    const std::string tone = dir.file("tone.wav");
    ASSERT_TRUE(FileSystem::writeFileAtomically(tone, toneWav(5.0, 330)));

    MixerAudioPlayer player;
    ASSERT_TRUE(player.isOpen()) << player.getLastError();
    ASSERT_TRUE(player.preloadMusic(tone)) << player.getLastError();
    const int effect = player.play(tone, false, 1.0f);
    const int music = player.playMusic(tone, true, 0.6f);
    ASSERT_NE(music, AudioPlayer::kNoTrack) << player.getLastError();
    EXPECT_NE(music, effect);
    EXPECT_TRUE(player.isPlaying(music));

    player.pause(music);
    EXPECT_TRUE(player.isPaused(music));
    EXPECT_TRUE(player.isPlaying(effect)) << "the music stream is apart from the effects";
    // The effect is paused before the music resumes; otherwise a resume that reached every track
    // would go unnoticed.
    player.pause(effect);
    player.resume(music);
    EXPECT_TRUE(player.isPlaying(music));
    EXPECT_TRUE(player.isPaused(effect)) << "resuming the music resumes nothing else";

    // No stop comes first: starting the next music is itself what ends the current one.
    const int next = player.playMusic(tone, false, 1.0f);
    ASSERT_NE(next, AudioPlayer::kNoTrack);
    EXPECT_FALSE(player.isPlaying(music));
    // Resuming alone would prove nothing, as the next track is already playing; the pause after it
    // is what would show an old id still reaching the stream.
    player.resume(music);  // an old music id no longer reaches the stream
    player.pause(music);
    EXPECT_TRUE(player.isPlaying(next));
    player.stop(next);
    EXPECT_FALSE(player.isPlaying(next));
}

TEST(MixerAudioPlayer, MissingAndBrokenFilesAreReportedAndPlayNothing) {
    TempDir dir;
    // This file can be opened but not decoded, while absent.mp3 cannot even be opened, so the loop
    // covers both ways to fail.
    ASSERT_TRUE(FileSystem::writeFileAtomically(dir.file("broken.mp3"), std::string(4000, '\x5a')));
    MixerAudioPlayer player;
    ASSERT_TRUE(player.isOpen());
    for (const std::string& path : {dir.file("absent.mp3"), dir.file("broken.mp3")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(player.preload(path));
        EXPECT_NE(player.getLastError().find(path), std::string::npos);
        EXPECT_EQ(player.play(path, false, 1.0f), AudioPlayer::kNoTrack);
        EXPECT_FALSE(player.preloadMusic(path));
        EXPECT_NE(player.getLastError().find(path), std::string::npos);
        EXPECT_EQ(player.playMusic(path, true, 1.0f), AudioPlayer::kNoTrack);
    }
}

TEST(MixerAudioPlayer, FallsBackToSilentPlaybackWithoutADevice) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    // A later setenv may invalidate the pointer from getenv, so the text is copied now and old
    // serves afterwards as a was-it-set flag.
    const std::string saved = old ? old : "";
    ::setenv("SDL_AUDIODRIVER", "no_such_audio_driver", 1);
    TempDir dir;
    ASSERT_TRUE(FileSystem::writeFileAtomically(dir.file("tone.wav"), toneWav(1.0, 660)));
    {
        // The inner scope destroys the player before the driver variable is restored.
        MixerAudioPlayer player;
        EXPECT_TRUE(player.isOpen()) << player.getLastError();
        EXPECT_TRUE(player.isSilent());
        EXPECT_TRUE(player.preload(dir.file("tone.wav"))) << player.getLastError();
        EXPECT_NE(player.play(dir.file("tone.wav"), false, 1.0f), AudioPlayer::kNoTrack);
    }
    // Unset and empty are different states, so a variable that was absent is removed rather than
    // set to "".
    if (old) ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else ::unsetenv("SDL_AUDIODRIVER");
}
