#pragma once
// Plain full searches over every undrawn edge, remembering each set of drawn edges: nothing in
// them knows about chains, loops, safe sides or declining. The yardsticks of the bot tests.
#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "board/core/MatchState.h"

// Two seats, up to 22 undrawn edges: the mover's hexagons from here on minus the opponent's,
// both playing best.
class ExhaustiveSearch {
public:
    explicit ExhaustiveSearch(const MatchState& state)
        : edges(state.undrawnEdges()), sides(state.hexEdgeCount()) {
        for (int edge : edges) hexes.push_back(state.edgeHexes(edge));
        memo.assign(size_t{1} << edges.size(), kUnknown);
    }

    int value() { return solve((uint32_t{1} << edges.size()) - 1); }

private:
    static constexpr int8_t kUnknown = -128;

    int solve(uint32_t open) {
        if (open == 0) return 0;
        int8_t& known = memo[open];
        if (known != kUnknown) return known;
        int best = -1000;
        for (size_t i = 0; i < edges.size(); ++i) {
            if (!(open & (uint32_t{1} << i))) continue;
            int taken = 0;
            for (int hex : hexes[i]) {
                if (hex >= 0 && ++sides[static_cast<size_t>(hex)] == 6) ++taken;
            }
            const int rest = solve(open & ~(uint32_t{1} << i));
            for (int hex : hexes[i]) {
                if (hex >= 0) --sides[static_cast<size_t>(hex)];
            }
            best = std::max(best, taken > 0 ? taken + rest : -rest);
        }
        known = static_cast<int8_t>(best);
        return best;
    }

    std::vector<int> edges;
    std::vector<std::array<int, 2>> hexes;
    std::vector<int> sides;
    std::vector<int8_t> memo;
};

// Any number of seats, up to 32 undrawn edges: the hexagons each seat wins from here on (by
// seat) when every mover maximises its own count; between moves equally good for the mover, the
// one leaving the best of the others the least, then the one leaving the seats after the mover,
// in turn order, the least.
class MaxNSearch {
public:
    explicit MaxNSearch(const MatchState& state)
        : edges(state.undrawnEdges()), sides(state.hexEdgeCount()), seats(state.playerCount()),
          mover(state.currentPlayer()) {
        for (int edge : edges) hexes.push_back(state.edgeHexes(edge));
    }

    std::vector<int> gains() {
        const std::vector<int> fromMover = solve(static_cast<uint32_t>((uint64_t{1} << edges.size()) - 1));
        std::vector<int> bySeat(static_cast<size_t>(seats));
        for (int s = 0; s < seats; ++s) bySeat[static_cast<size_t>((mover + s) % seats)] = fromMover[static_cast<size_t>(s)];
        return bySeat;
    }

private:
    // Gains in turn order from the mover on.
    std::vector<int> solve(uint32_t open) {
        if (open == 0) return std::vector<int>(static_cast<size_t>(seats), 0);
        const auto known = memo.find(open);
        if (known != memo.end()) return known->second;
        std::vector<int> best;
        for (size_t i = 0; i < edges.size(); ++i) {
            if (!(open & (uint32_t{1} << i))) continue;
            int taken = 0;
            for (int hex : hexes[i]) {
                if (hex >= 0 && ++sides[static_cast<size_t>(hex)] == 6) ++taken;
            }
            const std::vector<int> rest = solve(open & ~(uint32_t{1} << i));
            for (int hex : hexes[i]) {
                if (hex >= 0) --sides[static_cast<size_t>(hex)];
            }
            std::vector<int> g(static_cast<size_t>(seats));
            for (int s = 0; s < seats; ++s) {
                g[static_cast<size_t>(s)] = taken > 0 ? rest[static_cast<size_t>(s)]
                                                      : rest[static_cast<size_t>((s + seats - 1) % seats)];
            }
            g[0] += taken;
            if (best.empty() || preferred(g, best)) best = g;
        }
        memo.emplace(open, best);
        return best;
    }

    static bool preferred(const std::vector<int>& a, const std::vector<int>& b) {
        if (a[0] != b[0]) return a[0] > b[0];
        const int otherA = *std::max_element(a.begin() + 1, a.end());
        const int otherB = *std::max_element(b.begin() + 1, b.end());
        if (otherA != otherB) return otherA < otherB;
        return std::vector<int>(a.begin() + 1, a.end()) < std::vector<int>(b.begin() + 1, b.end());
    }

    std::vector<int> edges;
    std::vector<std::array<int, 2>> hexes;
    std::vector<int> sides;
    int seats;
    int mover;
    std::unordered_map<uint32_t, std::vector<int>> memo;
};
