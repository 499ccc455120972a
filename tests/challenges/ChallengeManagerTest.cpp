// The challenge catalogue and the unlock progression: which files give a series and which are
// refused (with the message box and the entry named), how stored progress reads, and when a win
// moves it on.
#include "challenges/ChallengeManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/ServicesTestSupport.h"
#include "platform/host/Device.h"

namespace {

// The entries have one, two and three bots, and the last two boards are not square, so a mix-up of
// columns and rows or of bot positions shows up in the numbers the tests expect.
constexpr const char* kThree = R"([
  {"title": "One", "grid-size": [3, 3], "bots": [0]},
  {"title": "Two", "grid-size": [5, 7], "bots": [0, 2]},
  {"title": "Three", "grid-size": [4, 6], "bots": [1, 1, 2]}
])";

// Each test works on its own store and on one catalogue path inside the store's directory. load()
// puts a file there, or makes sure there is none, and builds a manager that reads it.
class ChallengeManagerTest : public ::testing::Test {
protected:
    // The device's records are static and outlive a test, so message boxes from an earlier test
    // would otherwise be counted in this one.
    void SetUp() override { platform::Device::clearRecords(); }

    // A manager over the bytes written to a catalogue file (null: no file at all).
    std::unique_ptr<ChallengeManager> load(const std::string* text) {
        const std::string path = files.dir.file("challenges.json");
        // The path is the same for each load, so a file left by the previous call would be read in
        // the case that wants none.
        std::remove(path.c_str());
        // Binary mode writes the bytes unchanged. The stream is a temporary that closes at the end
        // of this statement, so the whole file is on disk before the manager opens it.
        if (text) std::ofstream(path, std::ios::binary) << *text;
        return std::make_unique<ChallengeManager>(*files.store, path);
    }
    // For literals only: the string is built up to the first NUL, so a text with a NUL inside has
    // to go through the pointer overload, which keeps the length.
    std::unique_ptr<ChallengeManager> load(const char* text) {
        const std::string bytes(text);
        return load(&bytes);
    }
    // Title and text are joined by one space, so an expected value such as "Error! Challenges Not
    // Exist" covers both parts of the box.
    static std::vector<std::string> messageBoxes() {
        std::vector<std::string> shown;
        for (const auto& box : platform::Device::getShownMessageBoxes()) shown.push_back(box.title + " " + box.text);
        return shown;
    }

    // The store outlives any single manager, so progress saved through one can be read by the
    // next.
    testing_support::StoreFile files;
};

TEST_F(ChallengeManagerTest, AValidCatalogueAnswersEveryQuestion) {
    std::unique_ptr<ChallengeManager> m = load(kThree);
    EXPECT_TRUE(messageBoxes().empty());
    ASSERT_EQ(m->getTotalChallenges(), 3);
    EXPECT_EQ(m->getTitle(1), "Two");
    EXPECT_EQ(m->getGridSize(1), (GridSize{5, 7})) << "columns first, as the file has them";
    EXPECT_EQ(m->getBotsCount(2), 3);
    EXPECT_EQ(m->getDifficulty(2, 2), 2);

    // The file's [5, 7] is columns then rows, so it turns into 7 rows and 5 columns here.
    const GameConfig config = m->getGameConfig(1);
    EXPECT_EQ(config.rows, 7);
    EXPECT_EQ(config.cols, 5);
    // The human takes seat 0 and one bot follows for each entry of "bots", so [0, 2] makes three
    // players and bot index b sits in seat b + 1.
    EXPECT_EQ(config.players, (std::vector<PlayerType>{PlayerType::Human, PlayerType::Bot, PlayerType::Bot}));
    EXPECT_EQ(config.mode, GameMode::Challenge);
    EXPECT_EQ(config.challengeIndex, 1);
    EXPECT_EQ(m->getDifficulty(1, 0), 0) << "seat 1 easy";
    EXPECT_EQ(m->getDifficulty(1, 1), 2) << "seat 2 hard";

    // Outside the series every answer is empty rather than a read past its end.
    for (int index : {-1, 3, 1000}) {
        // -1 lies just before the series, 3 is the first index past its three entries, and 1000 is
        // far outside.
        EXPECT_FALSE(m->isChallenge(index));
        EXPECT_EQ(m->getBotsCount(index), 0);
        EXPECT_EQ(m->getGridSize(index), GridSize{});
        EXPECT_EQ(m->getDifficulty(index, 0), 0);
        EXPECT_EQ(m->getTitle(index), "");
    }
    EXPECT_EQ(m->getDifficulty(0, 1), 0) << "a bot the challenge does not have";
}

TEST_F(ChallengeManagerTest, AMissingOrUnplayableFileLeavesNoChallengesAndSaysWhich) {
    // The text is a std::string rather than a char pointer because the "NUL inside" case needs all
    // four of its bytes: two brackets, the NUL and a letter after it.
    const struct Case {
        const char* name;
        std::string text;  // the file's bytes; the "missing" case has no file
        const char* box;
        const char* named;  // what standard error must mention; null for nothing
    } cases[] = {
        {"missing", "", "Error! Challenges Not Exist", nullptr},
        {"not JSON", R"([{"title": "One", "grid-size": [3, 3], "bots": [0]},)", "Error! Challenges JSON Error", "not JSON"},
        {"empty file", "", "Error! Challenges JSON Error", "not JSON"},
        {"NUL inside", std::string("[]\0x", 4), "Error! Challenges JSON Error", "not JSON"},
        {"object root", R"({"title": "One"})", "Error! Challenges JSON Error", "no list"},
        {"entry not an object", R"([{"title": "One", "grid-size": [3, 3], "bots": [0]}, 7])",
         "Error! Challenges JSON Error", "challenge 2 (index 1)"},
        {"no title", R"([{"grid-size": [3, 3], "bots": [0]}])", "Error! Challenges JSON Error", "\"title\""},
        {"no grid", R"([{"title": "One", "bots": [0]}])", "Error! Challenges JSON Error", "\"grid-size\""},
        {"no bots", R"([{"title": "One", "grid-size": [3, 3]}])", "Error! Challenges JSON Error", "\"bots\""},
        {"grid of text", R"([{"title": "One", "grid-size": ["3", "3"], "bots": [0]}])", "Error! Challenges JSON Error",
         "columns"},
        {"grid of fractions", R"([{"title": "One", "grid-size": [3.5, 3], "bots": [0]}])",
         "Error! Challenges JSON Error", "columns"},
        {"three grid numbers", R"([{"title": "One", "grid-size": [3, 3, 3], "bots": [0]}])",
         "Error! Challenges JSON Error", "\"grid-size\""},
        {"one column", R"([{"title": "One", "grid-size": [1, 4], "bots": [0]}])", "Error! Challenges JSON Error",
         "columns"},
        {"too wide", R"([{"title": "One", "grid-size": [11, 4], "bots": [0]}])", "Error! Challenges JSON Error",
         "columns"},
        {"no rows", R"([{"title": "One", "grid-size": [3, 0], "bots": [0]}])", "Error! Challenges JSON Error", "rows"},
        {"no bot", R"([{"title": "One", "grid-size": [3, 3], "bots": []}])", "Error! Challenges JSON Error", "1 to 3"},
        {"four bots", R"([{"title": "One", "grid-size": [3, 3], "bots": [0, 0, 0, 0]}])",
         "Error! Challenges JSON Error", "1 to 3"},
        {"unknown difficulty", R"([{"title": "One", "grid-size": [3, 3], "bots": [0]},
                                  {"title": "Two", "grid-size": [3, 3], "bots": [1, 4]}])",
         "Error! Challenges JSON Error", "challenge 2 (index 1) has a bot difficulty"},
        {"negative difficulty", R"([{"title": "One", "grid-size": [3, 3], "bots": [-1]}])",
         "Error! Challenges JSON Error", "difficulty"},
        {"bots not a list", R"([{"title": "One", "grid-size": [3, 3], "bots": 1}])", "Error! Challenges JSON Error",
         "\"bots\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, because the box list is compared as a whole and has to hold
        // exactly this case's one box.
        platform::Device::clearRecords();
        ::testing::internal::CaptureStderr();
        // The conditional has type const std::string*, which picks the overload that can leave the
        // file out. "missing" and "empty file" both have empty text, so only the name tells them
        // apart.
        std::unique_ptr<ChallengeManager> m = load(std::string(c.name) == "missing" ? nullptr : &c.text);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(m->getTotalChallenges(), 0);
        EXPECT_EQ(messageBoxes(), std::vector<std::string>{c.box});
        // The box has the same wording for all content errors; the detail that tells them apart
        // goes to standard error.
        if (c.named) {
            EXPECT_NE(said.find(c.named), std::string::npos) << said;
        }
        // Nothing indexes past the empty series.
        EXPECT_EQ(m->getLastChallengeUnlocked(), 0);
        EXPECT_FALSE(m->unlockAfterWin(0).advanced);
        // A win reported against an empty series must not write progress, or a broken catalogue
        // would alter what the player has stored.
        EXPECT_FALSE(files.store->hasKey(ChallengeManager::kProgressKey));
    }
}

// Three challenges make 2 the highest index. A stored 3, which means all are won, and a stray 40
// both read as 2, while -4 reads as 0.
TEST_F(ChallengeManagerTest, StoredProgressOutsideTheSeriesReadsAsItsNearestEnd) {
    std::unique_ptr<ChallengeManager> m = load(kThree);
    EXPECT_EQ(m->getLastChallengeUnlocked(), 0) << "first run: only challenge 1 is open";
    for (const auto& [stored, read] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 2}, std::pair{40, 2},
                                       std::pair{-4, 0}}) {
        // Written behind the manager's back: the same manager has to give the new answer, so
        // progress is read from the store at each question and not kept from construction.
        files.store->setIntegerForKey(ChallengeManager::kProgressKey, stored);
        EXPECT_EQ(m->getLastChallengeUnlocked(), read) << stored;
    }
}

TEST_F(ChallengeManagerTest, OnlyWinningTheNewestUnlockedChallengeUnlocksTheNext) {
    std::unique_ptr<ChallengeManager> m = load(kThree);
    ChallengeManager::UnlockResult r = m->unlockAfterWin(0);
    EXPECT_TRUE(r.advanced);
    EXPECT_EQ(r.newlyPlayable, 1);
    EXPECT_EQ(files.restart().getIntegerForKey(ChallengeManager::kProgressKey), 1) << "flushed at once";
    // Built again after the restart, so the steps below go on from the stored progress of 1 and
    // not from anything the first manager held.
    m = std::make_unique<ChallengeManager>(*files.store, files.dir.file("challenges.json"));

    r = m->unlockAfterWin(0);
    EXPECT_FALSE(r.advanced) << "winning challenge 1 again";
    EXPECT_EQ(m->getLastChallengeUnlocked(), 1);
    // Progress is 1 here, so index 2 is one step ahead; a win counts only when its index equals
    // the stored progress.
    EXPECT_FALSE(m->unlockAfterWin(2).advanced) << "a locked challenge";

    EXPECT_EQ(m->unlockAfterWin(1).newlyPlayable, 2);
    // Winning the last challenge still advances the stored value, from 2 to 3, which is one past
    // the highest index. That is why advanced and newlyPlayable are separate answers.
    r = m->unlockAfterWin(2);
    EXPECT_TRUE(r.advanced);
    EXPECT_EQ(r.newlyPlayable, -1) << "there is no fourth to announce";
    EXPECT_EQ(files.store->getIntegerForKey(ChallengeManager::kProgressKey), 3) << "the series is done";
    EXPECT_EQ(m->getLastChallengeUnlocked(), 2);
    // getLastChallengeUnlocked() reads 2 both before and after the series is done, so it cannot
    // tell a first win of the last challenge from a replay. The stored 3 can.
    EXPECT_FALSE(m->unlockAfterWin(2).advanced) << "replaying the last one";

    // A hand-edited negative value still lets the first win count.
    files.store->setIntegerForKey(ChallengeManager::kProgressKey, -3);
    // -3 counts as 0, so the win of challenge 1 opens index 1 rather than being compared with -3
    // and ignored.
    EXPECT_EQ(m->unlockAfterWin(0).newlyPlayable, 1);
}

}  // namespace
