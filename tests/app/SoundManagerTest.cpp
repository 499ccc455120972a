/*
 * Checks which player calls SoundManager makes for preloading, effects and music, and that its two
 * switches are stored. Each test builds a manager over a temporary settings file and a recording
 * player, acts on it, then compares the recorded calls. Reopening the file through restart()
 * stands for a new launch.
 */
#include "app/ServicesTestSupport.h"
#include "app/services/SoundManager.h"

#include <gtest/gtest.h>

using testing_support::RecordingAudioPlayer;
using testing_support::StoreFile;
using Calls = std::vector<std::string>;

struct SoundManagerTest : ::testing::Test {
    StoreFile file;
    RecordingAudioPlayer player;
};

TEST_F(SoundManagerTest, PreloadsTheNineFilesInOrderWithTheMusicStreamed) {
    SoundManager sm(*file.store, player);
    sm.preloadSounds();
    EXPECT_EQ(player.summary(),
              (Calls{"preload popup.mp3", "preload click.mp3", "preload connect.mp3", "preload connect_reward.mp3",
                     "preload board_load.mp3", "preload win.mp3", "preload lose.mp3", "preload timer_tick.mp3",
                     "preload-music bg.mp3"}));
    // rfind with position 0 matches only at the start of the text, so "preload" does not count as
    // "play": preloading must start no sound.
    for (const auto& c : player.calls) EXPECT_EQ(c.what.rfind("play", 0), std::string::npos);
}

TEST_F(SoundManagerTest, EffectsPlayOnceAtFullVolumeAndNotAtAllWhenOff) {
    SoundManager sm(*file.store, player);
    EXPECT_TRUE(sm.isSoundEnabled());
    const int first = sm.playSound("connect.mp3");
    const int second = sm.playSound("connect.mp3");
    EXPECT_NE(first, second) << "every call starts an effect";
    // Has to hold before the entries are indexed below.
    ASSERT_EQ(player.calls.size(), 2u);
    EXPECT_FALSE(player.calls[0].loop);
    EXPECT_FLOAT_EQ(player.calls[0].volume, 1.0f);

    sm.setSoundEnabled(false);
    EXPECT_EQ(sm.playSound("popup.mp3"), -1);
    EXPECT_EQ(player.calls.size(), 2u) << "nothing played, and the effects already playing go on";
    // restart() destroys the store that sm was built on, so this comes last and sm is not used
    // after it.
    EXPECT_FALSE(SoundManager(file.restart(), player).isSoundEnabled()) << "the switch is stored";
}

TEST_F(SoundManagerTest, MusicOffAtFirstStartNeverStartsUntilSwitchedOn) {
    // Set before the manager is built, as if an earlier launch had switched the music off.
    file.store->setBoolForKey("music_enabled", false);
    SoundManager sm(*file.store, player);
    sm.playMusic();
    sm.stopMusic();  // going to the background
    sm.playMusic();  // and back
    EXPECT_TRUE(player.calls.empty());
    EXPECT_EQ(sm.getMusicTrackId(), -1);

    sm.setMusicEnabled(true);
    // The recording player numbers its tracks from 7, and the silent calls above used up no
    // number, so the first track is #7.
    EXPECT_EQ(player.summary(), (Calls{"play-music bg.mp3 #7"}));
    EXPECT_TRUE(player.calls[0].loop);
    EXPECT_FLOAT_EQ(player.calls[0].volume, 0.6f);
    EXPECT_TRUE(SoundManager(file.restart(), player).isMusicEnabled());
}

TEST_F(SoundManagerTest, BackgroundAndBackResumesTheSameTrack) {
    SoundManager sm(*file.store, player);
    sm.playMusic();
    sm.stopMusic();
    sm.playMusic();
    sm.setMusicEnabled(false);
    sm.stopMusic();
    sm.playMusic();  // back from the background with music off: stays silent
    sm.setMusicEnabled(true);
    // Switching off pauses the track, and stopMusic pauses it again, hence two pauses in a row.
    // The playMusic call while music is off adds nothing, and switching on resumes #7 instead of
    // starting a new track.
    EXPECT_EQ(player.summary(),
              (Calls{"play-music bg.mp3 #7", "pause #7", "resume #7", "pause #7", "pause #7", "resume #7"}));
}
