/*
 * Checks that SilentAudioPlayer refuses missing files and tracks play, pause, resume and stop by
 * id, with no decoding and no audio device.
 */
#include "platform/audio/SilentAudioPlayer.h"
#include "platform/storage/FileSystem.h"
#include "platform/storage/TempDir.h"

#include <gtest/gtest.h>

using platform::AudioPlayer;
using platform::SilentAudioPlayer;
using testing_support::TempDir;

TEST(SilentAudioPlayer, ChecksFilesAndKeepsTrackStatesWithoutADevice) {
    TempDir dir;
    const std::string sound = dir.file("click.mp3"), missing = dir.file("absent.mp3");
    // Plain text under an .mp3 name: preload must accept it, which a player that decoded its files
    // would not do.
    ASSERT_TRUE(platform::FileSystem::writeFileAtomically(sound, "not decoded here"));
    SilentAudioPlayer player;

    EXPECT_TRUE(player.preload(sound));
    EXPECT_FALSE(player.preloadMusic(missing));
    EXPECT_NE(player.getLastError().find(missing), std::string::npos);
    EXPECT_EQ(player.play(missing, false, 1.0f), AudioPlayer::kNoTrack);

    const int effect = player.play(sound, false, 1.0f);
    const int music = player.playMusic(sound, true, 0.6f);
    ASSERT_NE(effect, AudioPlayer::kNoTrack);
    ASSERT_NE(music, effect);
    player.pause(music);
    EXPECT_TRUE(player.isPaused(music));
    EXPECT_TRUE(player.isPlaying(effect));
    player.resume(music);
    EXPECT_TRUE(player.isPlaying(music));

    // No stop is called in between, so it is the second playMusic that ends the first track.
    const int next = player.playMusic(sound, true, 0.6f);
    EXPECT_FALSE(player.isPlaying(music)) << "one music track at a time";
    EXPECT_TRUE(player.isPlaying(next));
    player.stop(effect);
    EXPECT_FALSE(player.isPlaying(effect));
}
