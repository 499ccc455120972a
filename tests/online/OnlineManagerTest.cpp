// The online profile and the recent-opponents file: the first start, names the player chose,
// the opponents list's order, size and deletions, files that are not what the game wrote, and
// the random board size.
#include "OnlineTestSupport.h"

#include <fstream>
#include <sstream>

#include <rapidjson/document.h>

#include "app/services/SharedRandom.h"
#include "platform/host/Device.h"
#include "platform/storage/PropertyList.h"
#include "online/protocol/ClientMessages.h"
#include "support/XmlChars.h"

namespace onlinetest {
namespace {

using platform::PlistValue;

// A file that cannot be opened yields an empty string rather than an error, because streaming from
// an unopened file copies no characters. A comparison with known text therefore also fails when
// the file is missing.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the text
// is on disk before the caller's next line. Earlier content is replaced. Folders are not created,
// so the caller must make them first.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The game data of a match that has just ended against this opponent.
PlistValue matchAgainst(const std::string& id, int wins = 0, const std::string& fcm = "fcm") {
    PlistValue d;
    d.set("game_type", 0);
    d.set("game_id", "g1");
    d.set("game_creator", true);
    d.set("game_opponent_client_id", "tlw" + id);
    // The token decides whether the opponent is remembered at all: with an empty one
    // saveOpponentData writes no file, which the recent-opponents test relies on.
    d.set("game_opponent_fcm_token", fcm);
    d.set("game_opponent_id", id);
    d.set("game_opponent_name", "Name" + id);
    d.set("game_opponent_country", "FR");
    d.set("game_opponent_avatar", 3);
    d.set("game_opponent_wins", wins);
    d.set("game_opponent_losses", 1);
    d.set("game_opponent_mp_ver", 2);
    d.set("game_first_turn", false);
    d.set("game_opponent_color", 2);
    d.set("game_grid_size_col", 3);
    d.set("game_grid_size_row", 3);
    return d;
}

// An entry without an id becomes "?" instead of being skipped, so the result has one element per
// entry and a stray entry shows up in the comparison at its own position.
std::vector<std::string> idsOf(const std::vector<PlistValue>& list) {
    std::vector<std::string> ids;
    for (const auto& e : list) ids.push_back(e.find("game_opponent_id") ? e.find("game_opponent_id")->asString() : "?");
    return ids;
}

// Reads the two asset files on its own, without going through OnlineManager, so the names the
// manager generates are checked against an independent source.
struct Catalogue {
    std::vector<std::string> avatarNames, adjectives;
    Catalogue() {
        rapidjson::Document avatars, words;
        avatars.Parse(readText(std::string(TESSALY_ASSETS_DIR) + "/levelFiles/avatars.json").c_str());
        words.Parse(readText(std::string(TESSALY_ASSETS_DIR) + "/levelFiles/adjectives.json").c_str());
        for (const auto& a : avatars.GetArray()) avatarNames.push_back(a["name"].GetString());
        for (const auto& w : words.GetArray()) adjectives.push_back(w.GetString());
    }
    // The avatar fixes the second half of the name, so only the adjectives have to be tried:
    // "calm" with the avatar "Ant" must give "CalmAnt". The index must lie inside the catalogue,
    // since at() throws otherwise; the caller asserts the range first.
    bool isGeneratedName(const std::string& name, int avatar) const {
        for (std::string adjective : adjectives) {
            // The cast matters because toupper is undefined for negative values, which a plain
            // char can hold for bytes above 127. The loop variable is a copy, so the catalogue's
            // own words keep their lower case.
            adjective[0] = char(std::toupper(static_cast<unsigned char>(adjective[0])));
            if (name == adjective + avatarNames.at(size_t(avatar))) return true;
        }
        return false;
    }
};

class OnlineManagerTest : public OnlineTest {};

// Each case seeds a settings file, builds a manager on it and then looks at the file again.
// Together the cases show the rule: a stored name survives when it is marked as chosen (auto-set
// stored false) or when an avatar is stored beside it. Otherwise, as with "Old", it is replaced by
// a generated one.
TEST_F(OnlineManagerTest, TheProfileAtStartUp) {
    const Catalogue catalogue;
    struct Case {
        const char* what;
        std::map<std::string, std::string> stored;
        bool autoSetStored;  // whether "player_name_auto_set" is stored false
        bool avatarStored;   // whether avatar 2 is stored
        bool nameKept;
    };
    const Case cases[] = {
        {"first start", {}, false, false, false},
        {"a name but no avatar", {{"player_name", "Old"}}, false, false, false},
        {"a chosen name but no avatar", {{"player_name", "Zed"}}, true, false, true},
        {"a name and an avatar", {{"player_name", "Zed"}}, false, true, true},
    };
    for (const Case& c : cases) {
        auto d = std::make_unique<Device>();
        d->store = std::make_unique<platform::KeyValueStore>(d->dir.file("settings.json"));
        for (const auto& [k, v] : c.stored) d->store->setStringForKey(k, v);
        if (c.autoSetStored) d->store->setBoolForKey("player_name_auto_set", false);
        if (c.avatarStored) d->store->setIntegerForKey("player_avatar_idx", 2);
        d->store->flush();
        d->writer = std::make_unique<platform::BackgroundWriter>(post);
        // The manager is handed the device's store and writer, so it is declared after the device:
        // locals are destroyed in reverse order, and both still exist when the manager goes.
        OnlineManager online(*d->store, d->opponentsFile(), *d->writer);

        ASSERT_TRUE(online.isLoaded());
        EXPECT_EQ(online.getAvatarCount(), int(catalogue.avatarNames.size()));
        const int avatar = online.getPlayerAvatarIdx();
        // These two checks are ASSERTs because the index is used further down to look up the
        // avatar's name, which would throw for an index outside the catalogue.
        ASSERT_GE(avatar, 0) << c.what;
        ASSERT_LT(avatar, online.getAvatarCount()) << c.what;
        if (c.avatarStored) {
            EXPECT_EQ(avatar, 2) << c.what;
        }
        EXPECT_FALSE(online.getPlayerAvatar().empty()) << c.what;
        EXPECT_EQ(online.getPlayerID(), "") << "never made here";
        // A second store opened on the same file sees only what has reached the disk. The test
        // does not flush after building the manager, so this shows that start-up itself saves the
        // name, the flag and the avatar.
        const platform::KeyValueStore reread(d->dir.file("settings.json"));
        if (c.nameKept) {
            EXPECT_EQ(reread.getStringForKey("player_name"), "Zed") << c.what;
        } else {
            EXPECT_TRUE(catalogue.isGeneratedName(reread.getStringForKey("player_name"), avatar))
                << c.what << ": " << reread.getStringForKey("player_name");
            EXPECT_TRUE(reread.getBoolForKey("player_name_auto_set", false)) << c.what;
        }
        // The default of -5 can't equal an avatar that passed the range check, so a key that was
        // never stored fails here instead of passing by chance.
        EXPECT_EQ(reread.getIntegerForKey("player_avatar_idx", -5), avatar) << c.what;
    }
}

TEST_F(OnlineManagerTest, AMissingOrBrokenCatalogueShowsItsMessageAndMakesNoProfile) {
    struct Case {
        const char* avatars;    // null: no file
        const char* adjectives;
        const char* message;
    };
    // Only one of the two files is bad in each case, so the message can be traced to it. Besides
    // missing and truncated files, an avatar without a name and an empty adjective list count as
    // errors too, although both are valid JSON.
    const Case cases[] = {
        {nullptr, "[\"calm\"]", "Avatars Not Exist"},
        {"[{\"icon\":\"a.png\",", "[\"calm\"]", "Avatars JSON Error"},
        {"[{\"icon\":\"a.png\"}]", "[\"calm\"]", "Avatars JSON Error"},
        {"[{\"icon\":\"a.png\",\"name\":\"Ant\"}]", nullptr, "Adjectives Not Exist"},
        {"[{\"icon\":\"a.png\",\"name\":\"Ant\"}]", "[\"calm\",", "Adjectives JSON Error"},
        {"[{\"icon\":\"a.png\",\"name\":\"Ant\"}]", "[]", "Adjectives JSON Error"},
    };
    for (const Case& c : cases) {
        testing_support::TempDir assets;
        std::filesystem::create_directories(assets.file("levelFiles"));
        if (c.avatars) writeText(assets.file("levelFiles/avatars.json"), c.avatars);
        if (c.adjectives) writeText(assets.file("levelFiles/adjectives.json"), c.adjectives);
        platform::FileSystem::setAssetsPath(assets.path());
        // Message boxes are recorded in static state that outlives a case. Without clearing it,
        // the check for exactly one box would also count those of the cases before.
        platform::Device::clearRecords();
        Device d;
        d.store = std::make_unique<platform::KeyValueStore>(d.dir.file("settings.json"));
        platform::BackgroundWriter writer(post);
        OnlineManager online(*d.store, d.opponentsFile(), writer);
        EXPECT_FALSE(online.isLoaded()) << c.message;
        const auto boxes = platform::Device::getShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.message;
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].title, "Error!");
        // An index of -1 and an empty name are what a manager without a profile reports; nothing
        // is drawn from the half of the catalogue that did load.
        EXPECT_EQ(online.getPlayerAvatarIdx(), -1) << c.message;
        EXPECT_EQ(online.getPlayerName(), "") << c.message;
    }
    // The assets path is static as well, so it is set back to the real assets here and again at
    // the end; the tests that follow in this process would otherwise read from a temporary folder.
    platform::FileSystem::setAssetsPath(TESSALY_ASSETS_DIR);
    platform::Device::clearRecords();
    // A catalogue with one avatar and one adjective names the player exactly.
    testing_support::TempDir assets;
    std::filesystem::create_directories(assets.file("levelFiles"));
    writeText(assets.file("levelFiles/avatars.json"), "[{\"icon\":\"a.png\",\"name\":\"Ant\"}]");
    writeText(assets.file("levelFiles/adjectives.json"), "[\"calm\"]");
    platform::FileSystem::setAssetsPath(assets.path());
    Device d;
    d.store = std::make_unique<platform::KeyValueStore>(d.dir.file("settings.json"));
    platform::BackgroundWriter writer(post);
    OnlineManager online(*d.store, d.opponentsFile(), writer);
    EXPECT_EQ(online.getPlayerName(), "CalmAnt");
    EXPECT_EQ(online.getPlayerAvatar(), "a.png");
    // With one avatar the only valid index is 0, so 1 and -1 are the nearest misses on either
    // side. Both give an empty string instead of reading past the list.
    EXPECT_EQ(online.getAvatar(1), "") << "outside the catalogue";
    EXPECT_EQ(online.getAvatar(-1), "");
    platform::FileSystem::setAssetsPath(TESSALY_ASSETS_DIR);
}

TEST_F(OnlineManagerTest, RecentOpponentsNewestFirstOncePerOpponentAtMostFourteen) {
    Device& me = device("me");
    OnlineManager& online = *me.online;

    online.saveOpponentData(matchAgainst("nofcm", 0, ""));
    EXPECT_FALSE(platform::FileSystem::fileExists(me.opponentsFile())) << "no push token: not remembered";
    EXPECT_TRUE(notes.empty());

    online.saveOpponentData(matchAgainst("ann", 1));
    online.saveOpponentData(matchAgainst("bob"));
    // The entry for ann is not updated where it stands but moves to the front: the list goes from
    // bob, ann to ann, bob, and carries 2 wins instead of 1.
    online.saveOpponentData(matchAgainst("ann", 2));  // the same opponent again
    EXPECT_EQ(idsOf(online.getOpponentsData()), (std::vector<std::string>{"ann", "bob"}));
    EXPECT_EQ(online.getOpponentsData()[0].find("game_opponent_wins")->asInt(), 2) << "the newer data";
    // The sum accepts the notification under either name it may be recorded with. The three saves
    // that were kept make 3; the one without a token added none.
    EXPECT_EQ(count("me", "opponents_data_update") + count("", "opponents_data_update"), 3);

    // What is stored: the opponent, nothing about the match itself.
    const PlistValue stored = platform::PropertyList::readFile(me.opponentsFile());
    ASSERT_TRUE(stored.isArray());
    std::vector<std::string> keys;
    for (const auto& [key, value] : stored.items()[0].entries()) keys.push_back(key);
    // Sorting makes the comparison independent of the order in which the dictionary hands out its
    // keys. Of the sixteen keys that matchAgainst sets, eight are stored; the game id, the turn,
    // the colour and the board size are among those left out.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"game_opponent_avatar", "game_opponent_country",
                                              "game_opponent_fcm_token", "game_opponent_id",
                                              "game_opponent_losses", "game_opponent_mp_ver",
                                              "game_opponent_name", "game_opponent_wins"}));

    // Thirteen new opponents on top of ann and bob make fifteen, one over the limit. The order is
    // then p12 down to p0, ann, bob, and the last one is dropped.
    for (int i = 0; i < 13; ++i) online.saveOpponentData(matchAgainst("p" + std::to_string(i)));
    const auto list = online.getOpponentsData();
    ASSERT_EQ(list.size(), 14u);
    EXPECT_EQ(idsOf(list).front(), "p12");
    EXPECT_EQ(idsOf(list).back(), "ann") << "bob, the oldest, fell out";
    // The file is counted as well as the returned list, so the limit must hold for what is stored
    // and not just for what is shown.
    EXPECT_EQ(platform::PropertyList::readFile(me.opponentsFile()).size(), 14u);
}

TEST_F(OnlineManagerTest, RemovingTheOnlyEntryLeavesAnEmptyListAndTellsAfterTheWrite) {
    Device& me = device("me");
    me.online->removeOpponentData(0);  // no file: nothing at all
    EXPECT_FALSE(platform::FileSystem::fileExists(me.opponentsFile()));
    me.online->saveOpponentData(matchAgainst("ann"));
    // The save just made has left its own notification; clearing it means that whatever is heard
    // from here on comes from the removal.
    notes.clear();

    me.online->removeOpponentData(0);
    EXPECT_TRUE(notes.empty()) << "told once the write has landed, on the game thread";
    ASSERT_TRUE(runUntil([&] { return heard("me", "opponents_data_update"); }));
    // Removing the last entry leaves a file with an empty array at its root, not a missing file,
    // and reading it gives an empty list.
    const PlistValue root = platform::PropertyList::readFile(me.opponentsFile());
    EXPECT_TRUE(root.isArray());
    EXPECT_EQ(root.size(), 0u);
    EXPECT_TRUE(me.online->getOpponentsData().empty());
}

TEST_F(OnlineManagerTest, ASaveIssuedWhileARemovalIsBeingWrittenLandsAfterIt) {
    Device& me = device("me");
    for (const char* id : {"ann", "bob", "cy"}) me.online->saveOpponentData(matchAgainst(id));
    // After the three saves the list is cy, bob, ann, so index 1 is bob. The next save comes
    // without waiting for this write. Had it started from the old list, bob would return; had the
    // removal landed last, dee would be lost.
    me.online->removeOpponentData(1);  // bob, written in the background
    me.online->saveOpponentData(matchAgainst("dee"));
    me.writer->waitUntilIdle();
    EXPECT_EQ(idsOf(me.online->getOpponentsData()), (std::vector<std::string>{"dee", "cy", "ann"}));
}

TEST_F(OnlineManagerTest, AFileTheGameDidNotWriteNeverBreaksTheList) {
    struct Case {
        const char* what;
        std::string text;
        bool setAside;
        std::vector<std::string> readable;
    };
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    // Two levels of damage are told apart. When the root is not an array, the whole file is set
    // aside. When the root is an array, only the bad entries are dropped: a numeric id, wins as
    // text, edges as text, an avatar number beyond 32 bits, a bare string. The entries of ann and
    // bob lack many keys and still count as readable.
    const Case cases[] = {
        {"not a property list", "hello", true, {}},
        {"cut short", head + "<array><dict><key>game_opponent_id</key>", true, {}},
        {"a dictionary at the root", head + "<dict/></plist>", true, {}},
        {"entries of the wrong types",
         head + "<array>"
                "<dict><key>game_opponent_id</key><string>ann</string>"
                "<key>game_opponent_wins</key><integer>4</integer></dict>"
                "<dict><key>game_opponent_id</key><integer>7</integer></dict>"
                "<dict><key>game_opponent_id</key><string>x</string><key>game_opponent_wins</key><string>4</string></dict>"
                "<dict><key>game_opponent_id</key><string>y</string><key>game_prefilled_edges</key><array><string>1</string></array></dict>"
                "<dict><key>game_opponent_id</key><string>z</string><key>game_opponent_avatar</key><integer>99999999999</integer></dict>"
                "<string>not an entry</string>"
                "<dict><key>game_opponent_id</key><string>bob</string>"
                "<key>game_prefilled_edges</key><array><integer>1</integer></array></dict>"
                "</array></plist>",
         false,
         {"ann", "bob"}},
    };
    for (const Case& c : cases) {
        Device& me = device("me");
        writeText(me.opponentsFile(), c.text);
        // This read is what moves an unreadable file out of the way, so the check that the file
        // has gone can only come after it.
        EXPECT_EQ(idsOf(me.online->getOpponentsData()), c.readable) << c.what;
        EXPECT_EQ(platform::FileSystem::fileExists(me.opponentsFile()), !c.setAside) << c.what;
        if (c.setAside) {
            int kept = 0;
            for (const auto& f : std::filesystem::directory_iterator(me.dir.path()))
                if (f.path().filename().string().rfind("recent_opponents.plist.unreadable-", 0) == 0) {
                    ++kept;
                    // The file set aside must hold the very text it had, so nothing of the
                    // player's data is lost by the move.
                    EXPECT_EQ(readText(f.path().string()), c.text) << c.what;
                }
            EXPECT_EQ(kept, 1) << c.what;
        }
        // The list carries on from what could be read.
        me.online->saveOpponentData(matchAgainst("new"));
        std::vector<std::string> expected{"new"};
        expected.insert(expected.end(), c.readable.begin(), c.readable.end());
        EXPECT_EQ(idsOf(me.online->getOpponentsData()), expected) << c.what;
        // Dropping the devices makes the next case start with a new "me", without the list or the
        // set-aside file of this one.
        devices.clear();
    }
}

TEST_F(OnlineManagerTest, RecentOpponentsTextsAreCleanedAndCappedAsTheFileIsRead) {
    // A file of an older build: a name with a line break and thousands of letters (which once
    // froze every lobby opening), an id with a tab, a country far too long.
    Device& me = device("me");
    // The UTF-8 form of U+FFFD, the replacement character. Each control character in the texts
    // below, such as the tab in the id, is expected to turn into exactly one of these.
    const std::string fffd = "\xEF\xBF\xBD";
    writeText(me.opponentsFile(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array><dict>"
              "<key>game_opponent_id</key><string>a&#9;b</string>"
              "<key>game_opponent_name</key><string>Eve&#10;" + std::string(6000, 'n') + "</string>"
              "<key>game_opponent_country</key><string>" + std::string(100, 'c') + "</string>"
              "<key>game_opponent_fcm_token</key><string>fcm</string>"
              "</dict></array></plist>");
    const auto list = me.online->getOpponentsData();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].find("game_opponent_id")->asString(), "a" + fffd + "b");
    const std::string name = "Eve" + fffd;
    // The cap counts bytes, and after cleaning: "Eve" and the three-byte replacement use 6 of
    // kMaxNameBytes, and the letter n fills the rest.
    EXPECT_EQ(list[0].find("game_opponent_name")->asString(),
              name + std::string(protocol::kMaxNameBytes - name.size(), 'n'));
    EXPECT_EQ(list[0].find("game_opponent_country")->asString(), std::string(protocol::kMaxCountryBytes, 'c'));

    // What the game writes reads back as it was, and is a file a strict reader takes.
    PlistValue eve = matchAgainst("eve");
    // The length is given because the text holds a NUL, at which a plain literal would end: 3 + 1
    // + 7 = 11 bytes. XML has no way to write a NUL, so it must be replaced before the file is
    // written.
    eve.set("game_opponent_name", std::string("Eve\0Mallory", 11));
    me.online->saveOpponentData(eve);
    me.writer->waitUntilIdle();
    EXPECT_EQ(testing_support::xmlCharFault(readText(me.opponentsFile())), "");
    EXPECT_EQ(me.online->getOpponentsData()[0].find("game_opponent_name")->asString(), "Eve" + fffd + "Mallory");
}

TEST_F(OnlineManagerTest, TheLargestBoardOnlyForOpponentsAboveVersionOneAndEachSizeEquallyOften) {
    // A fixed seed makes the draws the same in every run, so the frequency check below can't fail
    // now and then by chance.
    GameRandom::seedShared(3);
    for (int version : {1, 2}) {
        PlistValue data;
        data.set("game_opponent_mp_ver", version);
        std::map<std::pair<int, int>, int> counts;
        const int draws = 8000;
        for (int i = 0; i < draws; ++i) {
            const GridSize s = OnlineManager::getRandGridSize(data);
            ++counts[{s.cols, s.rows}];
        }
        const int sizes = version == 1 ? 3 : 4;
        ASSERT_EQ(int(counts.size()), sizes) << version;
        EXPECT_EQ(counts.count({4, 5}), version == 1 ? 0u : 1u);
        for (const auto& [size, n] : counts) {
            // With four sizes each share must lie between 0.22 and 0.28, or 1760 to 2240 of the
            // 8000 draws. The standard deviation of a share is about 0.005, so the margin is wide
            // for even draws yet narrow enough to show a favoured size.
            EXPECT_NEAR(double(n) / draws, 1.0 / sizes, 0.03) << version << ": " << size.first << "x" << size.second;
        }
    }
}

}  // namespace
}  // namespace onlinetest
