#pragma once
// The challenge series: an ordered list of matches against bots, each with its own board and
// line-up, read once from "levelFiles/challenges.json", and the player's progress through it (the
// index of the highest unlocked challenge, kept in the settings store). Challenges unlock one
// after another: winning the newest unlocked one opens the next.
//
// One instance per process, made by the first getInstance(). A catalogue file that is missing,
// not JSON, or holds an entry the game cannot play shows a message box and leaves the series
// empty; nothing retries. Every query takes a 0-based index and answers an index outside the
// series with an empty value, so no caller can read past its end.
#include <memory>
#include <string>
#include <vector>

#include "board/core/BoardTypes.h"

namespace platform {
class KeyValueStore;
}

class ChallengeManager {
public:
    static constexpr const char* kCatalogueAsset = "levelFiles/challenges.json";
    static constexpr const char* kProgressKey = "last_challenge_unlocked_idx";
    static constexpr int kMaxBots = 3;

    // One challenge as the file gives it.
    struct Challenge {
        std::string title;
        GridSize gridSize;
        std::vector<int> bots;  // difficulty per bot, seat 1 first
    };

    // What winning a challenge changed.
    struct UnlockResult {
        bool advanced = false;   // the win moved the progress on
        int newlyPlayable = -1;  // index of the challenge it opened, -1 when none (the last was won)
    };

    // The game's instance over the shared settings store and the asset catalogue.
    static ChallengeManager* getInstance();
    // Puts a manager in place of the game's instance (the old one goes); null drops it, so the
    // next getInstance() loads the catalogue afresh.
    static void setInstance(std::unique_ptr<ChallengeManager> manager);

    // A manager over the store, loading the catalogue from the file at cataloguePath.
    ChallengeManager(platform::KeyValueStore& store, const std::string& cataloguePath);
    virtual ~ChallengeManager();
    ChallengeManager(const ChallengeManager&) = delete;
    ChallengeManager& operator=(const ChallengeManager&) = delete;

    int getTotalChallenges() const { return static_cast<int>(catalogue.size()); }
    bool isChallenge(int index) const { return index >= 0 && index < getTotalChallenges(); }
    std::string getTitle(int index) const;
    GridSize getGridSize(int index) const;
    // Difficulty of bot b (b = 0 sits in seat 1); 0 outside the catalogue.
    int getDifficulty(int index, int bot) const;
    int getBotsCount(int index) const;

    // The highest unlocked challenge. The stored value may run past the series (it equals the
    // number of challenges once the last is won, or the series shipped shorter than the one it
    // was stored against); any value from the end on reads as the last challenge, a negative one
    // as the first.
    int getLastChallengeUnlocked() const;
    void setLastChallengeUnlocked(int index);

    // The set-up of challenge i: its board, a person in seat 0 followed by its bots, challenge mode.
    GameConfig getGameConfig(int index) const;

    // The player won challenge i alone: when it is the newest unlocked one, the next is unlocked
    // (the stored progress becomes i + 1). Replaying an older challenge, or an index outside the
    // series, changes nothing.
    UnlockResult unlockAfterWin(int index);

    // Checks a catalogue text: an array of entries, each with a "title" string, a "grid-size" of
    // two integers [columns, rows] that the match screen can play, and "bots": 1 to 3
    // difficulties, each 0, 1, 2 or 3. False with the reason (naming the entry) in error.
    static bool parseCatalogue(const std::string& text, std::vector<Challenge>& out, std::string& error);

private:
    void loadCatalogue(const std::string& path);
    const Challenge* find(int index) const;

    platform::KeyValueStore& store;
    std::vector<Challenge> catalogue;
};
