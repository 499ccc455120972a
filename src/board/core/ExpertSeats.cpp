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
// Playouts behind each choice judged by them.
constexpr uint32_t kEndgamePlayouts = 256;

// The mover takes every hexagon it can, and those that opens up; taken is how many.
void takeEverything(MatchState& state, int& taken) {
    for (bool more = true; more && !state.isGameCompleted();) {
        more = false;
        for (int e : state.undrawnEdges()) {
            const auto& hexes = state.edgeHexes(e);
            if (state.sideCount(hexes[0]) == 5 || (hexes[1] >= 0 && state.sideCount(hexes[1]) == 5)) {
                taken += state.drawEdge(e).completedCount;
                more = true;
                break;
            }
        }
    }
}

// The position once this edge is drawn and the next seat has taken everything it can; taken is
// what it took.
MatchState afterGift(const MatchState& state, int edge, int& taken) {
    MatchState next = state;
    next.drawEdge(edge);
    taken = 0;
    takeEverything(next, taken);
    return next;
}

// Hexagons the next seat wins by taking everything after this edge is drawn.
int givenAway(const MatchState& state, int edge) {
    int taken = 0;
    afterGift(state, edge, taken);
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

Finals scoresOf(const MatchState& state) {
    Finals scores{};
    for (int seat = 0; seat < state.playerCount(); ++seat) scores[static_cast<size_t>(seat)] = state.score(seat);
    return scores;
}

// The unowned hexagons and undrawn edges as the playouts see them.
struct Net {
    std::vector<int> degree;                // open sides, by hexagon; 0 once owned
    std::vector<std::array<int, 2>> links;  // the hexagons at each undrawn edge's ends; -1 the rim
};

Net netOf(const CaptureGraph& graph) {
    Net net;
    for (int hex = 0; hex < graph.hexCount(); ++hex) net.degree.push_back(graph.degree(hex));
    for (const CaptureGraph::Link& link : graph.links()) net.links.push_back({link.a, link.b});
    return net;
}

// How the rest of a match may go when every seat takes everything it is offered and then draws at
// random: a safe side while there is one, else a side of a hexagon with two open sides. Hexagons
// with three or more open sides join chains that come apart and grow together again as their
// neighbours are taken, which is why the playouts go edge by edge rather than chain by chain. The
// same playouts serve every choice compared, so that two choices differ only by what they change.
class Playouts {
public:
    struct Outlook {
        int wins = 0;    // playouts the expert ends strictly ahead of every other seat
        int margin = 0;  // summed over the playouts: its final count minus the best other's
        bool operator>(const Outlook& other) const { return wins != other.wins ? wins > other.wins : margin > other.margin; }
        // The chance of winning, with the margin to tell equal chances apart.
        double value(uint32_t playouts) const { return (wins + margin * 1e-3 / kInfinity) / playouts; }
    };

    Playouts(int seats, int expert, uint32_t playouts, EndgameSolver& s)
        : seats(seats), expert(expert), rounds(playouts), solver(s) {}

    bool failed = false;

    // The outlook when `opener` is to move in this net, with these counts so far.
    Outlook play(const Net& net, const Finals& scores, int opener) {
        Outlook out;
        const size_t hexes = net.degree.size();
        incident.assign(hexes, {});
        for (size_t l = 0; l < net.links.size(); ++l) {
            for (int hex : net.links[l]) {
                if (hex >= 0) incident[static_cast<size_t>(hex)].push_back(static_cast<int>(l));
            }
        }
        int64_t work = static_cast<int64_t>(hexes + net.links.size());
        for (uint32_t round = 0; round < rounds; ++round) {
            uint64_t random = 0x9e3779b97f4a7c15ull * (round + 1);
            degree = net.degree;
            alive.assign(net.links.size(), 1);
            ready.clear();
            Finals finals = scores;
            int seat = opener;
            for (int hex = 0; hex < static_cast<int>(hexes); ++hex) {
                if (degree[static_cast<size_t>(hex)] == 1) ready.push_back(hex);
            }
            while (true) {
                finals[static_cast<size_t>(seat)] += takeAll(net, work);
                // A safe side if there is one, else a side of a two-sided hexagon, else anything.
                candidates.clear();
                for (size_t l = 0; l < net.links.size(); ++l) {
                    if (alive[l] && isSafe(net.links[l])) candidates.push_back(static_cast<int>(l));
                }
                const bool safeLeft = !candidates.empty();
                for (size_t l = 0; l < net.links.size() && !safeLeft; ++l) {
                    if (!alive[l]) continue;
                    for (int hex : net.links[l]) {
                        if (hex >= 0 && degree[static_cast<size_t>(hex)] == 2) candidates.push_back(static_cast<int>(l));
                    }
                }
                work += static_cast<int64_t>(net.links.size());
                if (candidates.empty()) {
                    for (size_t l = 0; l < net.links.size(); ++l) {
                        if (alive[l]) candidates.push_back(static_cast<int>(l));
                    }
                }
                if (candidates.empty()) break;
                const int link = candidates[static_cast<size_t>(next(random) % candidates.size())];
                const int done = cut(net, link);
                if (done > 0) {
                    finals[static_cast<size_t>(seat)] += done;
                } else {
                    seat = (seat + 1) % seats;
                }
            }
            const int margin = marginOf(finals, expert, seats);
            out.wins += margin > 0 ? 1 : 0;
            out.margin += margin;
        }
        if (!solver.spend(work)) failed = true;
        return out;
    }

private:
    static uint64_t next(uint64_t& state) {
        uint64_t x = (state += 0x9e3779b97f4a7c15ull);
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
        return x ^ (x >> 31);
    }

    bool isSafe(const std::array<int, 2>& link) const {
        for (int hex : link) {
            if (hex >= 0 && degree[static_cast<size_t>(hex)] <= 2) return false;
        }
        return true;
    }

    // Draws a link; returns the hexagons it completes.
    int cut(const Net& net, int link) {
        alive[static_cast<size_t>(link)] = 0;
        int done = 0;
        for (int hex : net.links[static_cast<size_t>(link)]) {
            if (hex < 0) continue;
            const int d = --degree[static_cast<size_t>(hex)];
            if (d == 0) ++done;
            if (d == 1) ready.push_back(hex);
        }
        return done;
    }

    // Takes every hexagon that can be taken, and those it opens up in turn.
    int takeAll(const Net& net, int64_t& work) {
        int taken = 0;
        while (!ready.empty()) {
            const int hex = ready.back();
            ready.pop_back();
            if (degree[static_cast<size_t>(hex)] != 1) continue;
            for (int link : incident[static_cast<size_t>(hex)]) {
                ++work;
                if (alive[static_cast<size_t>(link)]) {
                    taken += cut(net, link);
                    break;
                }
            }
        }
        return taken;
    }

    int seats;
    int expert;
    uint32_t rounds;
    EndgameSolver& solver;
    std::vector<std::vector<int>> incident;
    std::vector<int> degree;
    std::vector<char> alive;
    std::vector<int> ready;
    std::vector<int> candidates;
};

// Three or four seats near the end of the safe phase: every order in which the last safe edges
// can be drawn, the expert choosing the best for itself and every other seat drawing any of them
// alike, and each position with no safe edge left judged by the playouts. Safe edges complete
// nothing, so the seat to move follows from how many have been drawn.
class SafePhaseSearch {
public:
    SafePhaseSearch(const MatchState& root, const std::vector<int>& safeEdges, EndgameSolver& s)
        : solver(s), seats(root.playerCount()), expert(root.currentPlayer()), safe(safeEdges),
          sides(root.hexEdgeCount()), scores(scoresOf(root)), playouts(seats, expert, kLeafPlayouts, s) {
        for (int edge : safe) safeHexes.push_back(root.edgeHexes(edge));
        for (int edge : root.undrawnEdges()) {
            const std::array<int, 2>& h = root.edgeHexes(edge);
            const auto at = std::find(safe.begin(), safe.end(), edge);
            undrawn.push_back(Undrawn{h, at == safe.end() ? -1 : static_cast<int>(at - safe.begin())});
        }
        for (int hex = 0; hex < root.hexCount(); ++hex) {
            if (root.owner(hex) == MatchState::kNoOwner) unowned.push_back(hex);
        }
    }

    bool failed = false;

    // The expert's outlook after drawing safe edge i from the root.
    double afterRootMove(int i) {
        draw(static_cast<size_t>(i));
        const double v = value(uint32_t{1} << i, 1);
        undraw(static_cast<size_t>(i));
        return v;
    }

private:
    struct Undrawn {
        std::array<int, 2> hexes;  // -1 the rim
        int safeIndex;             // into safe, or -1
    };
    static constexpr int64_t kNodeWork = EndgameSolver::kPositionWork;
    static constexpr uint32_t kLeafPlayouts = 8;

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

    double value(uint32_t drawn, int depth) {
        if (failed) return 0;
        if (!solver.spend(kNodeWork)) {
            failed = true;
            return 0;
        }
        const auto known = memo.find(drawn);
        if (known != memo.end()) return known->second;
        const int mover = (expert + depth) % seats;
        double best = -1;
        double sum = 0;
        int count = 0;
        for (size_t i = 0; i < safe.size(); ++i) {
            if (!available(i, drawn)) continue;
            draw(i);
            const double v = value(drawn | uint32_t{1} << i, depth + 1);
            undraw(i);
            if (failed) return 0;
            best = std::max(best, v);
            sum += v;
            ++count;
        }
        const double v = count == 0 ? leaf(drawn, mover) : mover == expert ? best : sum / count;
        memo[drawn] = v;
        return v;
    }

    // No safe edge is left and the mover must open something.
    double leaf(uint32_t drawn, int mover) {
        Net net;
        net.degree.assign(sides.size(), 0);
        for (int hex : unowned) net.degree[static_cast<size_t>(hex)] = 6 - sides[static_cast<size_t>(hex)];
        for (const Undrawn& e : undrawn) {
            if (e.safeIndex < 0 || !(drawn >> e.safeIndex & 1)) net.links.push_back(e.hexes);
        }
        const Playouts::Outlook outlook = playouts.play(net, scores, mover);
        if (playouts.failed) failed = true;
        return outlook.value(kLeafPlayouts);
    }

    EndgameSolver& solver;
    int seats;
    int expert;
    std::vector<int> safe;
    std::vector<std::array<int, 2>> safeHexes;
    std::vector<int> sides;
    std::vector<Undrawn> undrawn;
    std::vector<int> unowned;
    Finals scores;
    Playouts playouts;
    std::unordered_map<uint32_t, double> memo;
};

// The whole rest of a small match with three or four seats, against the model the playouts use
// played out exactly: every other seat takes everything it is offered and then draws, each alike,
// a safe side if there is one, else one of the two rim sides of a hexagon left with only those
// open, else a side of a hexagon with two open sides (a side between two such hexagons counted
// twice). The expert draws whatever gives it the best chance of ending strictly ahead of every
// other seat, a tie for the lead counting a little. Positions are remembered by the edges still
// open, the counts and the seat to move.
class ModelSearch {
    static_assert(kModelSearchEdges <= 64 && kModelSearchEdgesSmallBoard <= 64,
                  "the open edges are kept as the bits of one word");

public:
    ModelSearch(const MatchState& root, EndgameSolver& s)
        : solver(s), seats(root.playerCount()), expert(root.currentPlayer()), board(root), scores(scoresOf(root)),
          remaining(root.unownedHexCount()), workCap(root.hexCount() <= kSmallBoardHexes ? kSmallBoardWork : kWork) {}

    bool failed = false;

    uint64_t allOpen() const { return board.all(); }

    // The expert's outlook after it draws local edge i from the root.
    double afterMove(uint64_t open, int i) {
        const int taken = drawFor(i, expert);
        const double v = value(open & ~(uint64_t{1} << i), taken > 0 ? expert : (expert + 1) % seats);
        undraw(i, taken, expert);
        return v;
    }

private:
    static constexpr int64_t kNodeWork = EndgameSolver::kPositionWork;
    // The most it may spend, a share of the solver's budget: on most boards a search that would
    // need more is one it cannot finish anyway, and a failed one is time lost. Boards of up to
    // kSmallBoardHexes hexagons finish far more often with more, and their safe phase is short,
    // so there it may spend the decision's whole budget, from kModelSearchEdgesSmallBoard edges.
    static constexpr int64_t kWork = 1000000;
    static constexpr int64_t kSmallBoardWork = EndgameSolver::Limits{}.workBudget;
    static constexpr double kTieWorth = 1e-3;

    struct Key {
        uint64_t open;
        uint64_t rest;  // the counts, 12 bits a seat, and the seat to move
        bool operator==(const Key& other) const { return open == other.open && rest == other.rest; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            uint64_t x = k.open * 0x9e3779b97f4a7c15ull ^ (k.rest + 0x632be59bd9b4e019ull);
            x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
            return static_cast<size_t>(x ^ (x >> 31));
        }
    };

    bool spend(int64_t work) {
        spent += work;
        if (spent > workCap || !solver.spend(work)) failed = true;
        return !failed;
    }

    int drawFor(int i, int seat) {
        const int taken = board.draw(i);
        scores[static_cast<size_t>(seat)] += taken;
        remaining -= taken;
        return taken;
    }
    void undraw(int i, int taken, int seat) {
        board.undraw(i);
        scores[static_cast<size_t>(seat)] -= taken;
        remaining += taken;
    }

    // The match is over, or its winner already settled.
    bool settled(double& v) const {
        const int mine = scores[static_cast<size_t>(expert)];
        int other = 0;
        for (int s = 0; s < seats; ++s) {
            if (s != expert) other = std::max(other, scores[static_cast<size_t>(s)]);
        }
        if (remaining == 0) {
            v = mine > other ? 1 : mine == other ? kTieWorth : 0;
            return true;
        }
        if (mine + remaining < other) v = 0;
        else if (mine > other + remaining) v = 1;
        else return false;
        return true;
    }

    double value(uint64_t open, int mover) {
        if (failed) return 0;
        double v = 0;
        if (settled(v)) return v;
        if (!spend(kNodeWork)) return 0;
        uint64_t rest = static_cast<uint64_t>(mover);
        for (int s = 0; s < seats; ++s) rest = rest << 12 | static_cast<uint64_t>(scores[static_cast<size_t>(s)]);
        const Key key{open, rest};
        const auto known = memo.find(key);
        if (known != memo.end()) return known->second;
        v = mover == expert ? expertValue(open) : otherValue(open, mover);
        if (failed) return 0;
        memo.emplace(key, v);
        return v;
    }

    double expertValue(uint64_t open) {
        double best = 0;
        for (size_t i = 0; i < board.edges.size(); ++i) {
            if (!(open >> i & 1)) continue;
            best = std::max(best, afterMove(open, static_cast<int>(i)));
            if (failed || best >= 1) break;
        }
        return best;
    }

    // Another seat takes everything, then draws as the model says.
    double otherValue(uint64_t open, int mover) {
        std::vector<std::pair<int, int>> takes;  // local edge, hexagons taken
        for (bool more = true; more;) {
            more = false;
            for (size_t i = 0; i < board.edges.size(); ++i) {
                if (!(open >> i & 1) || board.mostSides(static_cast<int>(i)) != 5) continue;
                takes.emplace_back(static_cast<int>(i), drawFor(static_cast<int>(i), mover));
                open &= ~(uint64_t{1} << i);
                more = true;
            }
        }
        if (!spend(static_cast<int64_t>(board.edges.size()))) return 0;
        double v = 0;
        if (!settled(v)) {
            // Weighted choices: safe sides, else rim pairs, else sides of two-sided hexagons.
            std::vector<std::pair<int, int>> choices;
            for (size_t i = 0; i < board.edges.size(); ++i) {
                if (open >> i & 1 && board.mostSides(static_cast<int>(i)) < 4) choices.emplace_back(static_cast<int>(i), 1);
            }
            if (choices.empty()) {
                for (size_t i = 0; i < board.edges.size(); ++i) {
                    if (!(open >> i & 1) || board.hexes[i][1] >= 0 || board.sides[static_cast<size_t>(board.hexes[i][0])] != 4) continue;
                    for (size_t j = 0; j < board.edges.size(); ++j) {
                        if (j != i && open >> j & 1 && board.hexes[j][1] < 0 && board.hexes[j][0] == board.hexes[i][0]) {
                            choices.emplace_back(static_cast<int>(i), 1);
                        }
                    }
                }
            }
            if (choices.empty()) {
                for (size_t i = 0; i < board.edges.size(); ++i) {
                    if (!(open >> i & 1)) continue;
                    int weight = 0;
                    for (int hex : board.hexes[i]) weight += hex >= 0 && board.sides[static_cast<size_t>(hex)] == 4 ? 1 : 0;
                    if (weight > 0) choices.emplace_back(static_cast<int>(i), weight);
                }
            }
            double sum = 0;
            int weights = 0;
            for (const auto& [i, weight] : choices) {
                board.draw(i);
                sum += weight * value(open & ~(uint64_t{1} << i), (mover + 1) % seats);
                undraw(i, 0, mover);
                weights += weight;
                if (failed) break;
            }
            v = weights > 0 ? sum / weights : 0;
        }
        for (auto t = takes.rbegin(); t != takes.rend(); ++t) undraw(t->first, t->second, mover);
        return v;
    }

    EndgameSolver& solver;
    int seats;
    int expert;
    OpenEdges board;
    Finals scores;
    int remaining = 0;
    int64_t spent = 0;
    int64_t workCap;
    std::unordered_map<Key, double, KeyHash> memo;
};

// The best of the last few safe edges with three or four seats; -1 when the budget ran out.
int bestSafeEdgeMultiSeat(const MatchState& state, std::vector<int> safe, EndgameSolver& solver, std::mt19937& gen) {
    GameRandom::shuffle(gen, safe);
    solver.startDecision();
    SafePhaseSearch search(state, safe, solver);
    double best = -1;
    int chosen = -1;
    for (size_t i = 0; i < safe.size(); ++i) {
        const double v = search.afterRootMove(static_cast<int>(i));
        if (search.failed) return -1;
        if (v > best) {
            best = v;
            chosen = safe[i];
        }
    }
    return chosen;
}

// The edge that declines the last two hexagons of a chain being taken: the pair is all that is
// left to take and all of its component, one of them takeable and the other on the rim; drawing
// the other's rim side leaves both to the next seat, who takes them with one edge and must then
// open something. -1 when the position is not such a pair.
int decliningEdge(const CaptureGraph& graph, const CaptureComponent& pair) {
    if (pair.length() != 2 || pair.kind != ComponentKind::Chain) return -1;
    const int first = pair.hexes[0];
    const int second = pair.hexes[1];
    const int takeable = graph.degree(first) == 1 ? first : second;
    const int other = takeable == first ? second : first;
    if (graph.degree(takeable) != 1 || graph.degree(other) != 2) return -1;
    for (int index : graph.linksOf(other)) {
        const CaptureGraph::Link& link = graph.links()[static_cast<size_t>(index)];
        if (link.b == CaptureGraph::kGround) return link.edgeId;
    }
    return -1;
}

// Three or four seats with no safe edge left: which component to give the next seat, and whether
// to decline the last two hexagons of a chain, judged by the playouts. -1 when the budget ran out.
int chooseEndgameMultiSeat(const MatchState& state, const CaptureGraph& graph, EndgameSolver& solver, int take) {
    const int me = state.currentPlayer();
    solver.startDecision();
    Playouts playouts(state.playerCount(), me, kEndgamePlayouts, solver);
    const auto outlookOf = [&](const MatchState& next) {
        if (!solver.spend(static_cast<int64_t>(next.undrawnEdges().size() + next.hexCount()))) playouts.failed = true;
        return playouts.play(netOf(CaptureGraph(next)), scoresOf(next), next.currentPlayer());
    };
    const std::vector<CaptureComponent> components = decompose(graph);
    if (take >= 0) {
        // Only a pair left to take is worth a thought: take it and open, or leave it and let the
        // next seat open.
        int pair = -1;
        for (size_t c = 0; c < components.size(); ++c) {
            for (int hex : components[c].hexes) {
                if (graph.degree(hex) != 1) continue;
                if (pair >= 0 && pair != static_cast<int>(c)) return take;
                pair = static_cast<int>(c);
            }
        }
        const int decline = decliningEdge(graph, components[static_cast<size_t>(pair)]);
        if (decline < 0 || components.size() < 2) return take;
        MatchState kept = state;
        int taken = 0;
        takeEverything(kept, taken);
        const Playouts::Outlook keep = outlookOf(kept);
        const Playouts::Outlook leave = outlookOf(afterGift(state, decline, taken));
        if (playouts.failed) return -1;
        return leave > keep ? decline : take;
    }

    // Nothing to take: for each component and each number of its hexagons that can be given away,
    // one edge that gives that many.
    std::vector<int> componentOf(graph.links().size(), -1);
    for (size_t c = 0; c < components.size(); ++c) {
        for (int index : components[c].links) componentOf[static_cast<size_t>(index)] = static_cast<int>(c);
    }
    std::vector<std::pair<int, int>> seen;  // component, hexagons given
    int chosen = -1;
    Playouts::Outlook best;
    for (size_t index = 0; index < graph.links().size(); ++index) {
        const int c = componentOf[index];
        if (c < 0) continue;
        if (!solver.spend(static_cast<int64_t>(graph.links().size()))) return -1;
        const int edge = graph.links()[index].edgeId;
        int taken = 0;
        const MatchState next = afterGift(state, edge, taken);
        if (std::find(seen.begin(), seen.end(), std::make_pair(c, taken)) != seen.end()) continue;
        seen.emplace_back(c, taken);
        const Playouts::Outlook outlook = outlookOf(next);
        if (playouts.failed) return -1;
        if (chosen < 0 || outlook > best) {
            best = outlook;
            chosen = edge;
        }
    }
    return chosen;
}

}  // namespace

ModelChoice bestByModelSearch(const MatchState& state, const std::vector<int>& edges, EndgameSolver& solver) {
    ModelSearch search(state, solver);
    const uint64_t open = search.allOpen();
    ModelChoice best;
    for (int edge : edges) {
        const auto at = std::find(state.undrawnEdges().begin(), state.undrawnEdges().end(), edge);
        const double chance = search.afterMove(open, static_cast<int>(at - state.undrawnEdges().begin()));
        if (search.failed) return ModelChoice{};
        if (best.edgeId < 0 || chance > best.chance) best = ModelChoice{edge, chance};
    }
    return best;
}

int bestByPlayouts(const MatchState& state, const std::vector<int>& edges, EndgameSolver& solver) {
    Playouts playouts(state.playerCount(), state.currentPlayer(), kEndgamePlayouts, solver);
    int chosen = -1;
    Playouts::Outlook best;
    for (int edge : edges) {
        MatchState next = state;
        next.drawEdge(edge);
        const Playouts::Outlook outlook = playouts.play(netOf(CaptureGraph(next)), scoresOf(next), next.currentPlayer());
        if (playouts.failed) return -1;
        if (chosen < 0 || outlook > best) {
            best = outlook;
            chosen = edge;
        }
    }
    return chosen;
}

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
    const int searchFrom = state.hexCount() <= kSmallBoardHexes ? kModelSearchEdgesSmallBoard : kModelSearchEdges;
    if (static_cast<int>(state.undrawnEdges().size()) <= searchFrom) {
        std::vector<int> edges = state.undrawnEdges();
        GameRandom::shuffle(gen, edges);
        solver.startDecision();
        const int edge = bestByModelSearch(state, edges, solver).edgeId;
        if (edge >= 0) return edge;
    }
    const int take = takingEdge(graph);
    const bool safeLeft = graph.hasSafeLink();
    if (!safeLeft) {
        const int edge = chooseEndgameMultiSeat(state, graph, solver, take);
        if (edge >= 0) return edge;
    }
    if (take >= 0) return take;
    if (safeLeft) {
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
