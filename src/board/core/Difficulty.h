#pragma once
// The bot difficulties, their names and the one place that says which values exist. The command
// line, the simulator, the quick-play set-up and the challenge catalogue all check against it.
#include <optional>
#include <string>

namespace Difficulty {

constexpr int kEasy = 0;
constexpr int kMedium = 1;
constexpr int kHard = 2;
constexpr int kExpert = 3;
constexpr int kCount = 4;  // difficulties run 0 ... kCount - 1

constexpr bool isValid(int difficulty) { return difficulty >= 0 && difficulty < kCount; }

// "easy", "medium", "hard", "expert" or the digits "0" to "3"; nothing for anything else.
std::optional<int> parse(const std::string& text);

// The lower-case name; "" for a value that is not a difficulty.
const char* name(int difficulty);

// The name players read on the set-up pager: "Easy" ... "Expert".
const char* label(int difficulty);

// Every difficulty as a sentence lists them, for messages: "easy, medium, hard or expert", and
// the values "0, 1, 2 or 3".
std::string nameList();
std::string valueList();

// The sprite frame of a bot's robot face. The sheet has faces for easy, medium and hard; expert
// (and any value out of range) wears the nearest of them.
std::string botFrameName(int difficulty);

}  // namespace Difficulty
