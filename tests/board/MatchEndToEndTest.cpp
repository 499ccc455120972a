// The game program itself: a short pass-and-play match played by a headless script, read back
// from its tree dump, and a malformed --match refused with status 2.
#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/storage/TempDir.h"

namespace {

// Drives the built game as a separate process and judges it by its exit status, its standard error
// and the JSON tree it dumps. A test writes a tap script into its temporary directory, runGame
// starts the program on it, and collect flattens the dumped tree into a map by node name for the
// checks. The same directory is the program's data directory, so runs within one test share saved
// state, and the first-launch test depends on that.
const std::string kProgram = std::string(TESSALY_BINARY_DIR) + "/src/tessaly";

// Runs the program with the arguments; its exit status, with standard error in `err`.
int runGame(const std::string& arguments, const testing_support::TempDir& dir, std::string& err) {
    const std::string errFile = dir.file("stderr.txt");
    // The arguments go in unquoted so that one string can carry several options; callers put their
    // own single quotes around paths. A path containing a single quote would break the command.
    const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + kProgram + "' " + arguments +
                                " --assets '" + TESSALY_ASSETS_DIR + "' --data-dir '" + dir.path() +
                                "' >/dev/null 2>'" + errFile + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    err = text.str();
    // std::system returns a wait status, not an exit code, so it has to be unpacked. An abnormal
    // end gives -1, which matches neither the 0 nor the 2 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct DumpedNode {
    int opacity = 0;
    int r = 0, g = 0, b = 0;
    std::string text;
};

// Walks depth first, and unnamed nodes are still searched for named children. If a name occurs
// twice, the node visited later overwrites opacity and colour, but the earlier text stays unless
// the later node has its own.
void collect(const rapidjson::Value& node, std::map<std::string, DumpedNode>& named) {
    if (node.HasMember("name") && node["name"].IsString() && node["name"].GetStringLength() > 0) {
        DumpedNode& out = named[node["name"].GetString()];
        out.opacity = node["opacity"].GetInt();
        out.r = node["color"][0].GetInt();
        out.g = node["color"][1].GetInt();
        out.b = node["color"][2].GetInt();
        if (node.HasMember("text")) out.text = node["text"].GetString();
    }
    if (node.HasMember("children")) {
        for (const rapidjson::Value& child : node["children"].GetArray()) collect(child, named);
    }
}

class MatchProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing binary is
        // reported once and by its path.
        ASSERT_TRUE(std::filesystem::exists(kProgram)) << "the game program is not built: " << kProgram;
    }
    testing_support::TempDir dir;
};

TEST_F(MatchProgramTest, AScriptPlaysAFewMovesOfAPassAndPlayMatch) {
    {
        // The inner block closes the stream, which flushes the script to disk before the program
        // reads it.
        std::ofstream script(dir.file("play.txt"));
        script << "wait 1.0\n"
                  "expect-scene 5\n"
                  "tap-name edge-0\n"
                  "tap-name edge-1\n"  // during seat 0's move: ignored
                  "wait 0.6\n"
                  "tap-name edge-5\n"
                  "wait 0.6\n"
                  "dump " << dir.file("board.json") << "\n";
    }
    std::string err;
    ASSERT_EQ(runGame("--headless --script '" + dir.file("play.txt") + "' --seed 11 --match pass:2x3:2", dir, err), 0)
        << err;

    std::ifstream in(dir.file("board.json"));
    std::stringstream json;
    json << in.rdbuf();
    rapidjson::Document dump;
    ASSERT_FALSE(dump.Parse(json.str().c_str()).HasParseError());
    ASSERT_EQ(dump["scene"].GetInt(), 5);
    std::map<std::string, DumpedNode> named;
    collect(dump["root"], named);

    // 2 rows of 3: 3*6 + 2*2 + 2*3 - 1 = 27 edges, two of them drawn, one by each seat.
    int drawn = 0;
    for (int id = 0; id < 27; ++id) {
        const std::string name = "edge-" + std::to_string(id);
        // Checked before the lookup below, because operator[] would insert a missing edge with
        // opacity 0 and it would pass as merely undrawn.
        ASSERT_TRUE(named.count(name)) << name;
        if (named[name].opacity > 0) ++drawn;
    }
    EXPECT_FALSE(named.count("edge-27"));
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(named["edge-1"].opacity, 0);
    // These references stay valid through the later operator[] lookups, since inserting into a
    // std::map does not move its elements.
    const DumpedNode& first = named["edge-0"];
    const DumpedNode& second = named["edge-5"];
    EXPECT_EQ(first.opacity, 255);
    EXPECT_EQ(second.opacity, 255);
    EXPECT_EQ(std::make_tuple(first.r, first.g, first.b), std::make_tuple(196, 62, 44)) << "seat 0 draws in salmon ink";
    EXPECT_NE(std::make_tuple(second.r, second.g, second.b), std::make_tuple(196, 62, 44));
    // Two edges cannot close a six-sided hexagon, so both scores are still zero. A missing score
    // node would read as an empty string and fail here.
    EXPECT_EQ(named["score-0"].text, "0");
    EXPECT_EQ(named["score-1"].text, "0");
    EXPECT_TRUE(named.count("turn-arrow"));
}

TEST_F(MatchProgramTest, MalformedMatchOrSimulationValuesExitWithStatusTwo) {
    // In order: an unknown match kind, a board with zero rows, a simulation without --seats, and a
    // count that is not a number.
    for (const char* arguments : {"--match quick:6x5:1", "--match pass:0x5:2", "--simulate 10 --board 7x5",
                                  "--simulate many --board 7x5 --seats easy,hard"}) {
        std::string err;
        EXPECT_EQ(runGame(arguments, dir, err), 2) << arguments;
        EXPECT_NE(err.find("tessaly:"), std::string::npos) << arguments << ": " << err;
    }
}

TEST_F(MatchProgramTest, TheFirstLaunchShowsHelpOverHomeWhoseBackStartsChallengeOneAndLaterLaunchesReturnHome) {
    // Each script below is written through a temporary stream that closes at the end of its
    // statement, so both files are complete before the first run.
    const std::string first = dir.file("first.txt"), second = dir.file("second.txt"), dump = dir.file("match.json");
    // Splash, then home; 0.1 s later the help screen comes over it; back starts the first challenge.
    std::ofstream(first) << "wait 0.15\nexpect-scene 1\nwait 0.05\nexpect-scene 1\nwait 0.05\nexpect-scene 2\n"
                            "key back\nwait 0.05\nexpect-scene 5\ndump " << dump << "\n";
    // The second launch stays home; its help comes off again with back.
    std::ofstream(second) << "wait 1\nexpect-scene 1\ntap-name help\nwait 0.05\nexpect-scene 2\nkey back\n"
                             "wait 0.05\nexpect-scene 1\n";
    std::string err;
    ASSERT_EQ(runGame("--headless --seed 3 --script '" + first + "'", dir, err), 0) << err;

    std::ifstream in(dump);
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document doc;
    ASSERT_FALSE(doc.Parse(text.str().c_str()).HasParseError());
    std::map<std::string, DumpedNode> named;
    collect(doc["root"], named);
    // Challenge 1 is one easy bot on 3 x 3: seats 0 and 1 only, and the 38 edges of that board.
    EXPECT_TRUE(named.count("seat-1"));
    EXPECT_FALSE(named.count("seat-2"));
    // By the edge formula, 3*9 + 2*3 + 2*3 - 1 = 38, so the ids run from 0 to 37.
    EXPECT_TRUE(named.count("edge-37"));
    EXPECT_FALSE(named.count("edge-38"));

    // Must follow the first run: it reuses the data directory, and that is how the program can
    // tell this is not the first launch.
    ASSERT_EQ(runGame("--headless --seed 3 --script '" + second + "'", dir, err), 0) << err;
}

}  // namespace
