/*
 * Keeps the player's online profile (name, avatar, win and loss counts) in the key-value store and
 * the recent opponents, newest first, in a property-list file. Construction reads the avatar and
 * adjective catalogues, and only if both load does it draw a profile for a player who lacks a name
 * or a usable avatar. No copy of the opponents is held in memory: saving and removing both read
 * the file again through getOpponentsData, change the list and queue the whole of it on the
 * background writer. Reads therefore wait for that writer first, or a change made just before
 * would be lost.
 */
#include "online/client/OnlineManager.h"

#include <cctype>
#include <cstdio>
#include <limits>

#include <rapidjson/document.h>

#include "app/services/GameManager.h"
#include "app/services/SharedRandom.h"
#include "board/core/MatchRules.h"
#include "online/client/MPEngine.h"
#include "online/protocol/ClientMessages.h"
#include "online/protocol/OutsideText.h"
#include "platform/base/Counter.h"
#include "platform/host/Device.h"
#include "platform/storage/BackgroundWriter.h"
#include "platform/storage/FileSystem.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PropertyList.h"

using platform::PlistValue;

namespace {

constexpr const char* kPlayerIdKey = "player_id";
constexpr const char* kPlayerNameKey = "player_name";
// Tells a generated name from a chosen one: assignName replaces the name only while this is true,
// and a missing key counts as true.
constexpr const char* kNameAutoSetKey = "player_name_auto_set";
constexpr const char* kAvatarKey = "player_avatar_idx";
constexpr const char* kWinsKey = "multiplayer_win_count";
constexpr const char* kLossesKey = "multiplayer_loss_count";
constexpr const char* kGamesKey = "multiplayer_game_count";
constexpr const char* kUpdateNotification = "opponents_data_update";

// The game data of one match that say nothing about the opponent.
constexpr const char* kPerMatchKeys[] = {
    "game_type",          "game_id",           "game_creator",       "game_opponent_client_id",
    "game_first_turn",    "game_opponent_color", "game_grid_size_col", "game_grid_size_row",
};

// What a stored entry's members must be; others are kept as they are. The file is outside
// input like a server message (an older build or a hand may have written it), so its texts are
// cleaned and cut to what the server allows as they are read.
enum class Kind { Text, Number, Numbers };
// The rule for one member: its required type and, for a text, the length it is cut to on reading.
// Numbers keep the default of 0, which cleanEntryTexts never uses.
struct EntryMember {
    const char* key;
    Kind kind;
    size_t maxBytes = 0;  // Text only
};
// A member listed here may be absent, but one present with the wrong type makes isReadableEntry
// reject its whole entry, both when saving and when loading.
constexpr EntryMember kEntryMembers[] = {
    {"game_opponent_id", Kind::Text, protocol::kMaxUserIdBytes},
    {"game_opponent_name", Kind::Text, protocol::kMaxNameBytes},
    {"game_opponent_country", Kind::Text, protocol::kMaxCountryBytes},
    {"game_opponent_fcm_token", Kind::Text, protocol::kMaxFcmBytes},
    {"game_opponent_avatar", Kind::Number},  {"game_opponent_wins", Kind::Number},
    {"game_opponent_losses", Kind::Number},  {"game_opponent_mp_ver", Kind::Number},
    {"game_prefilled_edges", Kind::Numbers},
};

// Call this only after isReadableEntry has accepted the entry: it takes each listed text with
// asString() without checking the type again. It changes the entry in place and adds no missing
// member.
void cleanEntryTexts(PlistValue& entry) {
    for (const auto& m : kEntryMembers) {
        PlistValue* v = entry.find(m.key);
        if (m.kind == Kind::Text && v) *v = PlistValue(protocol::cleanOutsideText(v->asString(), m.maxBytes));
    }
}

// The range is checked before anything narrows the number to int: 2147483647 passes, 2147483648
// does not.
bool fitsInt(const PlistValue& v) {
    return v.isInteger() && v.asInteger() >= std::numeric_limits<int>::min() &&
           v.asInteger() <= std::numeric_limits<int>::max();
}

// One bad member is enough to refuse the entry, including a single list element that is not an
// integer or does not fit an int. Members outside the table are not looked at, so they neither
// fail the check nor get removed.
bool isReadableEntry(const PlistValue& entry) {
    if (!entry.isDict()) return false;
    for (const auto& m : kEntryMembers) {
        const PlistValue* v = entry.find(m.key);
        if (!v) continue;
        switch (m.kind) {
        case Kind::Text:
            if (!v->isString()) return false;
            break;
        case Kind::Number:
            if (!fitsInt(*v)) return false;
            break;
        case Kind::Numbers:
            if (!v->isArray()) return false;
            for (const auto& e : v->items())
                if (!fitsInt(e)) return false;
            break;
        }
    }
    return true;
}

std::string textOf(const PlistValue& dict, const char* key) {
    const PlistValue* v = dict.find(key);
    return v && v->isString() ? v->asString() : std::string();
}

// Reads a catalogue asset as JSON; shows the named message box and returns false on failure.
bool readCatalogue(const char* file, const char* missingText, const char* errorText, rapidjson::Document& doc) {
    const std::string path = platform::FileSystem::fullPathForAsset(file);
    std::string text;
    if (path.empty() || !platform::FileSystem::fileExists(path)) {
        platform::Device::showMessageBox(missingText, "Error!");
        return false;
    }
    if (!platform::FileSystem::readFile(path, text)) {
        platform::Device::showMessageBox(missingText, "Error!");
        return false;
    }
    // The iterative parser keeps its state on the heap instead of recursing, so deeply nested
    // input cannot exhaust the call stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    // An empty list counts as an error too, since the random picks later draw an index from 0 to
    // the count minus one and need at least one element.
    if (doc.HasParseError() || !doc.IsArray() || doc.Empty()) {
        platform::Device::showMessageBox(errorText, "Error!");
        return false;
    }
    return true;
}

} // namespace

// The instance is built on the first call, so that call reads the catalogues and may show a
// message box or write a new profile to the store.
OnlineManager* OnlineManager::getInstance() {
    static OnlineManager instance(platform::KeyValueStore::getInstance(),
                                  platform::FileSystem::fullPathForWritable(kOpponentsFile),
                                  platform::BackgroundWriter::shared());
    return &instance;
}

OnlineManager::OnlineManager(platform::KeyValueStore& store_, std::string opponentsPath_,
                             platform::BackgroundWriter& writer_)
    : store(store_), opponentsPath(std::move(opponentsPath_)), writer(writer_) {
    loaded = parseAvatarsFile();
    if (loaded) createPlayerProfile();
}

// Both catalogues are read into local lists and moved into the members only at the end. A failure
// in the second one, or in any single element, thus leaves avatars and adjectives as they were,
// never one without the other.
bool OnlineManager::parseAvatarsFile() {
    rapidjson::Document doc;
    if (!readCatalogue("levelFiles/avatars.json", "Avatars Not Exist", "Avatars JSON Error", doc)) return false;
    std::vector<Avatar> readAvatars;
    for (const auto& e : doc.GetArray()) {
        // For an element that is not an object both iterators are just placeholders; the condition
        // below tests IsObject() first and stops there, before either is dereferenced.
        auto icon = e.IsObject() ? e.FindMember("icon") : e.MemberEnd();
        auto name = e.IsObject() ? e.FindMember("name") : e.MemberEnd();
        if (!e.IsObject() || icon == e.MemberEnd() || name == e.MemberEnd() || !icon->value.IsString() ||
            !name->value.IsString()) {
            platform::Device::showMessageBox("Avatars JSON Error", "Error!");
            return false;
        }
        readAvatars.push_back({icon->value.GetString(), name->value.GetString()});
    }
    doc.SetNull();
    if (!readCatalogue("levelFiles/adjectives.json", "Adjectives Not Exist", "Adjectives JSON Error", doc))
        return false;
    std::vector<std::string> readAdjectives;
    for (const auto& e : doc.GetArray()) {
        if (!e.IsString() || e.GetStringLength() == 0) {
            platform::Device::showMessageBox("Adjectives JSON Error", "Error!");
            return false;
        }
        readAdjectives.emplace_back(e.GetString(), e.GetStringLength());
    }
    avatars = std::move(readAvatars);
    adjectives = std::move(readAdjectives);
    return true;
}

void OnlineManager::createPlayerProfile() {
    // The avatar text is also empty when the stored index is missing (-1) or lies outside the
    // catalogue, so a catalogue that has become shorter leads to a new draw. A new avatar is drawn
    // even if only the name was missing, while a name the player chose survives because assignName
    // leaves it alone.
    if (!getPlayerName().empty() && !getPlayerAvatar().empty()) return;
    const int avatar = GameRandom::intInRange(0, getAvatarCount() - 1);
    setPlayerAvatarIdx(avatar);
    assignName(avatar);
}

std::string OnlineManager::getPlayerID() { return store.getStringForKey(kPlayerIdKey, ""); }
std::string OnlineManager::getPlayerName() { return store.getStringForKey(kPlayerNameKey, ""); }
int OnlineManager::getPlayerAvatarIdx() { return store.getIntegerForKey(kAvatarKey, -1); }
std::string OnlineManager::getPlayerAvatar() { return getAvatar(getPlayerAvatarIdx()); }

// An index outside the catalogue gives an empty string, which createPlayerProfile reads as having
// no avatar.
std::string OnlineManager::getAvatar(int avatar) {
    if (avatar < 0 || avatar >= getAvatarCount()) return {};
    return avatars[size_t(avatar)].icon;
}

void OnlineManager::setPlayerAvatarIdx(int avatar) {
    store.setIntegerForKey(kAvatarKey, avatar);
    store.flush();
}

// Joins a random adjective, its first letter raised, to the avatar's name: "brave" and "Fox" give
// "BraveFox". The result is stored as automatic, so a later call may replace it again.
void OnlineManager::assignName(int avatar) {
    if (!store.getBoolForKey(kNameAutoSetKey, true)) return;
    if (adjectives.empty() || avatar < 0 || avatar >= getAvatarCount()) return;
    std::string adjective = adjectives[size_t(GameRandom::intInRange(0, int(adjectives.size()) - 1))];
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold for bytes above 127. Reading the first character is valid since the catalogue reader
    // refuses empty adjectives.
    adjective[0] = char(std::toupper(static_cast<unsigned char>(adjective[0])));
    setPlayerName(adjective + avatars[size_t(avatar)].name, true);
}

void OnlineManager::setPlayerName(const std::string& name, bool autoSet) {
    store.setStringForKey(kPlayerNameKey, name);
    store.setBoolForKey(kNameAutoSetKey, autoSet);
    store.flush();
}

int OnlineManager::getPlayerWinCount() { return store.getIntegerForKey(kWinsKey, 0); }
int OnlineManager::getPlayerLossCount() { return store.getIntegerForKey(kLossesKey, 0); }

void OnlineManager::setPlayerWinCount(int count) {
    store.setIntegerForKey(kWinsKey, count);
    store.flush();
}

void OnlineManager::setPlayerLossCount(int count) {
    store.setIntegerForKey(kLossesKey, count);
    store.flush();
}

void OnlineManager::incrPlayerWinCount() { setPlayerWinCount(platform::counterPlus(getPlayerWinCount(), 1)); }
void OnlineManager::incrPlayerLossCount(int amount) { setPlayerLossCount(platform::counterPlus(getPlayerLossCount(), amount)); }

void OnlineManager::incrGameCompletedCount() {
    store.setIntegerForKey(kGamesKey, platform::counterPlus(store.getIntegerForKey(kGamesKey, 0), 1));
    store.flush();
}

// Returns an empty list when there is no path, no file or no readable list. A file that cannot be
// read as a list is passed to setAside, with a warning; a bad entry inside a good list is only
// skipped, so the other opponents remain.
std::vector<PlistValue> OnlineManager::getOpponentsData() {
    std::vector<PlistValue> list;
    if (opponentsPath.empty()) return list;
    // A write still on its way is part of the list: wait for it rather than read the old file.
    writer.waitUntilIdle();
    if (!platform::FileSystem::fileExists(opponentsPath)) return list;
    std::string text, error;
    PlistValue root;
    if (!platform::FileSystem::readFile(opponentsPath, text, &error) ||
        !platform::PropertyList::fromXml(text, root, &error) || !root.isArray()) {
        // The error is still empty here when reading and parsing both succeeded but the root was
        // something other than an array.
        if (error.empty()) error = "its root is not a list";
        const std::string target = platform::FileSystem::setAside(opponentsPath);
        std::fprintf(stderr, "tessaly: warning: recent opponents file %s was ignored because %s%s%s\n",
                     opponentsPath.c_str(), error.c_str(), target.empty() ? "" : "; kept as ", target.c_str());
        return list;
    }
    size_t skipped = 0;
    for (auto& entry : root.items()) {
        if (!isReadableEntry(entry)) {
            ++skipped;
            continue;
        }
        cleanEntryTexts(entry);
        list.push_back(std::move(entry));
    }
    if (skipped > 0)
        std::fprintf(stderr, "tessaly: warning: %s: %zu opponent entries that are not what the game writes were "
                             "left out\n", opponentsPath.c_str(), skipped);
    return list;
}

// Replaces the whole file with the given list. With notifyWhenWritten the notification waits for
// the writer's completion and ignores the result it is given; otherwise the caller announces the
// change.
void OnlineManager::writeOpponents(const std::vector<PlistValue>& list, bool notifyWhenWritten) {
    PlistValue root = PlistValue::makeArray();
    for (const auto& e : list) root.push_back(e);
    platform::BackgroundWriter::Completion done;
    if (notifyWhenWritten) done = [](bool) { GameManager::getInstance()->triggerNotification(kUpdateNotification); };
    platform::PropertyList::writeToFileAsync(root, opponentsPath, std::move(done), writer);
}

// The data is taken by value, so erasing the per-match keys leaves the caller's match intact. An
// opponent without a token is not stored.
void OnlineManager::saveOpponentData(PlistValue gameData) {
    if (textOf(gameData, "game_opponent_fcm_token").empty() || opponentsPath.empty()) return;
    for (const char* key : kPerMatchKeys) gameData.erase(key);
    if (!isReadableEntry(gameData)) return;
    std::vector<PlistValue> list = getOpponentsData();
    const std::string id = textOf(gameData, "game_opponent_id");
    // Removing the earlier entry with the same id before inserting at the front moves a known
    // opponent up instead of listing it twice: with A, B, C stored, saving B gives B, A, C.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (textOf(*it, "game_opponent_id") == id) {
            list.erase(it);
            break;
        }
    }
    list.insert(list.begin(), std::move(gameData));
    // The newest entry is at the front, so cutting the end drops the opponent saved longest ago.
    if (list.size() > size_t(kMaxOpponents)) list.resize(size_t(kMaxOpponents));
    // Readers wait for the write, so the list is up to date for whoever hears the news now.
    writeOpponents(list, false);
    GameManager::getInstance()->triggerNotification(kUpdateNotification);
}

// The position counts in the list as getOpponentsData returns it, with unreadable entries already
// left out; writing that list back also drops them from the file. A position outside the list
// changes nothing.
void OnlineManager::removeOpponentData(int position) {
    if (opponentsPath.empty()) return;
    // Without this wait the existence check could miss a file whose first write is still queued,
    // and the removal would be skipped.
    writer.waitUntilIdle();
    if (!platform::FileSystem::fileExists(opponentsPath)) return;
    std::vector<PlistValue> list = getOpponentsData();
    if (position < 0 || size_t(position) >= list.size()) return;
    list.erase(list.begin() + position);
    writeOpponents(list, true);
}

GridSize OnlineManager::getRandGridSize() { return getRandGridSize(MPEngine::getInstance()->gameData); }

GridSize OnlineManager::getRandGridSize(const PlistValue& gameData) {
    const PlistValue* version = gameData.find("game_opponent_mp_ver");
    // Version 1 opponents get only the first kOnlineBoardsForVersionOne boards, so the order of
    // kOnlineBoards matters: a board they do not support must come after those. A missing version
    // draws from the whole list.
    const int n = version && version->asInt(0) == 1 ? MatchRules::kOnlineBoardsForVersionOne
                                                    : static_cast<int>(MatchRules::kOnlineBoards.size());
    return MatchRules::kOnlineBoards[size_t(GameRandom::intInRange(0, n - 1))];
}
