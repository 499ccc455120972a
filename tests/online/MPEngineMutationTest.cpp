// The engine fed mutations of the server conversations kept for its fuzz target: bytes flipped,
// dropped and repeated, numbers swapped for others, lines shuffled between conversations. It
// never breaks, and its match data stays one this device can play.
#include "OnlineTestSupport.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/services/SharedRandom.h"
#include "online/EngineChecks.h"

namespace onlinetest {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string mutated(std::string line, std::mt19937& gen) {
    static const char* const numbers[] = {"0", "-1", "4", "5", "77", "2147483648", "1e3", "3.5", "\"3\"", "null",
                                          "[]", "{}", "true"};
    std::uniform_int_distribution<int> kind(0, 5);
    const int edits = 1 + int(gen() % 3);
    for (int e = 0; e < edits && !line.empty(); ++e) {
        const size_t at = gen() % line.size();
        switch (kind(gen)) {
        case 0: line[at] = char(gen() % 256); break;
        case 1: line.erase(at, 1 + gen() % 8); break;
        case 2: line.insert(at, line.substr(at, 1 + gen() % 16)); break;
        case 3: {  // a number, a string or a value of another type in place of a number
            const size_t digit = line.find_first_of("0123456789", at);
            if (digit == std::string::npos) break;
            const size_t end = line.find_first_not_of("0123456789", digit);
            line.replace(digit, end - digit, numbers[gen() % (sizeof numbers / sizeof *numbers)]);
            break;
        }
        case 4: line.resize(at); break;
        default: line.insert(at, 1, "{}[],:\"\\"[gen() % 8]); break;
        }
    }
    return line;
}

class MPEngineMutationTest : public OnlineTest {};

TEST_F(MPEngineMutationTest, MutatedServerMessagesNeverBreakTheEngine) {
    std::vector<std::string> pool;
    const std::string corpus = std::string(TESSALY_SOURCE_DIR) + "/tests/fuzz/corpus/online_engine";
    for (const auto& f : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(f.path());
        std::stringstream text;
        text << in.rdbuf();
        for (auto& l : linesOf(text.str())) pool.push_back(l);
    }
    ASSERT_GE(pool.size(), 10u) << "the conversations in " << corpus;

    Device& bob = device("bob");
    std::mt19937 gen(20240611);
    GameRandom::seedShared(5);
    int withBoard = 0;  // rounds that reached a set-up: the mutations leave the engine work to do
    for (int round = 0; round < 3000; ++round) {
        MPEngine engine(*bob.store, *bob.online);
        const int messages = 1 + int(gen() % 8);
        for (int m = 0; m < messages; ++m) {
            std::string line = pool[gen() % pool.size()];
            if (gen() % 4 != 0) line = mutated(line, gen);
            engine.onMessage(nullptr, line);
            const std::string fault = onlinecheck::matchDataFault(engine);
            ASSERT_EQ(fault, "") << "round " << round << " after " << line;
            ASSERT_FALSE(engine.isConnected());
        }
        withBoard += engine.gameData.find("game_grid_size_col") ? 1 : 0;
        director->advance(0.5f);
    }
    // A set-up needs a match before its toss (or a match made here as creator), as on a real line.
    EXPECT_GT(withBoard, 100);
}

}  // namespace
}  // namespace onlinetest
