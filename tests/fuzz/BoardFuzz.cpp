// The board core: a board of any size (refused sizes give an empty board) and any sequence of
// edge ids, moves, predrawn edges, seat changes and bot choices keeps the match state whole.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "FuzzCheck.h"
#include "board/core/BoardGeometry.h"
#include "board/core/BotChoice.h"
#include "board/core/MatchState.h"

namespace {

// Reads the input front to back; past its end every read is 0.
struct Input {
    // The bytes belong to the fuzzing engine and are only read, so an Input must not be kept after
    // the run.
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool done() const { return at >= size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    // The cast makes the top bit a sign, so values run from -32768 to 32767 and edge ids and seats
    // can be negative too.
    int int16() { return static_cast<std::int16_t>(byte() | (byte() << 8)); }
};

GridSize boardSize(Input& in) {
    const int mode = in.byte() % 8;
    const int rows = in.byte();
    const int cols = in.byte();
    // Each side runs from -1 to 10: a byte of 12 gives 0 - 1 = -1, and 23 gives 10.
    if (mode < 5) return GridSize{cols % 12 - 1, rows % 12 - 1};  // small, and a few refused
    if (mode < 7) return GridSize{1 + cols % 16, 1 + rows % 16};  // up to 256 hexagons
    // Sides around the limits: 256 by 256 is exactly 65,536 hexagons, while INT_MAX by INT_MAX
    // would overflow an int product.
    const int extremes[] = {INT_MIN, -1, 0, 1, 256, 65536, 65537, INT_MAX};
    return GridSize{extremes[cols % 8], extremes[rows % 8]};
}

void checkGeometry(const BoardGeometry& board) {
    for (int hex = 0; hex < board.hexCount(); ++hex) {
        // A copy, because the ids are sorted further down.
        std::array<int, 6> ids = board.hexEdgeIds(hex);
        for (int id : ids) {
            FUZZ_CHECK(id >= 0 && id < board.edgeCount());
            const auto& shared = board.edge(id).sharedHexIndices;
            // The two tables have to agree: an edge listed by a hexagon must name that hexagon as
            // one of its two neighbours.
            FUZZ_CHECK(shared[0] == hex || shared[1] == hex);
        }
        std::sort(ids.begin(), ids.end());
        // Equal ids stand side by side once sorted, so this shows that the six edges are all
        // different.
        FUZZ_CHECK(std::adjacent_find(ids.begin(), ids.end()) == ids.end());
    }
}

void checkState(const BoardGeometry& board, const MatchState& state) {
    // The totals are counted again from the single edges and compared with those the state keeps
    // as it goes.
    int drawnCount = 0;
    for (int id = 0; id < state.edgeCount(); ++id) drawnCount += state.isDrawn(id) ? 1 : 0;
    FUZZ_CHECK(drawnCount + static_cast<int>(state.undrawnEdges().size()) == state.edgeCount());
    FUZZ_CHECK(std::is_sorted(state.undrawnEdges().begin(), state.undrawnEdges().end()));
    int owned = 0;
    for (int hex = 0; hex < state.hexCount(); ++hex) {
        int sides = 0;
        for (int id : board.hexEdgeIds(hex)) sides += state.isDrawn(id) ? 1 : 0;
        FUZZ_CHECK(state.sideCount(hex) == sides);
        // A hexagon has an owner exactly when all six sides are drawn, whether it went to a player
        // or to nobody in particular.
        FUZZ_CHECK((state.owner(hex) != MatchState::kNoOwner) == (sides == 6));
        owned += sides == 6 ? 1 : 0;
    }
    int scored = state.neutralHexCount();
    for (int s : state.playerScores()) scored += s;
    FUZZ_CHECK(scored == owned);
    // On an empty board both counts are 0, so the match has to read as completed.
    FUZZ_CHECK(state.isGameCompleted() == (owned == state.hexCount()));
    FUZZ_CHECK(state.currentPlayer() >= 0 && state.currentPlayer() < state.playerCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    const GridSize gridSize = boardSize(in);
    const BoardGeometry board(gridSize);
    FUZZ_CHECK(BoardGeometry::isValidSize(gridSize) == (board.hexCount() > 0));
    checkGeometry(board);
    // The largest boards (the limits are 65,536 hexagons) are built and checked, not played:
    // a bot's move on one takes long enough to stall the search.
    if (board.hexCount() > 256) return 0;
    MatchState state(board, 1 + in.byte() % 4);
    // Seeding from the input makes the bots choose the same edges when a failing input is run
    // again.
    std::mt19937 gen(in.byte());

    for (int ops = 0; ops < 800 && !in.done(); ++ops) {
        const int op = in.byte() % 4;
        const int value = in.int16();
        // Read before the operation, since a move changes them and the checks need the state it
        // started from. The value may be no edge at all.
        const bool wasDrawn = state.isDrawn(value);
        const bool wasOver = state.isGameCompleted();
        const int mover = state.currentPlayer();
        if (op == 0) {
            const MoveResult r = state.drawEdge(value);
            FUZZ_CHECK(r.accepted == (state.isValidEdge(value) && !wasDrawn && !wasOver));
            // An edge borders at most two hexagons, so one move cannot complete more.
            FUZZ_CHECK(r.completedCount >= 0 && r.completedCount <= 2);
            FUZZ_CHECK(r.nextPlayer == state.currentPlayer());
            // Completing a hexagon keeps the turn and any other move passes it on. With one player
            // the turn comes back either way, hence the exception.
            if (r.accepted && !r.matchOver) FUZZ_CHECK((r.nextPlayer == mover) == (r.completedCount > 0) ||
                                                       state.playerCount() == 1);
        } else if (op == 1) {
            FUZZ_CHECK(state.applyPredrawnEdge(value) == (state.isValidEdge(value) && !wasDrawn));
        } else if (op == 2) {
            // Any number may be passed in. checkState() then requires the current player to be a
            // real seat.
            state.setCurrentPlayer(value);
        } else {
            // The remainder keeps the sign, so -7 gives -2 and negative difficulties are tried as
            // well.
            const int difficulty = value % 5;  // easy, medium, hard, demo, and an unknown one
            const int edge = difficulty == 3 ? BotChoice::findDemoEdge(state, gen)
                                             : BotChoice::findConnectingEdge(state, difficulty, gen);
            // A bot may come back without an edge only when none is left to draw.
            FUZZ_CHECK((edge < 0) == state.undrawnEdges().empty());
            if (edge >= 0) {
                FUZZ_CHECK(!state.isDrawn(edge) && state.isValidEdge(edge));
                state.drawEdge(edge);
            }
        }
        // The recount goes over the whole board, so above 64 hexagons it is left until the input
        // runs out.
        if (board.hexCount() <= 64 || in.done()) checkState(board, state);
    }
    // Covers runs that stop at 800 operations, and inputs that end before the first one.
    checkState(board, state);
    return 0;
}
