#include "board/core/BotChoice.h"

#include <algorithm>
#include <vector>

#include "board/core/ExpertBot.h"
#include "board/core/GameRandom.h"

namespace BotChoice {
namespace {

int randomElement(const std::vector<int>& list, std::mt19937& gen) {
    if (list.empty()) return -1;
    return list[static_cast<size_t>(GameRandom::intInRange(gen, 0, static_cast<int>(list.size()) - 1))];
}

std::vector<int> shuffledCandidates(const MatchState& state, std::mt19937& gen) {
    std::vector<int> candidates = state.undrawnEdges();
    GameRandom::shuffle(gen, candidates);
    return candidates;
}

int chooseHard(const MatchState& state, std::vector<int>& candidates, std::mt19937& gen) {
    // Edges that leave a hexagon at five sides for the next mover, once per such hexagon.
    std::vector<int> dangerous;
    dangerous.reserve(candidates.size() * 2);
    for (int edge : candidates) {
        for (int hex : state.edgeHexes(edge)) {
            if (hex < 0) continue;
            const int sides = state.sideCount(hex);
            if (sides == 5) return edge;
            if (sides == 4) dangerous.push_back(edge);
        }
    }

    // Nothing completes, so the safe edges are those with every bordering hexagon below four.
    if (!dangerous.empty()) {
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](int edge) { return !isSafeEdge(state, edge); }),
                         candidates.end());
    }
    if (!candidates.empty()) return randomElement(candidates, gen);

    // Every move gives something away. Prefer a hexagon whose last two sides both lie on the rim:
    // whoever completes it then completes nothing else along with it.
    std::vector<int> rim;
    for (int edge : dangerous) {
        if (state.edgeHexes(edge)[1] < 0) rim.push_back(edge);
    }
    for (int first : rim) {
        for (int second : rim) {
            if (first != second && state.edgeHexes(first)[0] == state.edgeHexes(second)[0]) {
                return first;
            }
        }
    }
    // An inner edge listed for both of its hexagons is twice as likely here.
    return randomElement(dangerous, gen);
}

int chooseMedium(const MatchState& state, const std::vector<int>& candidates, std::mt19937& gen) {
    for (int edge : candidates) {
        for (int hex : state.edgeHexes(edge)) {
            if (hex >= 0 && state.sideCount(hex) == 5) return edge;
        }
    }
    return randomElement(candidates, gen);
}

int chooseEasy(MatchState& state, const std::vector<int>& candidates, std::mt19937& gen) {
    for (int edge : candidates) {
        for (int hex : state.edgeHexes(edge)) {
            if (hex < 0) continue;
            // One coin per hexagon looked at, whatever its side count, so the draws do not
            // depend on the position.
            const int coin = GameRandom::intInRange(gen, 0, 2);
            if (state.sideCount(hex) != 5) continue;
            if (coin < 2 || state.isBotMissedToFillHex(edge)) return edge;
            state.setBotMissedToFillHex(edge, true);
        }
    }
    return randomElement(candidates, gen);
}

}  // namespace

bool isSafeEdge(const MatchState& state, int edgeId) {
    for (int hex : state.edgeHexes(edgeId)) {
        if (hex >= 0 && state.sideCount(hex) >= 4) return false;
    }
    return true;
}

int findConnectingEdge(MatchState& state, int difficulty, std::mt19937& gen) {
    if (state.undrawnEdges().empty()) return -1;
    if (difficulty == kExpert) return ExpertBot::chooseEdge(state, gen);
    std::vector<int> candidates = shuffledCandidates(state, gen);
    switch (difficulty) {
        case kHard: return chooseHard(state, candidates, gen);
        case kMedium: return chooseMedium(state, candidates, gen);
        case kEasy: return chooseEasy(state, candidates, gen);
        default: return randomElement(candidates, gen);
    }
}

int findDemoEdge(MatchState& state, std::mt19937& gen) {
    if (state.undrawnEdges().empty()) return -1;
    const std::vector<int> candidates = shuffledCandidates(state, gen);
    int chosen = -1;
    for (int edge : candidates) {
        for (int hex : state.edgeHexes(edge)) {
            if (hex < 0) continue;
            const int coin = GameRandom::intInRange(gen, 0, 2);
            if (state.sideCount(hex) != 5) continue;
            if (coin == 1 || state.isBotMissedToFillHex(edge)) {
                chosen = edge;  // keep scanning: a later qualifying edge replaces this one
            } else {
                state.setBotMissedToFillHex(edge, true);
            }
        }
    }
    return chosen >= 0 ? chosen : randomElement(candidates, gen);
}

}  // namespace BotChoice
