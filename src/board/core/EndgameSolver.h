#pragma once
// Plays the two-seat endgame exactly: the position once no safe edge is left, when every move
// hands hexagons to the opponent and the art is in which component to give away and when to
// decline the last two hexagons of a chain (or four of a loop) to keep the other seat opening.
//
// The search runs over the capture graph's components rather than over edges. Each distinct
// component (chains, loops and branched components, up to isomorphism) is worked out once: its
// few essentially different ways of being opened, and for each what the taker can do with it (take
// everything, or decline at the end). A position is then a multiset of components, searched with
// alpha-beta and a fixed-size transposition table keyed by that multiset. Values are exact for
// hexagonal cells: three-hexagon rings, hexagons with up to six open sides and chains hanging off a
// junction are simulated, not looked up from the square-box theory.
//
// When a search would need more than its work budget, the decision falls back to the long-chain
// rule: give away the smallest thing, take everything offered unless declining keeps control of
// long chains worth more than the two (or four) hexagons it costs. Fallbacks are counted. That
// rule loses won endgames where one large branched component is left: the search then spends
// nearly all its work working out the component's many remainders. So a decision of the endgame
// itself with few hexagons left (a whole 6 x 6 board) may go on to ten times the budget of a
// search ahead of it; bigger endgames that run out seldom finish within that either, and keep the
// smaller budget. A decision that needs less takes the same time and makes the same choice as
// with the smaller budget.
//
// One solver serves one decision or a series of them on one thread; it owns its tables.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "board/core/CaptureGraph.h"
#include "board/core/MatchState.h"

class EndgameSolver {
public:
    // The work a searched position counts as, here and in every search charged to this budget.
    static constexpr int64_t kPositionWork = 16;

    struct Limits {
        // Work per search begun by startDecision before it is given up, in hexagons looked at (a
        // searched position counts as kPositionWork).
        int64_t workBudget = 6400000;
        int tableBits = 16;            // 2^bits entries of 16 bytes in the transposition table
        size_t maxComponents = 50000;  // distinct components kept between decisions
        // Work per decide before it falls back to the long-chain rule, with at most endgameHexes
        // hexagons left; workBudget with more.
        int64_t endgameBudget = 64000000;
        int endgameHexes = 36;
    };

    struct Decision {
        int edgeId = -1;
        int value = 0;       // hexagons the mover gets from here minus those the opponent gets
        bool exact = false;  // false: the budget ran out and the long-chain rule chose
    };

    EndgameSolver();
    explicit EndgameSolver(Limits limits);
    ~EndgameSolver();
    EndgameSolver(const EndgameSolver&) = delete;
    EndgameSolver& operator=(const EndgameSolver&) = delete;

    // The best edge for the seat to move, in a two-seat position with no safe edge left (hexagons
    // may be ready to take). Equally good edges are told apart by the generator's shuffle.
    Decision decide(const MatchState& state, std::mt19937& gen);

    // The exact value of the position for the seat to move (no safe edge may be left) in value;
    // false when the budget ran out. solve starts afresh; evaluate goes on with the table and the
    // budget of the decision begun by startDecision, for a caller searching ahead of the endgame.
    bool solve(const MatchState& state, int& value);
    void startDecision();
    bool evaluate(const MatchState& state, int& value);
    // Charges work done by a caller's own search (in the same units) to the decision begun by
    // startDecision; false once the budget is spent, and evaluate then fails too.
    bool spend(int64_t work);

    // Counters over the solver's life, for the benchmark.
    int64_t decisions() const { return decisionCount; }
    int64_t fallbacks() const { return fallbackCount; }
    // Searches begun by startDecision whose budget ran out in evaluate.
    int64_t abandonedSearches() const { return abandonedCount; }
    // Memory of the transposition table: fixed at construction. It is always full in a big
    // search: a new entry takes the place of the one in its slot, which costs time (a position
    // searched again), never correctness. What is known about components is kept between
    // decisions up to maxComponents of them, then forgotten at the start of the next decision.
    size_t tableBytes() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
    int64_t totalNodes = 0;
    int64_t decisionCount = 0;
    int64_t fallbackCount = 0;
    int64_t abandonedCount = 0;
};
