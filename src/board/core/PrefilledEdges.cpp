/*
 * Chooses the edges that are drawn before an online match begins. The hexagon indices are shuffled
 * once; the first ones give all their sides and the next ones a few, so no hexagon is chosen for
 * both. The order of the random draws is part of the result, since a seed must give the same list
 * again.
 */
#include "board/core/PrefilledEdges.h"

#include <algorithm>
#include <numeric>

#include "board/core/BoardGeometry.h"
#include "board/core/GameRandom.h"
#include "board/core/MatchRules.h"

namespace PrefilledEdges {

std::vector<int> generatePrefilledEdges(GridSize size, int full, int partial, std::mt19937& gen) {
    return generatePrefilledEdges(BoardGeometry(size), full, partial, gen);
}

std::vector<int> generatePrefilledEdges(const BoardGeometry& board, int full, int partial, std::mt19937& gen) {
    std::vector<int> result;
    const int hexes = board.hexCount();
    full = std::clamp(full, 0, hexes);
    // Full hexagons take precedence: on 20 hexagons, 7 full and 15 partial become 7 and 13.
    partial = std::clamp(partial, 0, hexes - full);

    std::vector<int> order(static_cast<size_t>(hexes));
    std::iota(order.begin(), order.end(), 0);
    GameRandom::shuffle(gen, order);

    for (int i = 0; i < full; ++i) {
        const auto& ids = board.hexEdgeIds(order[static_cast<size_t>(i)]);
        result.insert(result.end(), ids.begin(), ids.end());
    }
    // Neighbouring full hexagons both list their common side, and unique removes only adjacent
    // repeats, so the sort has to come first.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());

    std::vector<char> taken(static_cast<size_t>(board.edgeCount()), 0);
    for (int id : result) taken[static_cast<size_t>(id)] = 1;

    for (int i = full; i < full + partial; ++i) {
        const int hex = order[static_cast<size_t>(i)];
        // Drawn before the skip below; moving it after the test would shift the later draws of the
        // same seed.
        const int sides = GameRandom::intInRange(gen, 1, 4);
        const auto& ids = board.hexEdgeIds(hex);
        if (std::any_of(ids.begin(), ids.end(), [&](int id) { return taken[static_cast<size_t>(id)]; })) {
            continue;
        }
        std::vector<int> pick(ids.begin(), ids.end());
        GameRandom::shuffle(gen, pick);
        for (int k = 0; k < sides; ++k) {
            result.push_back(pick[static_cast<size_t>(k)]);
            // Marked at once, so a later partial hexagon that shares this side is skipped.
            taken[static_cast<size_t>(pick[static_cast<size_t>(k)])] = 1;
        }
    }
    return result;
}

bool boardHasPrefilledEdges(GridSize size) { return size == MatchRules::kPrefilledBoard; }

std::vector<int> tossPrefilledEdges(GridSize size, std::mt19937& gen) {
    if (!boardHasPrefilledEdges(size)) return {};
    const int full = GameRandom::intInRange(gen, 2, 7);
    return generatePrefilledEdges(size, full, 0, gen);
}

}  // namespace PrefilledEdges
