#pragma once
// What the online mode knows about the player on this device and about past opponents: the
// avatar catalogue, the generated display name, the avatar choice, the online counters, the list
// of recent opponents kept in "recent_opponents.plist", and the random board size of an online
// match. It keeps no network state; the connection and the current match belong to MPEngine.
//
// Lives from first use to the end of the process; the splash screen creates it at every start.
// Used on the game thread; the file writes run on the background writer, in the order issued.
#include <cstdint>
#include <string>
#include <vector>

#include "board/core/BoardTypes.h"
#include "platform/storage/PlistValue.h"

namespace platform {
class BackgroundWriter;
class KeyValueStore;
}

// One seat of an online match: the player on this device (index 0) or the opponent (1).
struct OnlinePlayer {
    int index = 0;
    uint32_t color = 0;         // 0xRRGGBB: won hexagons
    uint32_t inkColor = 0;      // 0xRRGGBB on the background: edges, score text, turn arrow
    uint32_t ellipseColor = 0;  // 0xRRGGBB of the seat's disc
    int score = 0;
    float positionX = 0;        // 0.3 or 0.7 of the player area's width
};

class OnlineManager {
public:
    static constexpr int kMaxOpponents = 14;
    static constexpr const char* kOpponentsFile = "recent_opponents.plist";

    static OnlineManager* getInstance();

    // A manager over the given store, recent-opponents file and writer (the singleton uses the
    // game's shared store, "recent_opponents.plist" in the data folder and the shared writer).
    // Loads the catalogues and, when both loaded, creates the profile.
    OnlineManager(platform::KeyValueStore& store, std::string opponentsPath, platform::BackgroundWriter& writer);
    OnlineManager(const OnlineManager&) = delete;
    OnlineManager& operator=(const OnlineManager&) = delete;

    // Whether both catalogues loaded.
    bool isLoaded() const { return loaded; }

    std::string getPlayerID();
    std::string getPlayerName();
    int getPlayerAvatarIdx();
    std::string getPlayerAvatar();  // the stored avatar's sprite frame; "" when none
    std::string getAvatar(int avatar);  // "" for a number outside the catalogue
    int getAvatarCount() const { return int(avatars.size()); }
    void setPlayerAvatarIdx(int avatar);
    // A fresh name for that avatar, unless the player chose their own name.
    void assignName(int avatar);
    void setPlayerName(const std::string& name, bool autoSet);

    int getPlayerWinCount();
    int getPlayerLossCount();
    void setPlayerWinCount(int count);
    void setPlayerLossCount(int count);
    void incrPlayerWinCount();
    void incrPlayerLossCount(int amount);
    void incrGameCompletedCount();

    // Records the opponent of the match just ended (a copy of the match's game data): newest
    // first, one entry per opponent id, at most kMaxOpponents. Nothing happens when the
    // opponent's push-token field is empty. Posts "opponents_data_update".
    void saveOpponentData(platform::PlistValue gameData);
    // Deletes the entry at that position; posts "opponents_data_update" once the file is
    // written. Nothing happens without a file, or for a position outside the list.
    void removeOpponentData(int position);
    // The recent opponents as stored, newest first. An entry whose members have the wrong
    // types is left out; a file that is not a list of them is set aside and reads as empty.
    std::vector<platform::PlistValue> getOpponentsData();

    // A random online board size for an opponent of the current match's protocol version.
    GridSize getRandGridSize();
    // The same, for the version read from "game_opponent_mp_ver" of the given game data.
    static GridSize getRandGridSize(const platform::PlistValue& gameData);

    const std::string& getOpponentsPath() const { return opponentsPath; }

private:
    struct Avatar {
        std::string icon, name;
    };

    bool parseAvatarsFile();
    void createPlayerProfile();
    void writeOpponents(const std::vector<platform::PlistValue>& list, bool notifyWhenWritten);

    platform::KeyValueStore& store;
    std::string opponentsPath;
    platform::BackgroundWriter& writer;
    std::vector<Avatar> avatars;
    std::vector<std::string> adjectives;
    bool loaded = false;
};
