// The --match and --simulate options: what a typed value starts, and clear refusals.
#include "app/MatchCommandLine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/run/Application.h"
#include "platform/run/CommandLine.h"
#include "platform/storage/TempDir.h"

namespace {

// The form is quick:ROWSxCOLS:BOTS:DIFFICULTY or pass:ROWSxCOLS:PLAYERS. A quick game puts one
// human in the first seat and the bots after it, so "quick:7x5:3:hard" gives four players.
TEST(MatchOption, UnderstoodValuesBuildTheMatch) {
    struct Case {
        const char* text;
        int rows, cols;
        GameMode mode;
        // Names and digits are both understood: easy is 0, medium 1, hard 2 and expert 3. A
        // pass-and-play match takes no difficulty and keeps 0.
        int difficulty;
        std::vector<PlayerType> players;
    };
    const PlayerType H = PlayerType::Human, B = PlayerType::Bot;
    const Case cases[] = {
        {"quick:6x5:1:medium", 6, 5, GameMode::QuickPlay, 1, {H, B}},
        {"quick:7x5:3:hard", 7, 5, GameMode::QuickPlay, 2, {H, B, B, B}},
        {"quick:1x2:2:0", 1, 2, GameMode::QuickPlay, 0, {H, B, B}},
        {"quick:10x10:1:easy", 10, 10, GameMode::QuickPlay, 0, {H, B}},
        {"quick:10x5:1:expert", 10, 5, GameMode::QuickPlay, 3, {H, B}},
        {"quick:7x5:2:3", 7, 5, GameMode::QuickPlay, 3, {H, B, B}},
        {"pass:8x5:4", 8, 5, GameMode::PassAndPlay, 0, {H, H, H, H}},
        {"pass:5x4:2", 5, 4, GameMode::PassAndPlay, 0, {H, H}},
    };
    for (const Case& c : cases) {
        const MatchCommandLine::MatchOptionResult r = MatchCommandLine::parseMatchOption(c.text);
        // An ASSERT, because the lines below reach into the config, which is empty when the value
        // was refused.
        ASSERT_TRUE(r.config) << c.text << ": " << r.error;
        EXPECT_EQ(r.config->rows, c.rows) << c.text;
        EXPECT_EQ(r.config->cols, c.cols) << c.text;
        EXPECT_EQ(r.config->mode, c.mode) << c.text;
        EXPECT_EQ(r.config->difficulty, c.difficulty) << c.text;
        EXPECT_EQ(r.config->players, c.players) << c.text;
    }
}

// A refusal means no config and a text that says why. Several rows lie just past a limit accepted
// above: 11 rows against 10, one column against two, four bots against three, difficulty 4 against
// 3.
TEST(MatchOption, MalformedValuesAreRefusedWithAReason) {
    const char* bad[] = {
        "",                    // nothing
        "quick",               // no board
        "solo:6x5:1:easy",     // unknown kind
        "quick:6x5:1",         // no difficulty
        "quick:6x5:1:medium:x",// too many parts
        "quick:6x5:0:easy",    // no bot
        "quick:6x5:4:easy",    // too many bots
        "quick:6x5:1:master",  // unknown difficulty
        "quick:6x5:1:4",       // past the last difficulty
        "quick:6x5:-1:easy",   // sign
        "quick:6x1:1:easy",    // one column cannot be finished
        "quick:0x5:1:easy",    // no rows
        "quick:11x5:1:easy",   // too tall
        "quick:6x5x2:1:easy",  // not rows x cols
        "quick:6X5:1:easy",    // wrong separator
        "quick: 6x5:1:easy",   // space
        "quick:99999999999999999999x5:1:easy",  // overflow
        "pass:6x5:1",          // one player
        "pass:6x5:5",          // five players
        "pass:6x5",            // no player count
        "pass:6x5:2:hard",     // pass-and-play has no difficulty
    };
    for (const char* text : bad) {
        const MatchCommandLine::MatchOptionResult r = MatchCommandLine::parseMatchOption(text);
        EXPECT_FALSE(r.config) << "\"" << text << "\" was accepted";
        EXPECT_FALSE(r.error.empty()) << "\"" << text << "\" gave no reason";
    }
}

// The arguments are the number of matches, the board and the seats, followed by the random
// generator and the streams for results and complaints. The texts are those typed on the command
// line, so the command does its own parsing.
TEST(SimulateCommand, PrintsOneLinePerSeatThenTiesAndMatches) {
    std::mt19937 gen(7);
    std::ostringstream out, err;
    ASSERT_EQ(MatchCommandLine::runSimulateCommand("40", "3x3", "hard,easy", gen, out, err), 0)
        << err.str();
    std::istringstream lines(out.str());
    std::string seat0, seat1, ties, matches;
    std::getline(lines, seat0);
    std::getline(lines, seat1);
    std::getline(lines, ties);
    std::getline(lines, matches);
    EXPECT_EQ(seat0.rfind("seat 0 hard wins ", 0), 0u) << seat0;
    EXPECT_EQ(seat1.rfind("seat 1 easy wins ", 0), 0u) << seat1;
    EXPECT_EQ(ties.rfind("ties ", 0), 0u) << ties;
    EXPECT_EQ(matches, "matches 40");
    // Both seat prefixes, such as "seat 0 hard wins ", are 17 characters long, and "ties " is 5,
    // so each substring starts at its number; stoi stops at whatever follows the digits. Each
    // match has one winner or is a tie, so the three numbers must add up to 40.
    const int total = std::stoi(seat0.substr(17)) + std::stoi(seat1.substr(17)) + std::stoi(ties.substr(5));
    EXPECT_EQ(total, 40);
    EXPECT_TRUE(err.str().empty());
}

// The tally depends on nothing but the arguments and the generator. Any other source of chance,
// such as the clock, would make the two runs differ.
TEST(SimulateCommand, SameSeedSameTally) {
    std::string tallies[2];
    for (std::string& tally : tallies) {
        // The generator is made anew for each run. One shared by both would have moved on after
        // the first run, and the second would play other matches.
        std::mt19937 gen(1234);
        std::ostringstream out, err;
        ASSERT_EQ(MatchCommandLine::runSimulateCommand("25", "4x3", "human,medium,easy", gen, out, err), 0);
        tally = out.str();
    }
    EXPECT_EQ(tallies[0], tallies[1]);
}

// Each row has one bad value and two good ones, so the refusal can only come from that one. Seats
// must number two to four with no empty name between commas, and a board such as 7x1 reads well
// but cannot be played.
TEST(SimulateCommand, BadValuesExitWithUsageStatusAndPrintNothingOnOut) {
    struct Case {
        const char *count, *board, *seats;
    };
    const Case cases[] = {
        {"-5", "7x5", "easy,hard"}, {"ten", "7x5", "easy,hard"}, {"", "7x5", "easy,hard"},
        {"10", "7by5", "easy,hard"}, {"10", "7x1", "easy,hard"}, {"10", "", "easy,hard"},
        {"10", "7x5", "easy"},      {"10", "7x5", "easy,,hard"}, {"10", "7x5", "easy,pro"},
        {"10", "7x5", "easy,easy,easy,easy,easy"},
    };
    for (const Case& c : cases) {
        std::mt19937 gen(1);
        std::ostringstream out, err;
        EXPECT_EQ(MatchCommandLine::runSimulateCommand(c.count, c.board, c.seats, gen, out, err),
                  MatchCommandLine::kUsageError)
            << c.count << " " << c.board << " " << c.seats;
        // Results and complaints stay apart: a script that reads the normal output must not find
        // half a result there after a refusal.
        EXPECT_TRUE(out.str().empty());
        EXPECT_FALSE(err.str().empty());
    }
}

// The report is a table with one row per challenge, numbered from 1, in the order of the file.
TEST(SimulateCommand, TheChallengeRampPlaysEachChallengeWithTheMediumBotInThePlayersSeat) {
    testing_support::TempDir dir;
    const std::string good = dir.file("good.json"), bad = dir.file("bad.json");
    // The stream is a temporary, so the file is written out and closed at the end of the
    // statement, before the command opens it. "grid-size" gives columns first: [3, 2] appears in
    // the report as 2 x 3, rows first.
    std::ofstream(good) << R"([{"title": "A", "grid-size": [3, 2], "bots": [0]},
                               {"title": "B", "grid-size": [4, 5], "bots": [2, 2, 2]}])";
    // Differs from a good entry only in its bot difficulty of 5, which is past the last one, 3.
    std::ofstream(bad) << R"([{"title": "A", "grid-size": [3, 2], "bots": [5]}])";

    std::mt19937 gen(3);
    std::ostringstream out, err;
    ASSERT_EQ(MatchCommandLine::runChallengeRamp("200", good, gen, out, err), 0) << err.str();
    std::istringstream lines(out.str());
    std::string header, rule, first, second, rest;
    std::getline(lines, header);
    std::getline(lines, rule);
    std::getline(lines, first);
    std::getline(lines, second);
    // Two heading lines and two challenges make four lines. A fifth would mean an extra row or
    // stray output.
    EXPECT_FALSE(std::getline(lines, rest));
    EXPECT_EQ(header, "| Challenge | Board | Bots | Medium stand-in wins |");
    EXPECT_EQ(first.rfind("| 1 | 2 x 3 | easy | ", 0), 0u) << first;
    // [4, 5] becomes 5 x 4, and each bot is named on its own, even when all three are alike.
    EXPECT_EQ(second.rfind("| 2 | 5 x 4 | hard, hard, hard | ", 0), 0u) << second;

    // Three separate reasons to refuse: no matches to play, a catalogue with a bad entry, and a
    // file that does not exist.
    for (const auto& [count, path] : {std::pair<std::string, std::string>{"0", good}, {"10", bad},
                                      {"10", dir.file("absent.json")}}) {
        // New streams for each case, since out already holds the table from the good run and would
        // never be empty.
        std::ostringstream o, e;
        EXPECT_EQ(MatchCommandLine::runChallengeRamp(count, path, gen, o, e), MatchCommandLine::kUsageError) << path;
        EXPECT_TRUE(o.str().empty());
        EXPECT_FALSE(e.str().empty());
    }
}

// Every message that lists the difficulties or the seat kinds names all of them, word for word.
TEST(MatchCommandLine, RefusalsAndHelpListEveryDifficulty) {
    // The whole text is compared, so adding or renaming a difficulty without changing this message
    // fails here.
    EXPECT_EQ(MatchCommandLine::parseMatchOption("quick:6x5:1:master").error,
              "the difficulty is easy, medium, hard or expert, got \"master\"");

    std::mt19937 gen(1);
    std::ostringstream out, err;
    // The status is left to the test of bad values above; only the wording matters here.
    MatchCommandLine::runSimulateCommand("10", "7x5", "easy,pro", gen, out, err);
    EXPECT_EQ(err.str(), "--seats takes 2 to 4 comma-separated seats, each human, easy, medium, hard or expert, "
                         "got \"easy,pro\"\n");

    testing_support::TempDir dir;
    // 4 is the first number past expert, so this also pins the upper limit. The message counts
    // challenges from 1 for the reader and adds the index, which starts at 0.
    std::ofstream(dir.file("bad.json")) << R"([{"title": "A", "grid-size": [3, 2], "bots": [4]}])";
    std::ostringstream rampOut, rampErr;
    MatchCommandLine::runChallengeRamp("10", dir.file("bad.json"), gen, rampOut, rampErr);
    EXPECT_EQ(rampErr.str(), "--challenges: challenge 1 (index 0) has a bot difficulty other than 0, 1, 2 or 3\n");

    platform::CommandLine commandLine;
    platform::RunOptions options;
    MatchCommandLine::registerOptions(commandLine, options);
    // The first entry is the program's own name, as in main(), so the count of 3 covers it, the
    // option and its value.
    const char* argv[] = {"tessaly", "--seats", "easy"};
    std::string error;
    // The seats are already checked while the command line is parsed, before any command runs. A
    // single seat is below the least number of two.
    EXPECT_FALSE(commandLine.parse(3, argv, error));
    EXPECT_NE(error.find("expected 2 to 4 comma-separated seats, each human, easy, medium, hard or expert"),
              std::string::npos)
        << error;
    // The help is searched for fragments only, so its layout and its other options may change
    // freely.
    const std::string help = commandLine.helpText("tessaly");
    for (const char* text : {"e.g. quick:6x5:1:medium (1-3 bots, easy, medium, hard or expert) or pass:7x5:3",
                             "each human (random moves), easy, medium, hard or expert"}) {
        EXPECT_NE(help.find(text), std::string::npos) << text << " not in\n" << help;
    }
}

}  // namespace
