/*
 * Keeps one match as plain arrays indexed by edge id or hexagon index, plus a few running totals.
 * drawEdge and applyPredrawnEdge both mark an edge and add a side to its hexagons, but only
 * drawEdge scores, passes the turn and records the result in the history. undoLastMove reads that
 * record to reverse the same changes. The count of owned hexagons, won or neutral, decides when
 * the match is over, so it must change together with the owners.
 */
#include "board/core/MatchState.h"

#include <algorithm>

MatchState::MatchState(const BoardGeometry& geometry, int playerCount)
    : sideCounts(static_cast<size_t>(geometry.hexCount()), 0),
      owners(static_cast<size_t>(geometry.hexCount()), kNoOwner),
      drawn(static_cast<size_t>(geometry.edgeCount()), 0),
      botMissed(static_cast<size_t>(geometry.edgeCount()), 0),
      scores(static_cast<size_t>(std::max(playerCount, 1)), 0) {
    edgeHexIndices.reserve(static_cast<size_t>(geometry.edgeCount()));
    undrawn.reserve(static_cast<size_t>(geometry.edgeCount()));
    // The hexagon pairs are stored by position but read by edge id, so the geometry has to list
    // its edges as 0, 1, 2 and on. The undrawn list needs that ascending order too, for its binary
    // searches.
    for (const BoardEdge& edge : geometry.edges()) {
        edgeHexIndices.push_back(edge.sharedHexIndices);
        undrawn.push_back(edge.id);
    }
}

void MatchState::setCurrentPlayer(int seat) {
    if (seat >= 0 && seat < playerCount()) current = seat;
}

MoveResult MatchState::drawEdge(int edgeId) {
    MoveResult result;
    result.edgeId = edgeId;
    result.mover = current;
    if (!isValidEdge(edgeId) || drawn[static_cast<size_t>(edgeId)] || isGameCompleted()) {
        result.nextPlayer = current;
        return result;
    }
    result.accepted = true;
    drawn[static_cast<size_t>(edgeId)] = 1;
    removeUndrawn(edgeId);

    for (int hex : edgeHexIndices[static_cast<size_t>(edgeId)]) {
        if (hex < 0) continue;
        int& count = sideCounts[static_cast<size_t>(hex)];
        // An edge is counted once, so a hexagon reaches six a single time and cannot be scored
        // twice.
        if (++count != 6) continue;
        owners[static_cast<size_t>(hex)] = current;
        ++scores[static_cast<size_t>(current)];
        ++owned;
        result.completedHexes[static_cast<size_t>(result.completedCount++)] = hex;
    }

    if (isGameCompleted()) {
        // The winning move ends the match: no turn change and it does not count as a move.
        result.matchOver = true;
        result.nextPlayer = current;
        played.push_back(result);
        return result;
    }
    result.extraMove = result.completedCount > 0;
    // Wraps round to seat 0: with three seats, seat 2 is followed by 0.
    if (!result.extraMove) current = (current + 1) % playerCount();
    result.nextPlayer = current;
    ++moves;
    played.push_back(result);
    return result;
}

MoveResult MatchState::undoLastMove() {
    if (played.empty()) return MoveResult{};
    const MoveResult move = played.back();
    played.pop_back();
    const auto edge = static_cast<size_t>(move.edgeId);
    drawn[edge] = 0;
    // Goes back to its sorted place, not to the end, because removeUndrawn searches by halving.
    undrawn.insert(std::lower_bound(undrawn.begin(), undrawn.end(), move.edgeId), move.edgeId);
    for (int hex : edgeHexIndices[edge]) {
        if (hex >= 0) --sideCounts[static_cast<size_t>(hex)];
    }
    for (int i = 0; i < move.completedCount; ++i) {
        owners[static_cast<size_t>(move.completedHexes[static_cast<size_t>(i)])] = kNoOwner;
        --scores[static_cast<size_t>(move.mover)];
        --owned;
    }
    // Mirrors drawEdge, which leaves the final move out of the move count.
    if (!move.matchOver) --moves;
    current = move.mover;
    return move;
}

// Searches from the newest move. With movers 0, 1, 1 in the history, seat 1 gives 1 and seat 0
// gives 3.
int MatchState::movesBackToLastMoveOf(int seat) const {
    for (size_t i = played.size(); i-- > 0;) {
        if (played[i].mover == seat) return static_cast<int>(played.size() - i);
    }
    return 0;
}

bool MatchState::takeHint() {
    if (hints <= 0) return false;
    --hints;
    return true;
}

// Nothing is added to the history, so undoLastMove can never remove a prefilled edge.
bool MatchState::applyPredrawnEdge(int edgeId) {
    if (!isValidEdge(edgeId) || drawn[static_cast<size_t>(edgeId)]) return false;
    drawn[static_cast<size_t>(edgeId)] = 1;
    removeUndrawn(edgeId);
    for (int hex : edgeHexIndices[static_cast<size_t>(edgeId)]) {
        if (hex < 0) continue;
        if (++sideCounts[static_cast<size_t>(hex)] == 6) {
            owners[static_cast<size_t>(hex)] = kNeutral;
            ++neutral;
            ++owned;
        }
    }
    return true;
}

bool MatchState::isDrawn(int edgeId) const {
    return isValidEdge(edgeId) && drawn[static_cast<size_t>(edgeId)];
}

bool MatchState::isGameCompleted() const { return owned == hexCount(); }

bool MatchState::isBotMissedToFillHex(int edgeId) const {
    return isValidEdge(edgeId) && botMissed[static_cast<size_t>(edgeId)];
}

void MatchState::setBotMissedToFillHex(int edgeId, bool missed) {
    if (isValidEdge(edgeId)) botMissed[static_cast<size_t>(edgeId)] = missed ? 1 : 0;
}

void MatchState::removeUndrawn(int edgeId) {
    // The list stays in creation order, because the bots' shuffle starts from that order.
    auto it = std::lower_bound(undrawn.begin(), undrawn.end(), edgeId);
    if (it != undrawn.end() && *it == edgeId) undrawn.erase(it);
}
