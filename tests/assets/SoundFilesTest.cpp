// Every sound the game plays opens in SDL2_mixer (the same decoder the game uses), and the
// background track is long enough and loops without a click.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

const std::string kSounds = std::string(TESSALY_ASSETS_DIR) + "/soundFiles/";
constexpr int kRate = 44100;
constexpr int kChannels = 2;

class SoundFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        Mix_Init(MIX_INIT_MP3);
        ASSERT_EQ(Mix_OpenAudio(kRate, AUDIO_S16SYS, kChannels, 1024), 0) << Mix_GetError();
    }
    static void TearDownTestSuite() {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // Length in seconds and peak (0..1) of the samples [from, to) of a chunk, in seconds;
    // a negative bound counts from the end.
    static double seconds(const Mix_Chunk* c) { return c->alen / double(kRate * kChannels * 2); }
    static double peak(const Mix_Chunk* c, double from, double to) {
        const auto* s = reinterpret_cast<const Sint16*>(c->abuf);
        const long n = long(c->alen / 2);
        auto index = [&](double t) {
            long i = long((t < 0 ? seconds(c) + t : t) * kRate) * kChannels;
            return std::clamp(i, 0L, n);
        };
        int m = 0;
        for (long i = index(from); i < index(to); ++i) m = std::max(m, std::abs(int(s[i])));
        return m / 32768.0;
    }
};

struct Effect {
    const char* file;
    double maxSeconds;
};

TEST_F(SoundFilesTest, EveryEffectLoadsAndIsShortAndAudible) {
    const Effect effects[] = {
        {"popup.mp3", 0.5}, {"click.mp3", 0.3}, {"connect.mp3", 0.5},
        {"connect_reward.mp3", 1.5}, {"board_load.mp3", 1.0}, {"win.mp3", 2.5},
        {"lose.mp3", 2.5}, {"timer_tick.mp3", 0.3},
    };
    for (const Effect& e : effects) {
        Mix_Chunk* chunk = Mix_LoadWAV((kSounds + e.file).c_str());
        ASSERT_NE(chunk, nullptr) << e.file << ": " << Mix_GetError();
        EXPECT_GT(seconds(chunk), 0.03) << e.file;
        EXPECT_LT(seconds(chunk), e.maxSeconds) << e.file << " is too long for an effect";
        EXPECT_GT(peak(chunk, 0, seconds(chunk)), 0.3) << e.file << " is too quiet";
        EXPECT_LT(peak(chunk, 0, seconds(chunk)), 0.99) << e.file << " clips";
        Mix_FreeChunk(chunk);
    }
}

TEST_F(SoundFilesTest, BackgroundTrackIsAMinuteLongAndLoopsQuietly) {
    Mix_Music* music = Mix_LoadMUS((kSounds + "bg.mp3").c_str());
    ASSERT_NE(music, nullptr) << Mix_GetError();
    EXPECT_GE(Mix_MusicDuration(music), 60.0);
    Mix_FreeMusic(music);

    // The loop joins the end to the start with a few milliseconds of mp3 framing between
    // them; that gap cannot be heard because the track has already died away to silence.
    Mix_Chunk* track = Mix_LoadWAV((kSounds + "bg.mp3").c_str());
    ASSERT_NE(track, nullptr) << Mix_GetError();
    EXPECT_LT(peak(track, -0.1, 0), 0.003) << "the track must end in silence";
    EXPECT_GT(peak(track, 0, 1.0), 0.1) << "the track must start at once";
    EXPECT_GT(peak(track, 20, 40), 0.3) << "the track must play throughout";
    Mix_FreeChunk(track);
}

} // namespace
