#include "board/core/EndgameSolver.h"

#include <algorithm>
#include <array>
#include <deque>
#include <unordered_map>

#include "board/core/GameRandom.h"

namespace {

constexpr int kGround = -1;
constexpr int kInfinity = 1000;

// A capture graph that can be cut: hexagons ("coins") with their open-side counts and the links
// between them. Used both for the real board (links carry edge ids) and for the small canonical
// copy of one component.
struct Graph {
    std::vector<int> degree;                 // 0: taken (or never there)
    std::vector<std::array<int, 2>> ends;    // [a, b]; b is kGround on the rim
    std::vector<int> edgeIds;                // board edge id per link; empty for canonical graphs
    std::vector<char> alive;
    std::vector<std::vector<int>> incident;  // per coin: its links, alive or not

    int addCoin() {
        degree.push_back(0);
        incident.emplace_back();
        return static_cast<int>(degree.size()) - 1;
    }
    int addLink(int a, int b, int edgeId = -1) {
        const int index = static_cast<int>(ends.size());
        ends.push_back({a, b});
        alive.push_back(1);
        if (edgeId >= 0) edgeIds.push_back(edgeId);
        ++degree[static_cast<size_t>(a)];
        incident[static_cast<size_t>(a)].push_back(index);
        if (b != kGround) {
            ++degree[static_cast<size_t>(b)];
            incident[static_cast<size_t>(b)].push_back(index);
        }
        return index;
    }
    int coinCount() const { return static_cast<int>(degree.size()); }
    int deg(int coin) const { return degree[static_cast<size_t>(coin)]; }
    int other(int link, int coin) const {
        const auto& e = ends[static_cast<size_t>(link)];
        return e[0] == coin ? e[1] : e[0];
    }
    // The first (or only) open link of a coin, optionally not `except`.
    int openLink(int coin, int except = -1) const {
        for (int link : incident[static_cast<size_t>(coin)]) {
            if (alive[static_cast<size_t>(link)] && link != except) return link;
        }
        return -1;
    }
    // Draws the edge; returns how many coins it took (0, 1 or 2).
    int cut(int link) {
        alive[static_cast<size_t>(link)] = 0;
        int taken = 0;
        for (int end : ends[static_cast<size_t>(link)]) {
            if (end == kGround) continue;
            if (--degree[static_cast<size_t>(end)] == 0) ++taken;
        }
        return taken;
    }
};

// What the seat that was offered hexagons (the taker) can end up with. gainTaker and gainOther
// count hexagons taken by each side during the exchange; then either the taker moves again
// (it took everything) or the other seat does (the taker declined and the other took the rest).
struct Outcome {
    int gainTaker = 0;
    int gainOther = 0;
    bool takerMovesNext = true;
    std::vector<int> components;  // what is left, as component ids, smallest first
    int firstLink = -1;           // the taker's first edge (used at the root only)

    bool sameAs(const Outcome& o) const {
        return gainTaker == o.gainTaker && gainOther == o.gainOther &&
               takerMovesNext == o.takerMovesNext && components == o.components;
    }
};

struct Move {
    std::vector<Outcome> outcomes;
};

struct ComponentInfo {
    std::vector<int> key;
    int coins = 0;
    uint64_t hash = 0;
    bool longOne = false;  // declining it can keep control (long chain, loop of four or more, branched)
    bool loop = false;
    bool analysed = false;
    int64_t analysisWork = 0;  // what working out its moves cost, charged again in every decision
    int64_t chargedIn = -1;    // the last decision charged for it
    std::vector<Move> moves;  // essentially different ways of opening it
};

struct KeyHash {
    size_t operator()(const std::vector<int>& key) const {
        uint64_t h = 1469598103934665603ull;
        for (int v : key) h = (h ^ static_cast<uint64_t>(v + 7)) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};

uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

struct TableEntry {
    uint64_t key = 0;
    int16_t value = 0;
    uint8_t bound = 0;  // 0 empty, 1 exact, 2 lower, 3 upper
};

enum Bound : uint8_t { kEmpty = 0, kExact = 1, kLower = 2, kUpper = 3 };

}  // namespace

struct EndgameSolver::Impl {
    Limits limits;
    std::vector<TableEntry> table;
    uint64_t tableMask = 0;
    std::deque<ComponentInfo> components;  // a deque: references stay valid as it grows
    std::unordered_map<std::vector<int>, int, KeyHash> componentIds;
    int64_t nodes = 0;
    // Work done in this decision, in hexagons looked at: a searched position costs kNodeWork, and
    // working out a new component or what a taker can make of an offer costs the hexagons it
    // scans, so the budget bounds the time whatever the position's make-up.
    int64_t work = 0;
    int64_t decision = 0;  // counts startDecision calls
    bool aborted = false;

    static constexpr int64_t kNodeWork = EndgameSolver::kPositionWork;
    static constexpr int64_t kCopyWorkPerCoin = 10;  // a copy allocates every coin's link list

    Graph copyOf(const Graph& g) {
        charge(kCopyWorkPerCoin * g.coinCount());
        return g;
    }

    int64_t budget = 0;  // of the decision under way

    // Adds work; true (and the decision abandoned) once the budget is spent.
    bool charge(int64_t amount) {
        work += amount;
        if (work > budget) aborted = true;
        return aborted;
    }

    explicit Impl(Limits l) : limits(l) {
        const int bits = std::max(4, std::min(l.tableBits, 26));
        table.resize(size_t{1} << bits);
        tableMask = (uint64_t{1} << bits) - 1;
    }

    // ---- canonical forms -------------------------------------------------------------------

    // The key of a component whose every coin has at least two open links. Chains [0, n] run from
    // the ground to the ground; loops [1, n]; branched [2, m, (x, y, k)...]: m junctions (coins
    // with three or more links) and the arcs between them, each k two-sided coins from junction x
    // to junction y (y = m: the ground), under the junction numbering that gives the smallest key.
    std::vector<int> canonicalKey(const Graph& g, const std::vector<int>& coins) {
        std::vector<int> junctions;
        bool toGround = false;
        for (int c : coins) {
            if (g.deg(c) >= 3) junctions.push_back(c);
            for (int link : g.incident[static_cast<size_t>(c)]) {
                if (g.alive[static_cast<size_t>(link)] && g.other(link, c) == kGround) toGround = true;
            }
        }
        const int n = static_cast<int>(coins.size());
        if (junctions.empty()) return {toGround ? 0 : 1, n};

        const int m = static_cast<int>(junctions.size());
        std::unordered_map<int, int> junctionIndex;
        for (int i = 0; i < m; ++i) junctionIndex[junctions[static_cast<size_t>(i)]] = i;
        struct Arc { int x, y, k; };  // y == m: ground
        std::vector<Arc> arcs;
        std::vector<char> visited(g.ends.size(), 0);
        for (int i = 0; i < m; ++i) {
            const int j = junctions[static_cast<size_t>(i)];
            for (int link : g.incident[static_cast<size_t>(j)]) {
                if (!g.alive[static_cast<size_t>(link)] || visited[static_cast<size_t>(link)]) continue;
                visited[static_cast<size_t>(link)] = 1;
                int prev = j, cur = link, k = 0, end = m;
                while (true) {
                    const int o = g.other(cur, prev);
                    if (o == kGround) break;
                    if (g.deg(o) >= 3) {
                        end = junctionIndex[o];
                        break;
                    }
                    ++k;
                    const int next = g.openLink(o, cur);
                    visited[static_cast<size_t>(next)] = 1;
                    prev = o;
                    cur = next;
                }
                arcs.push_back({i, end, k});
            }
        }

        // Junction classes by degree and the arcs they touch; only junctions of one class are
        // permuted against each other.
        std::vector<std::vector<int>> signature(static_cast<size_t>(m));
        for (const Arc& a : arcs) {
            const int type = a.y == m ? 0 : (a.y == a.x ? 2 : 1);
            signature[static_cast<size_t>(a.x)].push_back(a.k * 4 + type);
            if (a.y != m) signature[static_cast<size_t>(a.y)].push_back(a.k * 4 + type);
        }
        for (auto& s : signature) std::sort(s.begin(), s.end());
        std::vector<int> order(static_cast<size_t>(m));
        for (int i = 0; i < m; ++i) order[static_cast<size_t>(i)] = i;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const auto& sa = signature[static_cast<size_t>(a)];
            const auto& sb = signature[static_cast<size_t>(b)];
            if (sa.size() != sb.size()) return sa.size() < sb.size();
            return sa < sb;
        });
        std::vector<std::pair<int, int>> groups;  // [begin, end) in order
        long long permutations = 1;
        for (int i = 0; i < m;) {
            int e = i + 1;
            while (e < m && signature[static_cast<size_t>(order[static_cast<size_t>(e)])] ==
                                signature[static_cast<size_t>(order[static_cast<size_t>(i)])]) {
                ++e;
            }
            for (int f = 2; f <= e - i; ++f) permutations *= f;
            groups.emplace_back(i, e);
            i = e;
        }

        auto encode = [&](const std::vector<int>& ord) {
            charge(4 * static_cast<int64_t>(arcs.size()));
            std::vector<int> label(static_cast<size_t>(m));
            for (int i = 0; i < m; ++i) label[static_cast<size_t>(ord[static_cast<size_t>(i)])] = i;
            std::vector<std::array<int, 3>> list;
            list.reserve(arcs.size());
            for (const Arc& a : arcs) {
                const int x = label[static_cast<size_t>(a.x)];
                const int y = a.y == m ? m : label[static_cast<size_t>(a.y)];
                list.push_back({std::min(x, y), std::max(x, y), a.k});
            }
            std::sort(list.begin(), list.end());
            std::vector<int> key{2, m};
            for (const auto& t : list) key.insert(key.end(), t.begin(), t.end());
            return key;
        };

        std::vector<int> best = encode(order);
        // Past a few hundred labellings the first one is kept: still an exact description of the
        // component, just one that may not match an isomorphic copy (a missed table hit).
        if (permutations > 1 && permutations <= 720) {
            std::vector<int> ord = order;
            // Odometer over the permutations of every group.
            while (true) {
                size_t gi = 0;
                for (; gi < groups.size(); ++gi) {
                    auto first = ord.begin() + groups[gi].first;
                    auto last = ord.begin() + groups[gi].second;
                    if (std::next_permutation(first, last)) break;
                }
                if (gi == groups.size()) break;
                std::vector<int> key = encode(ord);
                if (key < best) best = std::move(key);
            }
        }
        return best;
    }

    static Graph buildCanonical(const std::vector<int>& key, std::vector<int>& movesToTry) {
        Graph g;
        movesToTry.clear();
        const int kind = key[0];
        if (kind == 0 || kind == 1) {
            const int n = key[1];
            for (int i = 0; i < n; ++i) g.addCoin();
            if (kind == 0) {
                g.addLink(0, kGround);
                for (int i = 1; i < n; ++i) g.addLink(i - 1, i);
                g.addLink(n - 1, kGround);
                // Link p and link n - p are mirror images.
                for (int p : {0, 1, n / 2}) {
                    if (p <= n && std::find(movesToTry.begin(), movesToTry.end(), p) == movesToTry.end()) {
                        movesToTry.push_back(p);
                    }
                }
            } else {
                for (int i = 0; i < n; ++i) g.addLink(i, (i + 1) % n);
                movesToTry.push_back(0);  // every link of a ring is alike
            }
            return g;
        }
        const int m = key[1];
        for (int i = 0; i < m; ++i) g.addCoin();
        for (size_t at = 2; at + 2 < key.size(); at += 3) {
            const int x = key[at], y = key[at + 1], k = key[at + 2];
            const int yEnd = y == m ? kGround : y;
            std::vector<int> arcLinks;
            int prev = x;
            for (int i = 0; i < k; ++i) {
                const int c = g.addCoin();
                arcLinks.push_back(g.addLink(prev, c));
                prev = c;
            }
            arcLinks.push_back(g.addLink(prev, yEnd));
            // Cuts deeper than one link from either end of an arc all leave the same choices.
            for (int p : {0, 1, k / 2, k - 1, k}) {
                if (p < 0 || p > k) continue;
                const int link = arcLinks[static_cast<size_t>(p)];
                if (std::find(movesToTry.begin(), movesToTry.end(), link) == movesToTry.end()) {
                    movesToTry.push_back(link);
                }
            }
        }
        return g;
    }

    int internComponent(std::vector<int> key, int coins) {
        auto it = componentIds.find(key);
        if (it != componentIds.end()) return it->second;
        const int id = static_cast<int>(components.size());
        ComponentInfo info;
        info.coins = coins;
        info.hash = mix(KeyHash{}(key));
        info.loop = key[0] == 1;
        info.longOne = key[0] == 2 || (key[0] == 0 && coins >= 3) || (key[0] == 1 && coins >= 4);
        info.key = key;
        components.push_back(std::move(info));
        componentIds.emplace(std::move(key), id);
        return id;
    }

    // Component ids of everything left in the graph (every coin with an open link), smallest first.
    std::vector<int> componentsOf(const Graph& g) {
        std::vector<int> result;
        std::vector<char> seen(static_cast<size_t>(g.coinCount()), 0);
        std::vector<int> coins, stack;
        for (int start = 0; start < g.coinCount(); ++start) {
            if (seen[static_cast<size_t>(start)] || g.deg(start) == 0) continue;
            coins.clear();
            stack.assign(1, start);
            seen[static_cast<size_t>(start)] = 1;
            while (!stack.empty()) {
                const int c = stack.back();
                stack.pop_back();
                coins.push_back(c);
                for (int link : g.incident[static_cast<size_t>(c)]) {
                    if (!g.alive[static_cast<size_t>(link)]) continue;
                    const int o = g.other(link, c);
                    if (o != kGround && !seen[static_cast<size_t>(o)]) {
                        seen[static_cast<size_t>(o)] = 1;
                        stack.push_back(o);
                    }
                }
            }
            charge(static_cast<int64_t>(coins.size()));
            result.push_back(internComponent(canonicalKey(g, coins), static_cast<int>(coins.size())));
        }
        sortSet(result);
        return result;
    }

    // ---- taking what is offered ------------------------------------------------------------

    // After drawing `decline`, can the opponent only take pairs (two coins joined by their last
    // edge)? Then declining is a real choice: the end of a chain, or the last four of a ring.
    static bool leavesOnlyPairs(Graph& g, int decline) {
        g.cut(decline);
        bool pairsOnly = true;
        for (int c = 0; c < g.coinCount() && pairsOnly; ++c) {
            if (g.deg(c) != 1) continue;
            const int o = g.other(g.openLink(c), c);
            if (o == kGround || g.deg(o) != 1) pairsOnly = false;
        }
        g.alive[static_cast<size_t>(decline)] = 1;
        for (int end : g.ends[static_cast<size_t>(decline)]) {
            if (end != kGround) ++g.degree[static_cast<size_t>(end)];
        }
        return pairsOnly;
    }

    struct DeclinePoint {
        int take;     // the coin's last edge
        int decline;  // its neighbour's other edge
    };

    // Lists what the taker can make of the takeable coins in g. A coin whose neighbour is not a
    // two-sided coin is always taken, and so is one in the middle of a run (declining there
    // hands over the rest of the run as well). The choices come at the end of a run: take the
    // last ones too, or decline them; with several runs, which one to finish last.
    void takePhase(Graph g, int gain, int firstLink, std::vector<Outcome>& out) {
        std::vector<DeclinePoint> points;
        while (true) {
            charge(g.coinCount());
            int take = -1;
            bool takeable = false;
            points.clear();
            for (int c = 0; c < g.coinCount() && take < 0; ++c) {
                if (g.deg(c) != 1) continue;
                takeable = true;
                const int link = g.openLink(c);
                const int x = g.other(link, c);
                if (x == kGround || g.deg(x) != 2) {
                    take = link;
                    break;
                }
                const int decline = g.openLink(x, link);
                const int y = g.other(decline, x);
                if (y != kGround) {
                    // Drawing it would take y, or leave y at one side in the middle of a run.
                    if (g.deg(y) == 1) take = link;
                    if (g.deg(y) == 2) {
                        const int z = g.other(g.openLink(y, decline), y);
                        if (z == kGround || g.deg(z) != 1) take = link;
                    }
                    if (take >= 0) break;
                }
                points.push_back({link, decline});
            }
            if (!takeable) {
                Outcome o;
                o.gainTaker = gain;
                o.components = componentsOf(g);
                o.firstLink = firstLink;
                out.push_back(std::move(o));
                return;
            }
            if (take < 0) {
                for (size_t i = 0; i < points.size(); ++i) {
                    const int decline = points[i].decline;
                    bool repeated = false;
                    for (size_t j = 0; j < i; ++j) repeated = repeated || points[j].decline == decline;
                    if (repeated || !leavesOnlyPairs(g, decline)) continue;
                    Graph h = copyOf(g);
                    h.cut(decline);
                    int given = 0;
                    for (int c = 0; c < h.coinCount(); ++c) {
                        if (h.deg(c) == 1) given += h.cut(h.openLink(c));
                    }
                    Outcome o;
                    o.gainTaker = gain;
                    o.gainOther = given;
                    o.takerMovesNext = false;
                    o.components = componentsOf(h);
                    o.firstLink = firstLink < 0 ? decline : firstLink;
                    out.push_back(std::move(o));
                }
                // Going on taking: at any of the runs' ends, each tried.
                for (size_t i = 0; i + 1 < points.size(); ++i) {
                    Graph h = copyOf(g);
                    const int taken = h.cut(points[i].take);
                    takePhase(std::move(h), gain + taken, firstLink < 0 ? points[i].take : firstLink, out);
                }
                take = points.back().take;
            }
            gain += g.cut(take);
            if (firstLink < 0) firstLink = take;
        }
    }

    // A component's moves, worked out once and kept between decisions. A decision is charged
    // for them all the same, so what it finds never depends on what was searched before.
    const ComponentInfo& analysed(int id) {
        ComponentInfo& known = components[static_cast<size_t>(id)];
        if (known.analysed && known.chargedIn != decision) {
            known.chargedIn = decision;
            charge(known.analysisWork);
        }
        if (!known.analysed) {
            const int64_t workBefore = work;
            std::vector<int> tries;
            const Graph g = buildCanonical(components[static_cast<size_t>(id)].key, tries);
            std::vector<Move> moves;
            for (int link : tries) {
                Graph h = copyOf(g);
                h.cut(link);
                Move move;
                std::vector<Outcome> found;
                takePhase(std::move(h), 0, -1, found);
                for (Outcome& o : found) {
                    bool seen = false;
                    for (const Outcome& kept : move.outcomes) seen = seen || kept.sameAs(o);
                    if (!seen) move.outcomes.push_back(std::move(o));
                }
                bool known = false;
                for (const Move& other : moves) {
                    if (other.outcomes.size() != move.outcomes.size()) continue;
                    bool same = true;
                    for (size_t i = 0; i < move.outcomes.size() && same; ++i) {
                        same = move.outcomes[i].sameAs(other.outcomes[i]);
                    }
                    known = known || same;
                }
                if (!known) moves.push_back(std::move(move));
            }
            ComponentInfo& info = components[static_cast<size_t>(id)];
            info.moves = std::move(moves);
            info.analysed = true;
            info.analysisWork = work - workBefore;
            info.chargedIn = decision;
        }
        return components[static_cast<size_t>(id)];
    }

    // ---- the search ------------------------------------------------------------------------

    uint64_t keyOf(const std::vector<int>& set) const {
        uint64_t key = 0;
        for (int id : set) key += components[static_cast<size_t>(id)].hash;
        return key;
    }

    // Sets of components are kept smallest first (then by id), the order the search tries them in.
    // Ties go by the components' own hashes, not their ids (the order they were first met in).
    bool before(int a, int b) const {
        const ComponentInfo& x = components[static_cast<size_t>(a)];
        const ComponentInfo& y = components[static_cast<size_t>(b)];
        if (x.coins != y.coins) return x.coins < y.coins;
        return x.hash != y.hash ? x.hash < y.hash : a < b;
    }

    void sortSet(std::vector<int>& set) const {
        std::sort(set.begin(), set.end(), [this](int a, int b) { return before(a, b); });
    }

    // The set with one `removed` taken out and `added` (also smallest first) merged in, into `out`.
    void replaced(const std::vector<int>& set, int removed, const std::vector<int>& added, std::vector<int>& out) const {
        out.clear();
        bool dropped = false;
        size_t a = 0;
        for (int id : set) {
            if (!dropped && id == removed) {
                dropped = true;
                continue;
            }
            while (a < added.size() && before(added[a], id)) out.push_back(added[a++]);
            out.push_back(id);
        }
        out.insert(out.end(), added.begin() + static_cast<std::ptrdiff_t>(a), added.end());
    }

    // One buffer per search depth for the sets of the positions below (a deque: a deeper
    // search adding one leaves the shallower ones where they are).
    std::deque<std::vector<int>> scratch;
    size_t depth = 0;

    // Value, for the taker, of an outcome whose rest of the board is `set` (already combined).
    int outcomeValue(const Outcome& o, const std::vector<int>& set, uint64_t key, int alpha, int beta) {
        const int d = o.gainTaker - o.gainOther;
        if (o.takerMovesNext) return d + search(set, key, alpha - d, beta - d);
        return d - search(set, key, d - beta, d - alpha);
    }

    // Value for the seat to move of a position with nothing to take, fail-soft alpha-beta.
    int search(const std::vector<int>& set, uint64_t key, int alpha, int beta) {
        if (set.empty()) return 0;
        if (aborted) return 0;
        ++nodes;
        if (charge(kNodeWork)) return 0;
        TableEntry& entry = table[static_cast<size_t>(key & tableMask)];
        if (entry.bound != kEmpty && entry.key == key) {
            const int v = entry.value;
            if (entry.bound == kExact) return v;
            if (entry.bound == kLower && v >= beta) return v;
            if (entry.bound == kUpper && v <= alpha) return v;
            if (entry.bound == kLower) alpha = std::max(alpha, v);
            if (entry.bound == kUpper) beta = std::min(beta, v);
        }
        const int alphaIn = alpha;

        if (scratch.size() <= depth) scratch.emplace_back();
        std::vector<int>& next = scratch[depth];
        ++depth;
        // The set is smallest first: giving away little is usually the best opening.
        int best = -kInfinity;
        for (size_t i = 0; i < set.size() && alpha < beta; ++i) {
            const int id = set[i];
            if (i > 0 && set[i - 1] == id) continue;
            const ComponentInfo& info = analysed(id);
            const uint64_t without = key - info.hash;
            for (const Move& move : info.moves) {
                // The taker's best over its outcomes, in the taker's terms.
                int taker = -kInfinity;
                const int takerBeta = -alpha;
                for (const Outcome& o : move.outcomes) {
                    replaced(set, id, o.components, next);
                    uint64_t nextKey = without;
                    for (int c : o.components) nextKey += components[static_cast<size_t>(c)].hash;
                    const int v = outcomeValue(o, next, nextKey, std::max(-beta, taker), takerBeta);
                    if (aborted) break;
                    taker = std::max(taker, v);
                    if (taker >= takerBeta) break;
                }
                if (aborted) break;
                best = std::max(best, -taker);
                alpha = std::max(alpha, best);
                if (alpha >= beta) break;
            }
            if (aborted) break;
        }
        --depth;

        if (aborted) return 0;
        entry.key = key;
        entry.value = static_cast<int16_t>(best);
        entry.bound = best <= alphaIn ? kUpper : (best >= beta ? kLower : kExact);
        return best;
    }

    // ---- the real board --------------------------------------------------------------------

    static Graph boardGraph(const MatchState& state) {
        const CaptureGraph capture(state);
        Graph g;
        for (int hex = 0; hex < capture.hexCount(); ++hex) g.addCoin();
        for (const CaptureGraph::Link& link : capture.links()) g.addLink(link.a, link.b, link.edgeId);
        return g;
    }

    // Cuts worth trying on the board: per distinct component, the same few places as for its
    // canonical copy (chain ends, one in, the middle, per arc).
    std::vector<int> boardMoves(const Graph& g) {
        std::vector<int> moves;
        std::vector<char> visited(g.ends.size(), 0);
        auto consider = [&](const std::vector<int>& arcLinks) {
            const int k = static_cast<int>(arcLinks.size()) - 1;
            for (int p : {0, 1, k / 2, k - 1, k}) {
                if (p < 0 || p > k) continue;
                const int link = arcLinks[static_cast<size_t>(p)];
                if (std::find(moves.begin(), moves.end(), link) == moves.end()) moves.push_back(link);
            }
        };
        // Arcs out of junctions and the ground-to-ground chains; then the rings that are left.
        auto walk = [&](int from, int link) {
            std::vector<int> arcLinks{link};
            visited[static_cast<size_t>(link)] = 1;
            int prev = from, cur = link;
            while (true) {
                const int o = g.other(cur, prev);
                if (o == kGround || g.deg(o) != 2) break;
                const int next = g.openLink(o, cur);
                if (next < 0 || visited[static_cast<size_t>(next)]) break;
                visited[static_cast<size_t>(next)] = 1;
                arcLinks.push_back(next);
                prev = o;
                cur = next;
            }
            consider(arcLinks);
        };
        for (int c = 0; c < g.coinCount(); ++c) {
            if (g.deg(c) == 0) continue;
            for (int link : g.incident[static_cast<size_t>(c)]) {
                if (!g.alive[static_cast<size_t>(link)] || visited[static_cast<size_t>(link)]) continue;
                const int o = g.other(link, c);
                if (g.deg(c) != 2) {
                    walk(c, link);
                } else if (o == kGround) {
                    walk(kGround, link);
                }
            }
        }
        for (size_t link = 0; link < g.ends.size(); ++link) {
            if (!g.alive[link] || visited[link]) continue;
            walk(g.ends[link][0], static_cast<int>(link));  // a ring: any link, then around
        }
        return moves;
    }

    // A candidate at the root: one edge, and what the taker (the mover itself when it takes, the
    // opponent when the mover opens something) can make of it.
    struct RootMove {
        int link = -1;
        bool moverTakes = false;
        std::vector<Outcome> outcomes;
    };

    Graph rootGraph;

    // Every candidate at the root of a board graph: the choices while taking when something can
    // be taken, else the cuts worth trying.
    std::vector<RootMove> rootMoves(Graph g) {
        // Building the board's graph and keeping a copy of it.
        charge(3 * kCopyWorkPerCoin * g.coinCount());
        rootGraph = g;
        std::vector<RootMove> moves;
        bool takeable = false;
        for (int c = 0; c < g.coinCount(); ++c) takeable = takeable || g.deg(c) == 1;
        if (takeable) {
            std::vector<Outcome> outcomes;
            takePhase(copyOf(g), 0, -1, outcomes);
            for (Outcome& o : outcomes) {
                RootMove move;
                move.link = o.firstLink;
                move.moverTakes = true;
                move.outcomes.push_back(std::move(o));
                moves.push_back(std::move(move));
            }
            return moves;
        }
        for (int link : boardMoves(g)) {
            Graph h = copyOf(g);
            h.cut(link);
            RootMove move;
            move.link = link;
            takePhase(std::move(h), 0, -1, move.outcomes);
            moves.push_back(std::move(move));
        }
        return moves;
    }

    int rootValue(const RootMove& move, int alpha, int beta) {
        if (move.moverTakes) {
            const Outcome& o = move.outcomes.front();
            return outcomeValue(o, o.components, keyOf(o.components), alpha, beta);
        }
        int taker = -kInfinity;
        for (const Outcome& o : move.outcomes) {
            taker = std::max(taker, outcomeValue(o, o.components, keyOf(o.components), std::max(-beta, taker), -alpha));
            if (aborted || taker >= -alpha) break;
        }
        return -taker;
    }

    // The long-chain rule: decline at the end of a run only when control of the long components
    // left is worth it; otherwise give away the least.
    static int controlledValue(const std::deque<ComponentInfo>& all, const std::vector<int>& set) {
        int longCoins = 0, chains = 0, loops = 0, shortCoins = 0;
        for (int id : set) {
            const ComponentInfo& info = all[static_cast<size_t>(id)];
            if (!info.longOne) {
                shortCoins += info.coins;
            } else if (info.loop) {
                longCoins += info.coins;
                ++loops;
            } else {
                longCoins += info.coins;
                ++chains;
            }
        }
        if (chains + loops == 0) return -1;
        const int lastBonus = chains > 0 ? 4 : 8;
        return longCoins - 4 * chains - 8 * loops + lastBonus - shortCoins;
    }

    int fallbackChoice(const std::vector<RootMove>& moves) {
        int bestLink = -1;
        int bestScore = -kInfinity;
        for (const RootMove& move : moves) {
            int score;
            if (move.moverTakes) {
                const Outcome& o = move.outcomes.front();
                const int cv = controlledValue(components, o.components);
                score = o.takerMovesNext ? o.gainTaker - o.gainOther - std::max(cv, 0)
                                         : o.gainTaker - o.gainOther + cv;
            } else {
                int given = 0;
                for (const Outcome& o : move.outcomes) given = std::max(given, o.gainTaker - o.gainOther);
                score = -given - (move.outcomes.size() > 1 ? 1 : 0);
            }
            if (score > bestScore) {
                bestScore = score;
                bestLink = move.link;
            }
        }
        return bestLink;
    }
};

EndgameSolver::EndgameSolver() : EndgameSolver(Limits{}) {}

EndgameSolver::EndgameSolver(Limits limits) : impl(std::make_unique<Impl>(limits)) {}

EndgameSolver::~EndgameSolver() = default;

size_t EndgameSolver::tableBytes() const { return impl->table.size() * sizeof(TableEntry); }

void EndgameSolver::startDecision() {
    Impl& s = *impl;
    if (s.components.size() > s.limits.maxComponents) {
        s.components.clear();
        s.componentIds.clear();
    }
    // A fresh table per decision keeps every choice independent of what was searched before.
    std::fill(s.table.begin(), s.table.end(), TableEntry{});
    ++s.decision;
    s.nodes = 0;
    s.work = 0;
    s.budget = s.limits.workBudget;
    s.aborted = false;
}

EndgameSolver::Decision EndgameSolver::decide(const MatchState& state, std::mt19937& gen) {
    Decision decision;
    if (state.undrawnEdges().empty()) return decision;
    ++decisionCount;
    startDecision();
    Impl& s = *impl;
    if (state.unownedHexCount() <= s.limits.endgameHexes) s.budget = s.limits.endgameBudget;
    const int64_t before = s.nodes;
    std::vector<Impl::RootMove> moves = s.rootMoves(Impl::boardGraph(state));
    GameRandom::shuffle(gen, moves);
    int best = -kInfinity;
    int bestLink = -1;
    for (const Impl::RootMove& move : moves) {
        const int v = s.rootValue(move, best, kInfinity);
        if (s.aborted) break;
        if (v > best) {
            best = v;
            bestLink = move.link;
        }
    }
    totalNodes += s.nodes - before;
    if (s.aborted) {
        ++fallbackCount;
        bestLink = s.fallbackChoice(moves);
    } else {
        decision.exact = true;
        decision.value = best;
    }
    if (bestLink >= 0) decision.edgeId = s.rootGraph.edgeIds[static_cast<size_t>(bestLink)];
    return decision;
}

bool EndgameSolver::evaluate(const MatchState& state, int& value) {
    Impl& s = *impl;
    value = 0;
    if (s.aborted) return false;
    const int64_t before = s.nodes;
    const std::vector<Impl::RootMove> moves = s.rootMoves(Impl::boardGraph(state));
    int best = moves.empty() ? 0 : -kInfinity;
    for (const Impl::RootMove& move : moves) {
        best = std::max(best, s.rootValue(move, best, kInfinity));
        if (s.aborted) break;
    }
    totalNodes += s.nodes - before;
    value = best;
    if (s.aborted) ++abandonedCount;
    return !s.aborted;
}

bool EndgameSolver::spend(int64_t work) { return !impl->charge(work); }

bool EndgameSolver::solve(const MatchState& state, int& value) {
    startDecision();
    return evaluate(state, value);
}
