#pragma once
// The rules of one match, without any view: which edges are drawn, how many sides each hexagon
// has, who owns it, the scores and whose turn it is. The match screen (or the online screen, the
// help sample, the simulation) owns one, asks it to draw an edge and animates what it reports.
// It also keeps the easy bot's one-bit memory per edge, which the bots read and set, the list of
// moves made (so a move can be taken back exactly) and the hints a person may still ask for.
#include <array>
#include <cstddef>
#include <vector>

#include "board/core/BoardGeometry.h"

// What drawing one edge did.
struct MoveResult {
    bool accepted = false;          // false: unknown id, already drawn, or the match is over
    int edgeId = -1;
    int mover = -1;                 // the seat that drew it
    std::array<int, 2> completedHexes{{-1, -1}};  // hex indices won, in shared-hex order
    int completedCount = 0;
    bool extraMove = false;         // the mover completed something and moves again
    bool matchOver = false;         // every hexagon is owned now
    int nextPlayer = -1;            // the seat to move next (the mover again on an extra move)
};

class MatchState {
public:
    static constexpr int kNoOwner = -1;
    static constexpr int kNeutral = -2;  // completed by prefilled edges: nobody's

    // A match on this board for playerCount seats (at least 1), seat 0 to move.
    MatchState(const BoardGeometry& geometry, int playerCount);

    int playerCount() const { return static_cast<int>(scores.size()); }
    int hexCount() const { return static_cast<int>(sideCounts.size()); }
    int edgeCount() const { return static_cast<int>(drawn.size()); }

    int currentPlayer() const { return current; }
    // For the online match, where either seat may move first. Ignored when out of range.
    void setCurrentPlayer(int seat);

    // The current seat draws an edge. Every bordering hexagon gains a side; a sixth side wins it
    // for the mover. The mover keeps the turn after winning anything, else it passes to the next
    // seat. A rejected edge changes nothing.
    MoveResult drawEdge(int edgeId);

    // Draws an edge before the first move, for nobody: no score, no turn change. A hexagon it
    // completes becomes neutral. Returns false (and changes nothing) for an unknown or already
    // drawn id, so a repeated id in a received list cannot count a side twice.
    bool applyPredrawnEdge(int edgeId);

    bool isDrawn(int edgeId) const;
    bool isValidEdge(int edgeId) const { return edgeId >= 0 && edgeId < edgeCount(); }
    // Undrawn edge ids in creation order: the same order as the screens' undrawnEdges.
    const std::vector<int>& undrawnEdges() const { return undrawn; }

    // Drawn sides per hexagon, by hex index (0 to 6).
    const std::vector<int>& hexEdgeCount() const { return sideCounts; }
    int sideCount(int hexIndex) const { return sideCounts[static_cast<size_t>(hexIndex)]; }
    int owner(int hexIndex) const { return owners[static_cast<size_t>(hexIndex)]; }
    const std::vector<int>& playerScores() const { return scores; }
    int score(int seat) const { return scores[static_cast<size_t>(seat)]; }
    int neutralHexCount() const { return neutral; }
    int unownedHexCount() const { return hexCount() - owned; }  // neither won nor neutral yet
    int movesMade() const { return moves; }  // accepted drawEdge calls

    // Whether scores plus neutral hexagons cover the board.
    bool isGameCompleted() const;

    // The hexagons an edge borders, as hex indices; the second is -1 on the rim.
    const std::array<int, 2>& edgeHexes(int edgeId) const {
        return edgeHexIndices[static_cast<size_t>(edgeId)];
    }

    // The easy bot's (and the help sample's) memory of a completing edge it passed up.
    bool isBotMissedToFillHex(int edgeId) const;
    void setBotMissedToFillHex(int edgeId, bool missed);

    // --- taking moves back ---
    // Every accepted move in order, as drawEdge reported it (prefilled edges are not moves).
    const std::vector<MoveResult>& history() const { return played; }
    // Takes back the latest move exactly: the edge is undrawn again, the hexagons it won lose
    // their owner and the mover's score, and the mover is to move again. Returns that move as it
    // was made (accepted false when there is none). The easy bot's memory stays as it is.
    MoveResult undoLastMove();
    // How many of the latest moves to take back so that the seat is to move where it made its
    // own last move: that move and every later one. 0 when the seat has not moved.
    int movesBackToLastMoveOf(int seat) const;

    // --- hints ---
    static constexpr int kHintsPerMatch = 3;
    int hintsLeft() const { return hints; }
    // Uses one hint; false when none is left.
    bool takeHint();

private:
    void removeUndrawn(int edgeId);

    std::vector<std::array<int, 2>> edgeHexIndices;
    std::vector<int> sideCounts;
    std::vector<int> owners;
    std::vector<char> drawn;
    std::vector<char> botMissed;
    std::vector<int> undrawn;
    std::vector<int> scores;
    int current = 0;
    int neutral = 0;
    int owned = 0;
    int moves = 0;
    int hints = kHintsPerMatch;
    std::vector<MoveResult> played;
};
