#include "board/core/ExpertBot.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "board/core/BotChoice.h"
#include "board/core/CaptureGraph.h"
#include "board/core/ExpertSeats.h"
#include "board/core/GameRandom.h"

namespace ExpertBot {
namespace {

constexpr int kInfinity = 1000;

uint64_t edgeKey(int edge) {
    uint64_t x = static_cast<uint64_t>(edge) * 0x9e3779b97f4a7c15ull + 0x632be59bd9b4e019ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// A final margin as the searches against the hard bot count it: a win 2, a tie 1, a loss 0.
constexpr double kWinOutcome = 2;
double outcomeOf(int margin) { return margin > 0 ? kWinOutcome : margin == 0 ? 1 : 0; }

// The seat to move's count minus the other's, with two seats.
int leadOf(const MatchState& state) {
    const int mover = state.currentPlayer();
    return state.score(mover) - state.score(1 - mover);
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
        if (!solver.spend(kNodeWork + static_cast<int64_t>(state.undrawnEdges().size()))) {
            failed = true;
            return 0;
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

    // What the seat that began the search can expect against the hard bot, which draws one of
    // its safe edges at random: 2 for a win, 1 for a tie, 0 for a loss, the seat itself drawing
    // its best safe edge each time. A position without a safe edge is judged by the solver's
    // value. ours: that seat is to move; lead: its count minus the other's so far (safe edges
    // take nothing, so it stays).
    double expected(const MatchState& state, uint64_t key, bool ours, int lead) {
        if (failed) return 0;
        const auto known = expectations.find(key);
        if (known != expectations.end()) return known->second;
        if (!solver.spend(kNodeWork + static_cast<int64_t>(state.undrawnEdges().size()))) {
            failed = true;
            return 0;
        }
        const std::vector<int> safe = safeEdges(state);
        double result = 0;
        if (safe.empty()) {
            int value = 0;
            if (!solver.evaluate(state, value)) {
                failed = true;
                return 0;
            }
            result = outcomeOf(lead + (ours ? value : -value));
        } else {
            double sum = 0;
            for (int edge : safe) {
                MatchState next = state;
                next.drawEdge(edge);
                const double v = expected(next, key ^ edgeKey(edge), !ours, lead);
                if (failed) return 0;
                result = std::max(result, v);
                sum += v;
                if (ours && result == kWinOutcome) break;
            }
            if (!ours) result = sum / static_cast<double>(safe.size());
        }
        expectations[key] = result;
        return result;
    }

private:
    struct Entry {
        int value;
        int bound;  // 0 exact, 1 lower, -1 upper
    };
    static constexpr int64_t kNodeWork = EndgameSolver::kPositionWork;
    EndgameSolver& solver;
    std::unordered_map<uint64_t, Entry> memo;
    std::unordered_map<uint64_t, double> expectations;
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
    // A win against the best safe edges of the other seat is a win against the hard bot's. Short
    // of one, play for the hard bot's random choices, the edge found so far first on equal chances.
    const int lead = leadOf(state);
    if (lead + best > 0) return chosen;
    std::iter_swap(safe.begin(), std::find(safe.begin(), safe.end(), chosen));
    double most = -1;
    int pick = chosen;
    for (int edge : safe) {
        MatchState next = state;
        next.drawEdge(edge);
        const double v = search.expected(next, edgeKey(edge), false, lead);
        if (search.failed) return chosen;
        if (v > most) {
            most = v;
            pick = edge;
        }
        if (most == kWinOutcome) break;
    }
    return pick;
}

// Two seats, on a small board whose rest is still too big to search: the safe edge after which
// the seat to move wins most playouts against the hard bot. In each, both seats draw safe edges at
// random while there are any, the hard bot plays its own endgame until the seat is to move again
// (its first opening is where it gives most away), and from there the position is played best
// (the solver's value). -1 when the budget ran out.
int playoutSafeEdge(const MatchState& state, std::vector<int> safe, EndgameSolver& solver, std::mt19937& gen) {
    GameRandom::shuffle(gen, safe);
    solver.startDecision();
    const int seat = state.currentPlayer();
    double most = -1;
    int pick = -1;
    for (int edge : safe) {
        double sum = 0;
        for (int round = 0; round < kOpeningPlayouts; ++round) {
            MatchState next = state;
            next.drawEdge(edge);
            for (std::vector<int> left = safeEdges(next); !left.empty(); left = safeEdges(next)) {
                if (!solver.spend(static_cast<int64_t>(next.undrawnEdges().size()))) return -1;
                next.drawEdge(left[static_cast<size_t>(GameRandom::intInRange(gen, 0, static_cast<int>(left.size()) - 1))]);
            }
            while (!next.isGameCompleted() && next.currentPlayer() != seat) {
                if (!solver.spend(static_cast<int64_t>(next.undrawnEdges().size()))) return -1;
                next.drawEdge(BotChoice::findConnectingEdge(next, BotChoice::kHard, gen));
            }
            int value = 0;
            if (!next.isGameCompleted() && !solver.evaluate(next, value)) return -1;
            sum += outcomeOf(next.score(seat) - next.score(1 - seat) + value);
        }
        if (sum > most) {
            most = sum;
            pick = edge;
        }
    }
    return pick;
}

// The whole rest of a small match, over every undrawn edge: the position is the set of edges
// still open (a bit each), the hexagons' side counts are kept up to date as edges are drawn and
// taken back. With two seats a position without a safe edge and more than a few edges open is
// handed to the solver; with more seats the search goes on to the end of the match.
class WholeGameSearch {
public:
    using Gains = std::array<int, kMaxSeats>;  // from the mover on, in turn order

    WholeGameSearch(const MatchState& root, EndgameSolver& s)
        : start(root), solver(s), seats(root.playerCount()), board(root), remaining(root.unownedHexCount()) {}

    bool failed = false;

    uint64_t allOpen() const { return board.all(); }
    int edgeId(int local) const { return board.edges[static_cast<size_t>(local)]; }
    int hexesLeft() const { return remaining; }

    // Draws local edge i; returns the hexagons it completes.
    int draw(int i) {
        const int taken = board.draw(i);
        remaining -= taken;
        return taken;
    }
    void undraw(int i, int taken) {
        board.undraw(i);
        remaining += taken;
    }

    // The open edges in the order worth trying: completing ones, then safe ones, then the rest.
    std::vector<int> ordered(uint64_t open) const {
        std::vector<int> takes, safe, rest;
        for (size_t i = 0; i < board.edges.size(); ++i) {
            if (!(open >> i & 1)) continue;
            const int most = mostSides(static_cast<int>(i));
            (most == 5 ? takes : most < 4 ? safe : rest).push_back(static_cast<int>(i));
        }
        takes.insert(takes.end(), safe.begin(), safe.end());
        takes.insert(takes.end(), rest.begin(), rest.end());
        return takes;
    }

    // Two seats: the mover's hexagons from here on minus the other's, fail-soft alpha-beta.
    int twoSeats(uint64_t open, int alpha, int beta) {
        if (open == 0 || failed) return 0;
        if (!solver.spend(kNodeWork)) return fail();
        const auto known = twoSeatMemo.find(open);
        if (known != twoSeatMemo.end()) {
            const Bounded& e = known->second;
            if (e.bound == 0) return e.value;
            if (e.bound > 0 && e.value >= beta) return e.value;
            if (e.bound < 0 && e.value <= alpha) return e.value;
        }
        const std::vector<int> moves = ordered(open);
        if (__builtin_popcountll(open) > kSolverEdges && !hasSafe(moves)) {
            int value = 0;
            if (!solver.evaluate(positionOf(open), value)) return fail();
            twoSeatMemo[open] = Bounded{value, 0};
            return value;
        }
        const int alphaIn = alpha;
        int best = -kInfinity;
        for (int i : moves) {
            if (!solver.spend(kChildWork)) return fail();
            const int taken = draw(i);
            const uint64_t next = open & ~(uint64_t{1} << i);
            const int v = taken > 0 ? taken + twoSeats(next, alpha - taken, beta - taken) : -twoSeats(next, -beta, -alpha);
            undraw(i, taken);
            if (failed) return 0;
            best = std::max(best, v);
            alpha = std::max(alpha, v);
            if (alpha >= beta) break;
        }
        twoSeatMemo[open] = Bounded{best, best <= alphaIn ? -1 : (best >= beta ? 1 : 0)};
        return best;
    }

    // Two seats against the hard bot: what the seat the search began for can expect (a win 2, a
    // tie 1, a loss 0) when it draws its best safe edge and the hard bot takes what it is offered
    // and draws one of its safe edges at random; once no safe edge is left, by best play. ours:
    // that seat is to move; lead: its count minus the other's so far.
    double chance(uint64_t open, bool ours, int lead) {
        if (failed) return 0;
        if (open == 0) return outcomeOf(lead);
        if (!solver.spend(kNodeWork)) return fail();
        const uint64_t key = open | uint64_t{ours} << 32 | static_cast<uint64_t>(lead + kLeadOffset) << 33;
        const auto known = chanceMemo.find(key);
        if (known != chanceMemo.end()) return known->second;
        const std::vector<int> moves = ordered(open);
        double result = 0;
        if (completes(moves.front())) {
            const int i = moves.front();
            const int taken = draw(i);
            result = chance(open & ~(uint64_t{1} << i), ours, lead + (ours ? taken : -taken));
            undraw(i, taken);
        } else if (!isSafe(moves.front())) {
            // Best play from here; the narrow window is enough to tell a win, a tie and a loss.
            const int moverLead = ours ? lead : -lead;
            const int moverFinal = moverLead + twoSeats(open, -moverLead - 1, 1 - moverLead);
            result = outcomeOf(ours ? moverFinal : -moverFinal);
        } else {
            double sum = 0;
            int count = 0;
            for (int i : moves) {
                if (!isSafe(i)) break;
                draw(i);
                const double v = chance(open & ~(uint64_t{1} << i), !ours, lead);
                undraw(i, 0);
                if (failed) return 0;
                result = std::max(result, v);
                sum += v;
                ++count;
                if (ours && result == kWinOutcome) break;
            }
            if (!ours) result = sum / count;
        }
        if (failed) return 0;
        chanceMemo[key] = result;
        return result;
    }

    // Drawing local edge i completes a hexagon.
    bool completes(int i) const { return mostSides(i) == 5; }
    // Drawing local edge i leaves no hexagon at five sides.
    bool isSafe(int i) const { return mostSides(i) < 4; }

    // Three or four seats: what each seat wins from here on under max-n.
    Gains moreSeats(uint64_t open) {
        Gains best{};
        if (open == 0 || failed) return best;
        if (!solver.spend(kNodeWork)) {
            fail();
            return best;
        }
        const auto known = maxnMemo.find(open);
        if (known != maxnMemo.end()) return known->second;
        bool any = false;
        const int all = remaining;
        for (int i : ordered(open)) {
            if (!solver.spend(kChildWork)) {
                fail();
                return best;
            }
            const Gains g = afterMove(open, i);
            if (failed) return best;
            if (!any || better(g, best)) best = g;
            any = true;
            if (best[0] == all) break;  // everything that is left: nothing beats it
        }
        maxnMemo[open] = best;
        return best;
    }

    // The gains, from the mover on, of drawing local edge i and playing on under max-n.
    Gains afterMove(uint64_t open, int i) {
        const int taken = draw(i);
        const Gains child = moreSeats(open & ~(uint64_t{1} << i));
        undraw(i, taken);
        Gains g{};
        if (taken > 0) {
            g = child;
            g[0] += taken;
        } else {
            // The next seat moves: its gains come first in the child's list.
            for (int s = 0; s < seats; ++s) g[static_cast<size_t>(s)] = child[static_cast<size_t>((s + seats - 1) % seats)];
        }
        return g;
    }

    // The mover's own count first; then the least for the best of the others; then the least
    // for the seats after the mover, in turn order.
    bool better(const Gains& a, const Gains& b) const {
        if (a[0] != b[0]) return a[0] > b[0];
        const int bestOtherA = *std::max_element(a.begin() + 1, a.begin() + seats);
        const int bestOtherB = *std::max_element(b.begin() + 1, b.begin() + seats);
        if (bestOtherA != bestOtherB) return bestOtherA < bestOtherB;
        for (int s = 1; s < seats; ++s) {
            if (a[static_cast<size_t>(s)] != b[static_cast<size_t>(s)]) return a[static_cast<size_t>(s)] < b[static_cast<size_t>(s)];
        }
        return false;
    }

private:
    // A searched position, and each move looked at, in the solver's units of work.
    static constexpr int64_t kNodeWork = EndgameSolver::kPositionWork;
    static constexpr int64_t kChildWork = 4;
    // With two seats, positions without a safe edge and more open edges than this go to the solver.
    static constexpr int kSolverEdges = 12;

    struct Bounded {
        int value;
        int bound;  // 0 exact, 1 lower, -1 upper
    };

    int fail() {
        failed = true;
        return 0;
    }
    static constexpr int kLeadOffset = 1 << 20;  // keeps a lead's bits in chance()'s key positive

    bool hasSafe(const std::vector<int>& moves) const {
        return std::any_of(moves.begin(), moves.end(), [&](int i) { return isSafe(i); });
    }

    int mostSides(int i) const { return board.mostSides(i); }

    // The root with every edge no longer open drawn before play: for the solver, which looks only
    // at what is left.
    MatchState positionOf(uint64_t open) const {
        MatchState state = start;
        for (size_t i = 0; i < board.edges.size(); ++i) {
            if (!(open >> i & 1)) state.applyPredrawnEdge(board.edges[i]);
        }
        return state;
    }

    const MatchState& start;
    EndgameSolver& solver;
    int seats;
    OpenEdges board;
    int remaining = 0;
    std::unordered_map<uint64_t, Bounded> twoSeatMemo;
    std::unordered_map<uint64_t, Gains> maxnMemo;
    std::unordered_map<uint64_t, double> chanceMemo;  // two seats, at most 32 edges
};
static_assert(kWholeGameEdgesTwoSeats <= 32, "chance() keys an open edge set in 32 bits");

// Gains by seat from gains in turn order from the mover on.
std::vector<int> bySeat(const WholeGameSearch::Gains& fromMover, int mover, int seats) {
    std::vector<int> gains(static_cast<size_t>(seats), 0);
    for (int s = 0; s < seats; ++s) gains[static_cast<size_t>((mover + s) % seats)] = fromMover[static_cast<size_t>(s)];
    return gains;
}

// Two seats, the best value not a win: of the edges that keep it, the one with the best chance
// against the hard bot's random safe edges (WholeGameSearch::chance). Only safe edges are weighed
// that way; the chosen edge stays when the budget runs out or no safe edge does better.
int likeliestOptimalWin(const MatchState& state, WholeGameSearch& search, const std::vector<int>& moves, int chosen,
                        int best) {
    const int lead = leadOf(state);
    const uint64_t open = search.allOpen();
    double most = -1;
    int pick = chosen;
    for (int i : moves) {
        if (!search.isSafe(i)) continue;
        const uint64_t next = open & ~(uint64_t{1} << i);
        const int edge = search.edgeId(i);
        search.draw(i);
        const bool keeps = edge == chosen || -search.twoSeats(next, -best, 1 - best) >= best;
        const double v = keeps ? search.chance(next, false, lead) : -1;
        search.undraw(i, 0);
        if (search.failed) return chosen;
        // On equal chances the edge found first by the search stays.
        if (v > most || (v == most && edge == chosen)) {
            most = v;
            pick = edge;
        }
    }
    const bool chosenSafe = BotChoice::isSafeEdge(state, chosen);
    return chosenSafe || most > outcomeOf(lead + best) ? pick : chosen;
}

// Searches the whole rest of the match; edgeId -1 when the budget ran out.
Choice searchWholeGame(const MatchState& state, std::mt19937& gen, EndgameSolver& solver) {
    solver.startDecision();
    WholeGameSearch search(state, solver);
    const uint64_t open = search.allOpen();
    std::vector<int> moves = search.ordered(open);
    GameRandom::shuffle(gen, moves);
    const int seats = state.playerCount();
    Choice choice;
    if (seats == 2) {
        int best = -kInfinity;
        for (int i : moves) {
            const int taken = search.draw(i);
            const uint64_t next = open & ~(uint64_t{1} << i);
            const int v = taken > 0 ? taken + search.twoSeats(next, best - taken, kInfinity)
                                    : -search.twoSeats(next, -kInfinity, -best);
            search.undraw(i, taken);
            if (search.failed) return Choice{};
            if (v > best) {
                best = v;
                choice.edgeId = search.edgeId(i);
            }
        }
        if (leadOf(state) + best <= 0) choice.edgeId = likeliestOptimalWin(state, search, moves, choice.edgeId, best);
        const int left = search.hexesLeft();
        const WholeGameSearch::Gains g{{(left + best) / 2, (left - best) / 2, 0, 0}};
        choice.gains = bySeat(g, state.currentPlayer(), seats);
    } else {
        WholeGameSearch::Gains best{};
        std::vector<std::pair<int, int>> own;  // edge, the mover's gain
        for (int i : moves) {
            const WholeGameSearch::Gains g = search.afterMove(open, i);
            if (search.failed) return Choice{};
            if (own.empty() || search.better(g, best)) {
                best = g;
                choice.edgeId = search.edgeId(i);
            }
            own.emplace_back(search.edgeId(i), g[0]);
        }
        choice.gains = bySeat(best, state.currentPlayer(), seats);
        // Between edges that win the mover as much, the one that most often wins the match against
        // seats that do not play max-n: searched to the end against the playouts' model of them,
        // or by the playouts when that is too much.
        std::vector<int> equal;
        for (const auto& [edge, gain] : own) {
            if (gain == best[0]) equal.push_back(edge);
        }
        if (equal.size() > 1) {
            solver.startDecision();
            int edge = bestByModelSearch(state, equal, solver).edgeId;
            if (edge < 0) edge = bestByPlayouts(state, equal, solver);
            if (edge >= 0) choice.edgeId = edge;
        }
    }
    choice.exact = true;
    return choice;
}

}  // namespace

Choice choose(MatchState& state, std::mt19937& gen, EndgameSolver& solver) {
    Choice choice;
    if (state.undrawnEdges().empty()) return choice;
    const int seats = state.playerCount();
    const int undrawn = static_cast<int>(state.undrawnEdges().size());
    const CaptureGraph graph(state);
    if (seats == 2 && !graph.hasSafeLink()) {
        const EndgameSolver::Decision decision = solver.decide(state, gen);
        choice.edgeId = decision.edgeId;
        choice.exact = decision.exact;
        if (decision.exact) {
            const int left = state.unownedHexCount();
            const WholeGameSearch::Gains g{{(left + decision.value) / 2, (left - decision.value) / 2, 0, 0}};
            choice.gains = bySeat(g, state.currentPlayer(), seats);
        }
        return choice;
    }
    if (seats <= kMaxSeats && undrawn <= (seats == 2 ? kWholeGameEdgesTwoSeats : kWholeGameEdgesMoreSeats)) {
        choice = searchWholeGame(state, gen, solver);
        if (choice.edgeId >= 0) return choice;
    }
    if (seats != 2) {
        choice.edgeId = chooseMultiSeat(state, gen, graph, solver);
        return choice;
    }

    // Safe edges are left: nothing offered is worth declining yet.
    choice.edgeId = takingEdge(graph);
    if (choice.edgeId >= 0) return choice;
    const std::vector<int> safe = safeEdges(state);
    if (static_cast<int>(safe.size()) <= (state.unownedHexCount() <= kFewHexes ? kSearchSafeEdgesFewHexes : kSearchSafeEdges)) {
        choice.edgeId = bestSafeEdge(state, safe, solver, gen);
        if (choice.edgeId >= 0) return choice;
    }
    if (state.hexCount() <= kPlayoutOpeningHexes) {
        choice.edgeId = playoutSafeEdge(state, safe, solver, gen);
        if (choice.edgeId >= 0) return choice;
    }
    choice.edgeId = safe[static_cast<size_t>(GameRandom::intInRange(gen, 0, static_cast<int>(safe.size()) - 1))];
    return choice;
}

int chooseEdge(MatchState& state, std::mt19937& gen, EndgameSolver& solver) {
    return choose(state, gen, solver).edgeId;
}

int chooseEdge(MatchState& state, std::mt19937& gen) {
    thread_local EndgameSolver solver;
    return chooseEdge(state, gen, solver);
}

}  // namespace ExpertBot
