/*
 * Converts difficulty values to text and back through two tables indexed by the value, so their
 * entries must stay in the order of the header's constants.
 */
#include "board/core/Difficulty.h"

namespace Difficulty {
namespace {

constexpr const char* kNames[kCount] = {"easy", "medium", "hard", "expert"};
constexpr const char* kLabels[kCount] = {"Easy", "Medium", "Hard", "Expert"};
constexpr int kLastFace = kHard;

// "a, b, c or d" of every difficulty's item.
template <typename Item>
std::string sentenceList(Item item) {
    std::string list;
    for (int d = 0; d < kCount; ++d) {
        // With four items, d = 1 and d = 2 add a comma and d = 3 adds " or ".
        if (d > 0) list += d == kCount - 1 ? " or " : ", ";
        list += item(d);
    }
    return list;
}

}  // namespace

std::optional<int> parse(const std::string& text) {
    for (int d = 0; d < kCount; ++d) {
        // The match is exact and case-sensitive: "Easy" and "01" both give nothing.
        if (text == kNames[d] || text == std::to_string(d)) return d;
    }
    return std::nullopt;
}

const char* name(int difficulty) { return isValid(difficulty) ? kNames[difficulty] : ""; }

const char* label(int difficulty) { return isValid(difficulty) ? kLabels[difficulty] : ""; }

std::string nameList() {
    return sentenceList([](int d) { return std::string(kNames[d]); });
}

std::string valueList() {
    return sentenceList([](int d) { return std::to_string(d); });
}

std::string botFrameName(int difficulty) {
    // Clamped, not rejected: -5 gives bot_0.png and 3 gives bot_2.png.
    const int face = difficulty < 0 ? 0 : (difficulty > kLastFace ? kLastFace : difficulty);
    return "bot_" + std::to_string(face) + ".png";
}

}  // namespace Difficulty
