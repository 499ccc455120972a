#include "board/core/ExpertSeats.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "board/core/BotChoice.h"
#include "board/core/ExpertBot.h"
#include "board/core/GameRandom.h"

namespace ExpertBot {
namespace {

constexpr int kInfinity = 1000;

// Hexagons the next seat wins by taking everything after this edge is drawn.
int givenAway(const MatchState& state, int edge) {
    MatchState next = state;
    next.drawEdge(edge);
    int taken = 0;
    for (bool more = true; more && !next.isGameCompleted();) {
        more = false;
        for (int e : next.undrawnEdges()) {
            const auto& hexes = next.edgeHexes(e);
            if (next.sideCount(hexes[0]) == 5 || (hexes[1] >= 0 && next.sideCount(hexes[1]) == 5)) {
                taken += next.drawEdge(e).completedCount;
                more = true;
                break;
            }
        }
    }
    return taken;
}

// Final counts by seat, with three or four seats.
using Finals = std::array<int, kMaxSeats>;

// What a seat is ahead of the best of the others.
int marginOf(const Finals& finals, int seat, int seats) {
    int other = -kInfinity;
    for (int s = 0; s < seats; ++s) {
        if (s != seat) other = std::max(other, finals[static_cast<size_t>(s)]);
    }
    return finals[static_cast<size_t>(seat)] - other;
}

// The components left once no safe edge is, going round the table when every seat takes all it
// is offered and then opens the smallest component left: the smallest to firstReceiver, the next
// to the seat after, and so on.
void goRoundTheTable(Finals& finals, std::vector<int> sizes, int firstReceiver, int seats) {
    std::sort(sizes.begin(), sizes.end());
    for (size_t c = 0; c < sizes.size(); ++c) finals[static_cast<size_t>((firstReceiver + static_cast<int>(c)) % seats)] += sizes[c];
}

// Three or four seats near the end of the safe phase: every order in which the last safe edges
// can be drawn, each seat choosing by max-n what leaves it the best final margin over the best of
// the others. A position with no safe edge left is judged by how its components go round the
// table, the seat after the one to move receiving the smallest. Safe edges complete nothing, so
// the seat to move follows from how many have been drawn.
class SafePhaseSearch {
public:
    SafePhaseSearch(const MatchState& root, const std::vector<int>& safeEdges, EndgameSolver& s)
        : solver(s), seats(root.playerCount()), rootMover(root.currentPlayer()), safe(safeEdges),
          sides(root.hexEdgeCount()), parent(static_cast<size_t>(root.hexCount())) {
        for (int edge : safe) safeHexes.push_back(root.edgeHexes(edge));
        for (int edge : root.undrawnEdges()) {
            const std::array<int, 2>& h = root.edgeHexes(edge);
            if (h[1] < 0) continue;
            const auto at = std::find(safe.begin(), safe.end(), edge);
            inner.push_back(InnerEdge{h[0], h[1], at == safe.end() ? -1 : static_cast<int>(at - safe.begin())});
        }
        for (int hex = 0; hex < root.hexCount(); ++hex) {
            if (root.owner(hex) == MatchState::kNoOwner) unowned.push_back(hex);
        }
        for (int seat = 0; seat < seats; ++seat) scores[static_cast<size_t>(seat)] = root.score(seat);
    }

    bool failed = false;

    // The final counts after drawing safe edge i from the root and playing on as described.
    Finals afterRootMove(int i) {
        draw(i);
        const Finals f = value(uint32_t{1} << i, 1);
        undraw(i);
        return f;
    }

    // Whether a beats b for the seat: the margin over the best other seat, then its own count.
    bool better(const Finals& a, const Finals& b, int seat) const {
        const int ma = marginOf(a, seat, seats);
        const int mb = marginOf(b, seat, seats);
        return ma != mb ? ma > mb : a[static_cast<size_t>(seat)] > b[static_cast<size_t>(seat)];
    }

private:
    struct InnerEdge {
        int a;
        int b;
        int safeIndex;  // into safe, or -1
    };
    static constexpr int64_t kNodeWork = 16;

    bool available(size_t i, uint32_t drawn) const {
        if (drawn >> i & 1) return false;
        for (int hex : safeHexes[i]) {
            if (hex >= 0 && sides[static_cast<size_t>(hex)] >= 4) return false;
        }
        return true;
    }
    void draw(size_t i) {
        for (int hex : safeHexes[i]) {
            if (hex >= 0) ++sides[static_cast<size_t>(hex)];
        }
    }
    void undraw(size_t i) {
        for (int hex : safeHexes[i]) {
            if (hex >= 0) --sides[static_cast<size_t>(hex)];
        }
    }

    Finals value(uint32_t drawn, int depth) {
        Finals best{};
        if (failed) return best;
        if (!solver.spend(kNodeWork)) {
            failed = true;
            return best;
        }
        const auto known = memo.find(drawn);
        if (known != memo.end()) return known->second;
        const int mover = (rootMover + depth) % seats;
        bool any = false;
        for (size_t i = 0; i < safe.size(); ++i) {
            if (!available(i, drawn)) continue;
            draw(i);
            const Finals f = value(drawn | uint32_t{1} << i, depth + 1);
            undraw(i);
            if (failed) return best;
            if (!any || better(f, best, mover)) best = f;
            any = true;
        }
        if (!any) best = roundTheTable(drawn, mover);
        memo[drawn] = best;
        return best;
    }

    int find(int hex) {
        while (parent[static_cast<size_t>(hex)] != hex) hex = parent[static_cast<size_t>(hex)] = parent[static_cast<size_t>(parent[static_cast<size_t>(hex)])];
        return hex;
    }

    Finals roundTheTable(uint32_t drawn, int mover) {
        if (!solver.spend(static_cast<int64_t>(inner.size() + 2 * unowned.size()))) {
            failed = true;
            return Finals{};
        }
        for (int hex : unowned) parent[static_cast<size_t>(hex)] = hex;
        for (const InnerEdge& e : inner) {
            if (e.safeIndex >= 0 && (drawn >> e.safeIndex & 1)) continue;
            parent[static_cast<size_t>(find(e.a))] = find(e.b);
        }
        std::vector<int> sizes(parent.size(), 0);
        for (int hex : unowned) ++sizes[static_cast<size_t>(find(hex))];
        sizes.erase(std::remove(sizes.begin(), sizes.end(), 0), sizes.end());
        Finals f = scores;
        goRoundTheTable(f, std::move(sizes), mover + 1, seats);
        return f;
    }

    EndgameSolver& solver;
    int seats;
    int rootMover;
    std::vector<int> safe;
    std::vector<std::array<int, 2>> safeHexes;
    std::vector<int> sides;
    std::vector<InnerEdge> inner;
    std::vector<int> unowned;
    std::vector<int> parent;
    Finals scores{};
    std::unordered_map<uint32_t, Finals> memo;
};

// The best of the last few safe edges with three or four seats; -1 when the budget ran out.
int bestSafeEdgeMultiSeat(const MatchState& state, std::vector<int> safe, EndgameSolver& solver, std::mt19937& gen) {
    GameRandom::shuffle(gen, safe);
    solver.startDecision();
    SafePhaseSearch search(state, safe, solver);
    Finals best{};
    int chosen = -1;
    for (size_t i = 0; i < safe.size(); ++i) {
        const Finals f = search.afterRootMove(static_cast<int>(i));
        if (search.failed) return -1;
        if (chosen < 0 || search.better(f, best, state.currentPlayer())) {
            best = f;
            chosen = safe[i];
        }
    }
    return chosen;
}

}  // namespace

std::vector<int> safeEdges(const MatchState& state) {
    std::vector<int> safe;
    for (int edge : state.undrawnEdges()) {
        if (BotChoice::isSafeEdge(state, edge)) safe.push_back(edge);
    }
    return safe;
}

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

int chooseMultiSeat(MatchState& state, std::mt19937& gen, const CaptureGraph& graph, EndgameSolver& solver) {
    const int take = takingEdge(graph);
    if (take >= 0) return take;
    if (graph.hasSafeLink()) {
        const std::vector<int> safe = safeEdges(state);
        if (static_cast<int>(safe.size()) <= kSearchSafeEdgesMoreSeats) {
            const int edge = bestSafeEdgeMultiSeat(state, safe, solver, gen);
            if (edge >= 0) return edge;
        }
        return BotChoice::findConnectingEdge(state, BotChoice::kHard, gen);
    }
    std::vector<int> edges = state.undrawnEdges();
    GameRandom::shuffle(gen, edges);
    int best = -1;
    int least = kInfinity;
    for (int edge : edges) {
        const int given = givenAway(state, edge);
        if (given < least) {
            least = given;
            best = edge;
        }
    }
    return best;
}

}  // namespace ExpertBot
