#include "board/core/ExpertBot.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "board/core/BotChoice.h"
#include "board/core/CaptureGraph.h"
#include "board/core/GameRandom.h"

namespace ExpertBot {
namespace {

constexpr int kInfinity = 1000;

std::vector<int> safeEdges(const MatchState& state) {
    std::vector<int> safe;
    for (int edge : state.undrawnEdges()) {
        if (BotChoice::isSafeEdge(state, edge)) safe.push_back(edge);
    }
    return safe;
}

uint64_t edgeKey(int edge) {
    uint64_t x = static_cast<uint64_t>(edge) * 0x9e3779b97f4a7c15ull + 0x632be59bd9b4e019ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Negamax over the remaining safe edges; the position after the last one is the solver's.
class SafeEdgeSearch {
public:
    explicit SafeEdgeSearch(EndgameSolver& s) : solver(s) {}

    bool failed = false;

    int search(const MatchState& state, uint64_t key, int alpha, int beta) {
        if (failed) return 0;
        const auto known = memo.find(key);
        if (known != memo.end()) {
            const Entry& e = known->second;
            if (e.bound == 0) return e.value;
            if (e.bound > 0 && e.value >= beta) return e.value;
            if (e.bound < 0 && e.value <= alpha) return e.value;
        }
        const std::vector<int> safe = safeEdges(state);
        int best;
        const int alphaIn = alpha;
        if (safe.empty()) {
            if (!solver.evaluate(state, best)) failed = true;
            memo[key] = Entry{best, 0};
            return best;
        }
        best = -kInfinity;
        for (int edge : safe) {
            MatchState next = state;
            next.drawEdge(edge);
            const int v = -search(next, key ^ edgeKey(edge), -beta, -alpha);
            if (failed) return 0;
            best = std::max(best, v);
            alpha = std::max(alpha, v);
            if (alpha >= beta) break;
        }
        memo[key] = Entry{best, best <= alphaIn ? -1 : (best >= beta ? 1 : 0)};
        return best;
    }

private:
    struct Entry {
        int value;
        int bound;  // 0 exact, 1 lower, -1 upper
    };
    EndgameSolver& solver;
    std::unordered_map<uint64_t, Entry> memo;
};

// The best of the safe edges by searching every order in which the rest can be drawn; -1 when
// the solver's budget ran out on the way.
int bestSafeEdge(const MatchState& state, std::vector<int> safe, EndgameSolver& solver, std::mt19937& gen) {
    GameRandom::shuffle(gen, safe);
    solver.startDecision();
    SafeEdgeSearch search(solver);
    int best = -kInfinity;
    int chosen = -1;
    for (int edge : safe) {
        MatchState next = state;
        next.drawEdge(edge);
        const int v = -search.search(next, edgeKey(edge), -kInfinity, -best);
        if (search.failed) return -1;
        if (v > best) {
            best = v;
            chosen = edge;
        }
    }
    return chosen;
}

// An edge that takes a hexagon, preferring one whose neighbour across it is not a hexagon
// with two open sides (taking it then opens nothing new).
int takingEdge(const CaptureGraph& graph) {
    int fallback = -1;
    for (int hex : graph.takeableHexes()) {
        for (int link : graph.linksOf(hex)) {
            const CaptureGraph::Link& l = graph.links()[static_cast<size_t>(link)];
            const int other = l.a == hex ? l.b : l.a;
            if (other == CaptureGraph::kGround || graph.degree(other) != 2) return l.edgeId;
            if (fallback < 0) fallback = l.edgeId;
        }
    }
    return fallback;
}

int chooseMultiSeat(MatchState& state, std::mt19937& gen, EndgameSolver& solver, const CaptureGraph& graph) {
    if (!graph.hasSafeLink() && !graph.takeableHexes().empty()) {
        // Whether to take the last hexagons or decline them is the solver's call; it would
        // answer the same edge as the hard bot if it takes.
        const EndgameSolver::Decision decision = solver.decide(state, gen);
        if (decision.edgeId >= 0) return decision.edgeId;
    }
    return BotChoice::findConnectingEdge(state, BotChoice::kHard, gen);
}

}  // namespace

int chooseEdge(MatchState& state, std::mt19937& gen, EndgameSolver& solver) {
    if (state.undrawnEdges().empty()) return -1;
    const CaptureGraph graph(state);
    if (state.playerCount() != 2) return chooseMultiSeat(state, gen, solver, graph);
    if (!graph.hasSafeLink()) return solver.decide(state, gen).edgeId;

    // Safe edges are left: nothing offered is worth declining yet.
    const int take = takingEdge(graph);
    if (take >= 0) return take;
    const std::vector<int> safe = safeEdges(state);
    if (static_cast<int>(safe.size()) <= kSearchSafeEdges) {
        const int edge = bestSafeEdge(state, safe, solver, gen);
        if (edge >= 0) return edge;
    }
    return safe[static_cast<size_t>(GameRandom::intInRange(gen, 0, static_cast<int>(safe.size()) - 1))];
}

int chooseEdge(MatchState& state, std::mt19937& gen) {
    thread_local EndgameSolver solver;
    return chooseEdge(state, gen, solver);
}

}  // namespace ExpertBot
