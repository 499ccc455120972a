/*
 * Reads the challenges from a JSON file at construction, answers questions about them by 0-based
 * index and keeps the player's progress as one integer in the key-value store. parseCatalogue
 * passes each entry through checkEntry and accepts the list whole or not at all. The getters look
 * entries up through find, so an index outside the list yields a default value. Progress is read
 * from the store at each question, and unlockAfterWin moves it on by one when the furthest open
 * challenge is won.
 */
#include "challenges/ChallengeManager.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <iostream>

#include "board/core/Difficulty.h"
#include "board/core/MatchRules.h"
#include "online/protocol/JsonText.h"
#include "platform/host/Device.h"
#include "platform/storage/FileSystem.h"
#include "platform/storage/KeyValueStore.h"

namespace {

// A function-local static is made on first use, so getInstance and setInstance can be called in
// any order and reach the same owner.
std::unique_ptr<ChallengeManager>& instanceSlot() {
    static std::unique_ptr<ChallengeManager> instance;
    return instance;
}

// A number outside the range is still written to out, so the value counts only when the result is
// true. IsInt also refuses numbers written with a fraction, such as 5.0.
bool readInt(const rapidjson::Value& v, int lo, int hi, int& out) {
    if (!v.IsInt()) return false;
    out = v.GetInt();
    return out >= lo && out <= hi;
}

// Why the entry cannot be played, or empty when it can.
std::string checkEntry(const rapidjson::Value& entry, ChallengeManager::Challenge& out) {
    if (!entry.IsObject()) return "is not an object";
    const auto title = entry.FindMember("title");
    if (title == entry.MemberEnd() || !title->value.IsString()) return "needs a \"title\" string";
    out.title.assign(title->value.GetString(), title->value.GetStringLength());

    const auto grid = entry.FindMember("grid-size");
    if (grid == entry.MemberEnd() || !grid->value.IsArray() || grid->value.Size() != 2)
        return "needs a \"grid-size\" of two integers [columns, rows]";
    // Columns come first in the file: [5, 7] means 5 columns and 7 rows.
    if (!readInt(grid->value[0], MatchRules::kMinCols, MatchRules::kMaxCols, out.gridSize.cols))
        return "\"grid-size\" needs " + std::to_string(MatchRules::kMinCols) + " to " +
               std::to_string(MatchRules::kMaxCols) + " columns";
    if (!readInt(grid->value[1], MatchRules::kMinRows, MatchRules::kMaxRows, out.gridSize.rows))
        return "\"grid-size\" needs " + std::to_string(MatchRules::kMinRows) + " to " +
               std::to_string(MatchRules::kMaxRows) + " rows";

    const auto bots = entry.FindMember("bots");
    if (bots == entry.MemberEnd() || !bots->value.IsArray() || bots->value.Empty() ||
        bots->value.Size() > static_cast<rapidjson::SizeType>(ChallengeManager::kMaxBots))
        return "needs \"bots\": 1 to 3 difficulties";
    out.bots.clear();
    for (const rapidjson::Value& bot : bots->value.GetArray()) {
        int difficulty = 0;
        if (!readInt(bot, 0, Difficulty::kCount - 1, difficulty))
            return "has a bot difficulty other than " + Difficulty::valueList();
        out.bots.push_back(difficulty);
    }
    return {};
}

}  // namespace

ChallengeManager* ChallengeManager::getInstance() {
    std::unique_ptr<ChallengeManager>& slot = instanceSlot();
    if (!slot) {
        slot = std::make_unique<ChallengeManager>(platform::KeyValueStore::getInstance(),
                                                  platform::FileSystem::fullPathForAsset(kCatalogueAsset));
    }
    return slot.get();
}

// The previous manager is destroyed here, so pointers taken from getInstance before are dead
// afterwards. Passing null empties the slot, and the next getInstance builds the default manager.
void ChallengeManager::setInstance(std::unique_ptr<ChallengeManager> manager) { instanceSlot() = std::move(manager); }

ChallengeManager::ChallengeManager(platform::KeyValueStore& store_, const std::string& cataloguePath) : store(store_) {
    loadCatalogue(cataloguePath);
}

ChallengeManager::~ChallengeManager() = default;

bool ChallengeManager::parseCatalogue(const std::string& text, std::vector<Challenge>& out, std::string& error) {
    out.clear();
    rapidjson::Document doc;
    if (!protocol::json::parse(doc, text)) {
        error = "not JSON";
        // The parse helper can also refuse text without a parse error in the document; there is no
        // byte offset to report then.
        if (doc.HasParseError())
            error += std::string(" (") + rapidjson::GetParseError_En(doc.GetParseError()) + " at byte " +
                     std::to_string(doc.GetErrorOffset()) + ")";
        else
            error += " (a NUL byte, or nested too deep)";
        return false;
    }
    if (!doc.IsArray()) {
        error = "the file holds no list of challenges";
        return false;
    }
    // Entries gather in a local list and move to out only when all have passed. If the second of
    // three is bad, the error names challenge 2 (index 1) and out stays empty, as cleared above.
    std::vector<Challenge> parsed;
    parsed.reserve(doc.Size());
    for (rapidjson::SizeType i = 0; i < doc.Size(); ++i) {
        Challenge challenge;
        const std::string why = checkEntry(doc[i], challenge);
        if (!why.empty()) {
            error = "challenge " + std::to_string(i + 1) + " (index " + std::to_string(i) + ") " + why;
            return false;
        }
        parsed.push_back(std::move(challenge));
    }
    out = std::move(parsed);
    return true;
}

void ChallengeManager::loadCatalogue(const std::string& path) {
    std::string text;
    // A failure here does not stop construction: the manager exists with an empty catalogue, and
    // the player sees a message box.
    if (path.empty() || !platform::FileSystem::fileExists(path) || !platform::FileSystem::readFile(path, text)) {
        platform::Device::showMessageBox("Challenges Not Exist", "Error!");
        return;
    }
    std::string error;
    if (!parseCatalogue(text, catalogue, error)) {
        std::cerr << "tessaly: " << kCatalogueAsset << ": " << error << "; no challenges this time\n";
        platform::Device::showMessageBox("Challenges JSON Error", "Error!");
    }
}

// The pointer leads into the catalogue's own storage, so it holds only as long as that list is
// unchanged.
const ChallengeManager::Challenge* ChallengeManager::find(int index) const {
    return isChallenge(index) ? &catalogue[static_cast<size_t>(index)] : nullptr;
}

std::string ChallengeManager::getTitle(int index) const {
    const Challenge* c = find(index);
    return c ? c->title : std::string();
}

GridSize ChallengeManager::getGridSize(int index) const {
    const Challenge* c = find(index);
    return c ? c->gridSize : GridSize{};
}

int ChallengeManager::getDifficulty(int index, int bot) const {
    const Challenge* c = find(index);
    // 0 is also a valid difficulty, so the result alone does not tell a missing bot from one of
    // difficulty 0.
    if (!c || bot < 0 || bot >= static_cast<int>(c->bots.size())) return 0;
    return c->bots[static_cast<size_t>(bot)];
}

int ChallengeManager::getBotsCount(int index) const {
    const Challenge* c = find(index);
    return c ? static_cast<int>(c->bots.size()) : 0;
}

int ChallengeManager::getLastChallengeUnlocked() const {
    const int stored = store.getIntegerForKey(kProgressKey, 0);
    // The stored number may lie past the end: with 20 challenges, winning the last one stores 20
    // and this returns 19. The inner max keeps the upper bound at 0 for an empty catalogue, since
    // std::clamp needs bounds in order.
    return std::clamp(stored, 0, std::max(0, getTotalChallenges() - 1));
}

void ChallengeManager::setLastChallengeUnlocked(int index) {
    // Stored as given, without clamping; unlockAfterWin relies on that to record a value one past
    // the last challenge.
    store.setIntegerForKey(kProgressKey, index);
    store.flush();
}

GameConfig ChallengeManager::getGameConfig(int index) const {
    GameConfig config;
    const GridSize size = getGridSize(index);
    config.rows = size.rows;
    config.cols = size.cols;
    config.players.push_back(PlayerType::Human);
    // The human takes the first seat and the bots follow, so three bots make four players. An
    // unknown index adds no bots.
    config.players.insert(config.players.end(), static_cast<size_t>(getBotsCount(index)), PlayerType::Bot);
    config.mode = GameMode::Challenge;
    config.challengeIndex = index;
    config.difficulty = 0;
    return config;
}

ChallengeManager::UnlockResult ChallengeManager::unlockAfterWin(int index) {
    UnlockResult result;
    // A stored value at or past the end means every challenge is open already: a replay of the
    // last one moves nothing.
    if (!isChallenge(index) || store.getIntegerForKey(kProgressKey, 0) >= getTotalChallenges() ||
        index != getLastChallengeUnlocked())
        return result;
    // With 20 challenges, a win at index 4 while 4 is stored writes 5 and reports 5 as newly
    // playable. A win at 19 writes 20: advanced is set, but newlyPlayable keeps its default
    // because no challenge 20 exists. Replaying 19 must be stopped by the raw stored value above,
    // as the clamped one would be 19 and match again.
    setLastChallengeUnlocked(index + 1);
    result.advanced = true;
    if (isChallenge(index + 1)) result.newlyPlayable = index + 1;
    return result;
}
