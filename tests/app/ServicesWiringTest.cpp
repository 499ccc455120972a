// The services as the running game wires them: the real mixer over the game's own sound files,
// and worker-thread results arriving on the Director's frame.
#include "app/services/PlatformBridge.h"
#include "app/services/SoundManager.h"
#include "platform/audio/MixerAudioPlayer.h"
#include "platform/host/HostBridge.h"
#include "platform/scene/Director.h"
#include "platform/storage/FileSystem.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PropertyList.h"

#include <gtest/gtest.h>

TEST(ServicesWiring, EveryGameSoundDecodesAndPlaysOnTheRealMixer) {
    platform::FileSystem::setAssetsPath(TESSALY_ASSETS_DIR);
    platform::MixerAudioPlayer player;
    ASSERT_TRUE(player.isOpen()) << player.getLastError();
    for (const auto& name : SoundManager::getSoundFiles()) {
        const std::string path = platform::FileSystem::fullPathForAsset("soundFiles/" + name);
        // The background track goes through the music preload, the others through the effect
        // preload, as SoundManager does it.
        EXPECT_TRUE(name == "bg.mp3" ? player.preloadMusic(path) : player.preload(path))
            << name << ": " << player.getLastError();
    }

    platform::KeyValueStore store("");  // a run without a data folder: nothing is written
    SoundManager sm(store, player);
    const int effect = sm.playSound("click.mp3");
    EXPECT_NE(effect, -1);
    sm.playMusic();
    ASSERT_NE(sm.getMusicTrackId(), -1);
    EXPECT_TRUE(player.isPlaying(sm.getMusicTrackId()));
    sm.stopMusic();
    // stopMusic pauses the track and keeps its id, so the next playMusic can carry on with the
    // same one.
    EXPECT_TRUE(player.isPaused(sm.getMusicTrackId()));
    sm.playMusic();
    EXPECT_TRUE(player.isPlaying(sm.getMusicTrackId()));
}

TEST(ServicesWiring, HostAnswersAndBackgroundWritesArriveOnTheNextFrame) {
    platform::HostBridge::setInstance(nullptr);  // the desktop host over this run's data folder
    auto& store = platform::KeyValueStore::getInstance();
    // Removed so that an id found later can only come from this run's host answer.
    store.deleteValueForKey("player_id");
    auto* director = platform::Director::getInstance();

    PCSetUpPlatformBridge();
    bool written = false;
    PCFirebaseRequest("server", "", "");
    platform::PlistValue v;
    v.set("id", "opponent");
    const std::string path = platform::FileSystem::fullPathForWritable("recent_opponents.plist");
    // The callback writes to a local by reference, so it has to run before the test ends;
    // advancing the frame below sees to that.
    platform::PropertyList::writeToFileAsync(v, path, [&](bool ok) { written = ok; });
    // Waits until the worker has finished the file. The callback is still pending then, which is
    // why written stays false until a frame runs.
    platform::BackgroundWriter::shared().waitUntilIdle();
    EXPECT_FALSE(store.hasKey("player_id")) << "answers wait for the game thread";
    EXPECT_FALSE(written);

    director->advanceFrames(1);
    EXPECT_TRUE(written);
    EXPECT_EQ(store.getStringForKey("player_id").size(), 32u) << "a fresh install's id";
    // Reading the file back shows that the asynchronous write stored the whole value, not just
    // that it reported success.
    EXPECT_EQ(platform::PropertyList::readFile(path), v);
}
